// The till's identity as the back office knows it: the account's e-mail and code, this
// computer's machine hash, its name and the till location. The record lives in the user's
// private configuration folder ("till-identity.json", 0600), the account code sealed by the
// secret store; it counts only on the computer whose machine hash it holds.
#pragma once

#include <string>

struct TTillSyncIdentity {
    std::string Email;
    std::string AccountCode;
    std::string MachineHash;
    std::string MachineName;
    std::string LocationName;
};

// True with every field filled when this computer has a whole identity; else false with
// AIdentity all empty. Never throws for a missing, foreign or damaged record.
bool GetTillSyncIdentity(TTillSyncIdentity &AIdentity);
// "COMPUTERNAME" trimmed; else the host name; else "Windows till".
std::string ZelkoEposMachineName();
// The location stored with this computer's identity; empty while none is stored.
std::string GetTillLocation();
// Stores the location, trimmed and cut to 160 bytes, with this computer's identity; a record
// of another computer is replaced. Throws EPosError when it cannot be stored.
void SetTillLocation(const std::string &ALocationName);
// Stores the account's e-mail and code for this computer, keeping the location. Throws
// EPosError when it cannot be stored.
void SetTillSyncAccount(const std::string &AEmail, const std::string &AAccountCode);

// Lower-case hex HMAC-SHA-256 keyed by the machine id; empty when the computer has none.
std::string TillMachineHash();
// For tests only: the file read as the machine id ("/etc/machine-id" when empty).
void SetMachineIdPathForTests(const std::string &APath);
