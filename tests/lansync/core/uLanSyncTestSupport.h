// Two tills of one LAN sync group and their shared group key, for the wire-format tests.
#pragma once

#include "uLanSyncProtocol.h"

#include <string>

inline TLanSyncBytes LanTestGroupKey()
{
    TLanSyncBytes Bytes;
    for (uint8_t Byte = 0; Byte < 32; ++Byte)
        Bytes.push_back(Byte);
    return Bytes;
}

inline TLanSyncKey LanTestKey(const std::string &AKeyId = "key-2024-a",
                              TLanSyncKeyRole ARole = lskrCurrent, int64_t AExpiresAt = 0)
{
    TLanSyncKey Key;
    Key.KeyId = AKeyId;
    Key.Role = ARole;
    Key.KeyBytes = TLanSyncSecret(LanTestGroupKey());
    Key.ExpiresAtUnixMs = AExpiresAt;
    return Key;
}

inline TLanSyncNodeIdentity LanTestTill(char ALetter)
{
    const std::string Letter(1, ALetter);
    return {"site-0001",
            7,
            "till-" + Letter + "-0001",
            "inst-" + Letter + "-0001",
            "boot-" + Letter + "-0001",
            "gen-" + Letter + "-0001"};
}

// The nonce 00 01 ... 0b, so a sealed envelope is the same on every run.
inline TLanSyncBytes LanTestFixedNonce()
{
    TLanSyncBytes Bytes;
    for (uint8_t Byte = 0; Byte < 12; ++Byte)
        Bytes.push_back(Byte);
    return Bytes;
}

inline const char *LanTestRequestJson()
{
    return R"({"after":{"event_generation":null,"event_seq":0},"events":[],"limit":100})";
}
