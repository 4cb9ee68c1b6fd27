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

inline constexpr char SYSTEM_MACHINE_ID_PATH[] = "/etc/machine-id";

// "COMPUTERNAME" trimmed; else the host name; else "Windows till".
std::string ZelkoEposMachineName();

// This computer's identity, read afresh from its record at every call. The computer is known
// by the machine id in the file it is made with; a test gives a file of its own.
class TTillIdentity {
public:
    explicit TTillIdentity(std::string AMachineIdPath = SYSTEM_MACHINE_ID_PATH);

    const std::string &MachineIdPath() const { return FMachineIdPath; }
    // True with every field filled when this computer has a whole identity; else false with
    // AIdentity all empty. Never throws for a missing, foreign or damaged record.
    bool GetTillSyncIdentity(TTillSyncIdentity &AIdentity) const;
    // The location stored with this computer's identity; empty while none is stored.
    std::string GetTillLocation() const;
    // Stores the location, trimmed and cut to 160 bytes, with this computer's identity; a
    // record of another computer is replaced. Throws EPosError when it cannot be stored.
    void SetTillLocation(const std::string &ALocationName) const;
    // Stores the account's e-mail and code for this computer, keeping the location. Throws
    // EPosError when it cannot be stored.
    void SetTillSyncAccount(const std::string &AEmail, const std::string &AAccountCode) const;
    // Lower-case hex HMAC-SHA-256 keyed by the machine id; empty when the computer has none.
    std::string TillMachineHash() const;

private:
    std::string FMachineIdPath;
};
