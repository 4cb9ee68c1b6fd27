// The "lan_sync" object of the back office's answer read and checked: the site, the till
// group and one current key with at most one previous one. A refusal carries the sentence the
// caller shows.
#pragma once

#include "uLanSyncProtocol.h"

#include <nlohmann/json.hpp>

#include <string>

enum TLanProvisioningCheck {
    lpcEmpty,       // no object: nothing to do
    lpcUnavailable, // LAN sync switched off for this till
    lpcRefused,     // AError says why
    lpcValid
};

struct TLanAttendanceProvisioning {
    std::string SiteId;
    int32_t TillGroupNumber = 0;
    TLanSyncKeyRing KeyRing;
};

// Never throws for any JSON value; AProvisioning's keys are the caller's to wipe.
TLanProvisioningCheck CheckLanAttendanceProvisioning(const nlohmann::json &AData,
                                                     int32_t AExpectedTillGroup, int64_t ANowUnixMs,
                                                     TLanAttendanceProvisioning &AProvisioning,
                                                     std::string &AError);
