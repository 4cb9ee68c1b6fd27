// What a till sends the back office and what it gets back: the request read into rows keyed
// by till-local ids, and the answer built from what the request carried. No storage here.
#pragma once

#include "uDeploymentProtocol.h"
#include "uLanProvisioningProtocol.h"
#include "uOnlineOrderProtocol.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Largest request body taken, and deepest nesting of its JSON.
constexpr size_t BACKOFFICE_MAX_BODY_BYTES = 64 * 1024 * 1024;
constexpr int BACKOFFICE_MAX_JSON_DEPTH = 64;

// One uploaded row: its kind ("sale", "bill", "stock_in"...), its id on the till, and its
// content in one canonical text (keys sorted), so an equal re-send compares equal.
struct TSyncRow {
    std::string Kind;
    int64_t LocalId = 0;
    std::string Body;
    std::string ContentSha256; // lower-case hex of Body
    bool Flagged = false;      // kept as received, but something in it is not understood
};

struct TBackOfficeRequest {
    std::string Action;
    std::string Email; // as sent
    std::string AccountCode;
    std::string MachineHash;
    int64_t LastSaleId = 0;
    std::vector<TSyncRow> Rows;
    std::optional<std::string> Snapshot; // canonical text of "settings_snapshot"
    std::string SnapshotSha256;
    int64_t TillGroupNumber = 0; // as the snapshot names it; 0 for none
    // Which row sections the request carried (present, even empty).
    bool HasSales = false, HasBills = false, HasAgeChecks = false, HasAttendance = false,
         HasStockMovements = false, HasReconciliationSessions = false,
         HasReconciliationMovements = false;
    std::optional<int64_t> ArchiveThroughSaleId; // the archive poll's target, when one came
    // The online-order outcomes the till reports, when it carried the section.
    bool HasOnlineOrderAcknowledgements = false;
    std::vector<TOnlineOrderAcknowledgement> OnlineOrderAcknowledgements;
    int SkippedOnlineOrderAcknowledgements = 0; // not in the expected form
    // The till's word on the last configuration deployment it was sent.
    std::optional<TSettingsAcknowledgement> SettingsAcknowledgement;
    // Whether daily reconciliation is on and a till session open, as the till says; the till
    // takes online orders only while both hold. Empty when it did not say.
    std::optional<bool> ReconciliationEnabled;
    std::optional<bool> ReconciliationOpen;
};

// A machine hash as `zelko-till-identity show` prints it: 64 hexadecimal digits.
bool IsTillMachineHash(const std::string &AText);
// A machine hash fit for a log line: what is not a letter or digit shown as '?', cut at 80.
std::string LoggableMachineHash(const std::string &AText);

// The identity as the service compares it: e-mail trimmed and in lower case; hash in lower case.
std::string BackOfficeEmailKey(const std::string &AEmail);
std::string BackOfficeMachineHashKey(const std::string &AMachineHash);
std::string Sha256Hex(const std::string &AText);
// A text member of a request object: absent or null leaves AText as it is; false for any other
// type.
bool OptionalText(const nlohmann::json &AObject, const char *AKey, std::string &AText);

// Reads a request body. False with the refusal sentence in AMessage when it is not JSON, too
// deep, not an object, lacks its identity or action, or a section or row key has the wrong
// form. A missing section is read as empty.
bool ReadBackOfficeRequest(const std::string &ABody, TBackOfficeRequest &ARequest,
                           std::string &AMessage);

// "ok" true with the acceptance marks for what the request carried.
std::string BuildSyncAnswer(const TBackOfficeRequest &ARequest);
// "ok" false with the sentence.
std::string BuildRefusal(const std::string &AMessage);

// An answer with its HTTP status. The till reads the body whatever the status: 200 for an
// answer it acts on, 4xx for a refused request, 503 when the store failed and the request is
// to be sent again.
struct TBackOfficeAnswer {
    int Status = 200;
    std::string Body;
};
// The refusal with the sentence and its status.
TBackOfficeAnswer RefuseBackOfficeRequest(const std::string &AMessage);

// The refusal sentences.
extern const char REFUSAL_NOT_JSON[];
extern const char REFUSAL_NOT_OBJECT[];
extern const char REFUSAL_MALFORMED[];
extern const char REFUSAL_IDENTITY[];
extern const char REFUSAL_ACTION[];
extern const char REFUSAL_TOO_LARGE[];
extern const char REFUSAL_ENDPOINT[];
extern const char REFUSAL_STORE[];
