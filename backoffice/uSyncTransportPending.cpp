/*
 * Holds an optional till identity, which tests set and GetTillSyncIdentity returns, and a posting
 * function that always fails with a fixed error and an empty response.
 */
#include "uSyncTransportPending.h"

#include <optional>

namespace {
std::optional<TTillSyncIdentity> GIdentity;
}

bool GetTillSyncIdentity(TTillSyncIdentity &AIdentity)
{
    // With no identity set, AIdentity gets empty fields and false is returned.
    AIdentity = GIdentity.value_or(TTillSyncIdentity());
    return GIdentity.has_value();
}

bool PostZelkoEposJson(const std::string &, const std::string &, std::string &AResponse,
                       std::string &AError)
{
    AResponse.clear();
    AError = "The back-office service did not respond.";
    return false;
}

void SetPendingTillSyncIdentity(const TTillSyncIdentity *AIdentity)
{
    if (AIdentity)
        GIdentity = *AIdentity;
    else
        GIdentity.reset();
}
