// The sync request, read from the store on the main thread: the data part with what it
// carried, and the till's identity and state that follow it. No Qt.
#pragma once

#include "uBackOfficeResponse.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct TTillSyncIdentity;

// The request's data keys in their order; AFacts gets the counts, what was carried, the
// highest stock line of each kind and whether the daily archive poll rides along. An amount
// that cannot be sent raises, naming its table and row.
nlohmann::ordered_json BuildBackOfficeData(TBackOfficeRequestFacts &AFacts);
// Adds the identity, the till's capabilities and state and the printer's health after the data.
void AppendBackOfficeTillState(nlohmann::ordered_json &ARequest,
                               const TTillSyncIdentity &AIdentity);

// Pence, rounded half to even; raises EPosError for an amount that is not finite or does not
// fit 64 bits of pence.
int64_t MoneyToPence(double AValue);
// The user's display name; empty for an id below 1 or an unknown user.
std::string BackOfficeUserName(int64_t AUserId);
std::string WindowsBackOfficeClientVersion();
nlohmann::ordered_json BuildBackOfficeClientCapabilities();
// One probe of the receipt printer, which sends it nothing.
nlohmann::ordered_json BuildPrinterHealth();

// Each pending row's object read again by its id, as a request would carry it now; null when
// the row is no longer pending.
nlohmann::ordered_json PendingBillAuditObject(int64_t AId);
nlohmann::ordered_json PendingAttendanceObject(int64_t AId);
nlohmann::ordered_json PendingSessionObject(int64_t AId);
nlohmann::ordered_json PendingMovementObject(int64_t AId);
