// The service's settings file, which its systemd unit reads as an EnvironmentFile: lines of
// NAME=value, serve's own options in ZELKO_BACKOFFICE_OPTIONS. The commands read it to find
// the store the service serves from.
#pragma once

#include <map>
#include <string>
#include <vector>

// /etc/zelko-backoffice/zelko-backoffice.conf, or the file ZELKO_BACKOFFICE_CONF names (tests).
std::string ServiceSettingsFile();

// Each NAME=value of AFile as systemd reads the file (blanks around the value dropped, a value
// in single or double quotes, a backslash at a line's end joining the next, "#" and ";" lines
// left out), the last of a name winning. False when there is no such file, or when systemd
// would pass it over (an assignment that is not UTF-8), as the unit's "-" lets it; throws
// EPosError naming the file and the cause when it is there but cannot be read.
bool ReadServiceSettings(const std::string &AFile, std::map<std::string, std::string> &ASettings);

// serve's command line as the unit's ExecStart gives it with the settings ASettings read from
// the file, the unit's own where the file gives none: "serve", then its options.
std::vector<std::string> ServeWordsUnderUnit(std::map<std::string, std::string> ASettings);
