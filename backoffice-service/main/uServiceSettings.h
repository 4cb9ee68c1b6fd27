// The service's settings file, which its systemd unit reads as an EnvironmentFile: lines of
// NAME=value, serve's own options in ZELKO_BACKOFFICE_OPTIONS. The commands read it to find
// the store the service serves from.
#pragma once

#include <map>
#include <string>

// /etc/zelko-backoffice/zelko-backoffice.conf, or the file ZELKO_BACKOFFICE_CONF names (tests).
std::string ServiceSettingsFile();

// Each NAME=value of AFile as systemd reads the file (blanks around the value dropped, a value
// in single or double quotes, a backslash at a line's end joining the next, "#" and ";" lines
// left out), the last of a name winning. False when there is no such file; throws EPosError
// naming the file and the cause when it is there but cannot be read.
bool ReadServiceSettings(const std::string &AFile, std::map<std::string, std::string> &ASettings);

// The value of --store in the unit's options AOptions, split at blanks as the unit's command
// line splits them; empty when none is given. Throws EPosError naming AFile when --store has no
// value or is given twice, as serve would refuse to start.
std::string StoreInServiceOptions(const std::string &AFile, const std::string &AOptions);
