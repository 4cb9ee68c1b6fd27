// Stand-ins for the till identity and the HTTPS transport until their units land.
#pragma once

#include <string>

struct TTillSyncIdentity {
    std::string Email;
    std::string AccountCode;
    std::string MachineHash;
    std::string MachineName;
    std::string LocationName;
};

bool GetTillSyncIdentity(TTillSyncIdentity &AIdentity);
bool PostZelkoEposJson(const std::string &APath, const std::string &ABody, std::string &AResponse,
                       std::string &AError);
// Tests: the identity GetTillSyncIdentity gives (nullptr for none).
void SetPendingTillSyncIdentity(const TTillSyncIdentity *AIdentity);
