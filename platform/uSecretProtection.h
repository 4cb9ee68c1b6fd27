// Secrets kept in the settings (card-reader keys, the LAN group keys) are stored protected
// with a key that lives outside the data folder: a copied data folder does not hand them over.
// The key is 32 random bytes in a file of the user's configuration folder, readable by the
// user alone; a value is sealed with AES-256-GCM under a versioned header, its setting name
// bound in, so a sealed value moved to another setting does not open.
#pragma once

#include <string>

// Where the key file lives: "$XDG_CONFIG_HOME/zelko-epos/secret-protection.key", or under
// "~/.config" when XDG_CONFIG_HOME is unset or not an absolute path.
std::string SecretKeyFilePath();

// The stored form of APlain for the setting AName. Empty stays empty. Creates the key file
// (mode 0600 in a folder of mode 0700) when there is none yet. Throws EPosError when the key
// cannot be made or read.
std::string ProtectSecret(const std::string &APlain, const std::string &AName);

// Whether AStored carries the header of a protected value.
bool IsProtectedSecret(const std::string &AStored);

// The secret of a stored value: empty for empty, an earlier value stored without the header
// as it is, and a protected one opened with the key file. False with APlain empty when a
// protected value cannot be opened (no key file, another key, another setting, damage).
bool UnprotectSecret(const std::string &AStored, const std::string &AName, std::string &APlain);

// Another file of that private folder: false when it is absent or cannot be read.
bool ReadPrivateConfigFile(const std::string &AName, std::string &AText);
// Writes that file whole, readable by the user alone: a staging file flushed to disk, then
// renamed over the old one. Throws EPosError(AFailure) when it cannot be written.
void WritePrivateConfigFile(const std::string &AName, const std::string &AText,
                            const std::string &AFailure);
