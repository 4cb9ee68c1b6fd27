/*
 * Reads a till's sync request body into a TBackOfficeRequest, builds the answer telling the till
 * what was accepted, and maps refusal sentences to HTTP statuses. ReadBackOfficeRequest bounds
 * size and nesting before parsing, then reads the identity. It then reads each array named in
 * SECTIONS as rows with a kind, a positive local id, their JSON text and its SHA-256, followed by
 * the optional snapshot, reconciliation flags and archive poll. BuildSyncAnswer looks only at that
 * request. Each refusal constant is both the sentence sent and the key its status is found by.
 */
#include "uBackOfficeProtocol.h"

#include "uJsonRead.h"
#include "uMoneyText.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <map>

const char REFUSAL_NOT_JSON[] = "The request is not valid JSON.";
const char REFUSAL_NOT_OBJECT[] = "The request is not a JSON object.";
const char REFUSAL_MALFORMED[] = "The sync request is not in the expected form.";
const char REFUSAL_IDENTITY[] = "The till identity was not recognised.";
const char REFUSAL_ACTION[] = "The requested action is not supported.";
const char REFUSAL_TOO_LARGE[] = "The request is too large.";
const char REFUSAL_ENDPOINT[] = "Only sync requests are served here.";
const char REFUSAL_STORE[] = "The Back Office could not store the request; send it again.";

namespace {

using TJson = nlohmann::json;

// One array a request may carry: its key, the kind set on each row, the key of each row's local
// id, and the request flag raised when the array is there, even when empty.
struct TSection {
    const char *Key;
    const char *Kind; // empty: the kind comes from the row's movement type
    const char *IdKey;
    bool TBackOfficeRequest::*Carried;
};

const TSection SECTIONS[] = {
    {"sales", "sale", "local_sale_id", &TBackOfficeRequest::HasSales},
    {"bills", "bill", "local_bill_id", &TBackOfficeRequest::HasBills},
    {"age_checks", "age_check", "local_age_check_id", &TBackOfficeRequest::HasAgeChecks},
    {"attendance", "attendance", "local_entry_id", &TBackOfficeRequest::HasAttendance},
    {"stock_movements", "", "local_line_id", &TBackOfficeRequest::HasStockMovements},
    {"reconciliation_sessions", "reconciliation_session", "local_session_id",
     &TBackOfficeRequest::HasReconciliationSessions},
    {"reconciliation_movements", "reconciliation_movement", "local_movement_id",
     &TBackOfficeRequest::HasReconciliationMovements},
};

// Stock rows take their kind from movement_type as UpperText gives it; a type not in this map
// makes the request malformed.
const std::map<std::string, std::string> STOCK_KINDS = {
    {"STOCK_IN", "stock_in"}, {"WASTE", "waste"}, {"TRANSFER", "transfer"}};

// The parser holds non-negative integers as unsigned, so that branch is bounded by INT64_MAX; 0,
// negatives, floats such as 3.0 and strings fail. A negative signed value is still written to
// AResult before false is returned.
bool PositiveInteger(const TJson &AValue, int64_t &AResult)
{
    if (AValue.is_number_unsigned()) {
        const uint64_t Value = AValue.get<uint64_t>();
        if (Value == 0 || Value > static_cast<uint64_t>(INT64_MAX))
            return false;
        AResult = static_cast<int64_t>(Value);
        return true;
    }
    if (AValue.is_number_integer()) {
        AResult = AValue.get<int64_t>();
        return AResult > 0;
    }
    return false;
}

// Something in the row this service does not understand: kept, but marked for a person.
bool Odd(const TJson &ARow)
{
    // A row is flagged when currency_code is not a string with a supported code. It is also
    // flagged when a key longer than "_pence" that ends in it holds a non-integer, e.g.
    // "total_pence": 1.5 or "12"; "_pence" alone is not checked.
    for (const auto &[Key, Value] : ARow.items()) {
        if (Key == "currency_code" &&
            (!Value.is_string() || !IsSupportedCurrencyCode(Value.get<std::string>())))
            return true;
        if (Key.size() > 6 && Key.compare(Key.size() - 6, 6, "_pence") == 0 &&
            !Value.is_number_integer())
            return true;
    }
    return false;
}

// The till group of a configuration snapshot: its own key, else that of its preferences.
int64_t SnapshotTillGroup(const TJson &ASnapshot)
{
    // A top-level till_group_number that is not a positive integer falls through to preferences; 0
    // means neither gives one.
    int64_t Group = 0;
    const auto Read = [&Group](const TJson &AOwner) {
        const auto Found = AOwner.find("till_group_number");
        return Found != AOwner.end() && PositiveInteger(*Found, Group);
    };
    if (Read(ASnapshot))
        return Group;
    const auto Preferences = ASnapshot.find("preferences");
    return Preferences != ASnapshot.end() && Preferences->is_object() && Read(*Preferences) ? Group
                                                                                            : 0;
}

std::string Dump(const TJson &AValue)
{
    // Text that is not UTF-8 is kept, replaced, rather than refused.
    return AValue.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

bool ReadSection(const TJson &ADocument, const TSection &ASection, TBackOfficeRequest &ARequest)
{
    // A missing or null key leaves the section's flag down, so the answer says nothing of it; an
    // empty array still raises it.
    const auto Found = ADocument.find(ASection.Key);
    if (Found == ADocument.end() || Found->is_null())
        return true;
    if (!Found->is_array())
        return false;
    ARequest.*ASection.Carried = true;
    for (const TJson &Element : *Found) {
        // An element that is not an object, lacks a positive id, or has an unknown stock type
        // makes the whole request malformed.
        if (!Element.is_object())
            return false;
        TSyncRow Row;
        const auto Id = Element.find(ASection.IdKey);
        if (Id == Element.end() || !PositiveInteger(*Id, Row.LocalId))
            return false;
        if (*ASection.Kind) {
            Row.Kind = ASection.Kind;
        } else {
            const auto Type = Element.find("movement_type");
            if (Type == Element.end() || !Type->is_string())
                return false;
            const auto Kind = STOCK_KINDS.find(UpperText(Type->get<std::string>()));
            if (Kind == STOCK_KINDS.end())
                return false;
            Row.Kind = Kind->second;
        }
        // The body is the element serialised again. nlohmann::json keeps object keys sorted, so
        // the same row sent with other spacing or key order gives the same text and digest.
        Row.Body = Dump(Element);
        Row.ContentSha256 = Sha256Hex(Row.Body);
        Row.Flagged = Odd(Element);
        ARequest.Rows.push_back(std::move(Row));
    }
    return true;
}

// This is 0 when no row of the kind came, so an empty sales array answers accepted_last_sale_id 0.
int64_t HighestId(const TBackOfficeRequest &ARequest, const std::string &AKind)
{
    int64_t Highest = 0;
    for (const TSyncRow &Row : ARequest.Rows)
        if (Row.Kind == AKind)
            Highest = std::max(Highest, Row.LocalId);
    return Highest;
}

TJson Ids(const TBackOfficeRequest &ARequest, const std::string &AKind)
{
    TJson List = TJson::array();
    for (const TSyncRow &Row : ARequest.Rows)
        if (Row.Kind == AKind)
            List.push_back(Row.LocalId);
    return List;
}

} // namespace

// Missing or null leaves AText as it was and succeeds; only a value that is not a string fails.
bool OptionalText(const nlohmann::json &AObject, const char *AKey, std::string &AText)
{
    const auto Found = AObject.find(AKey);
    if (Found == AObject.end() || Found->is_null())
        return true;
    if (!Found->is_string())
        return false;
    AText = Found->get<std::string>();
    return true;
}

std::string Sha256Hex(const std::string &AText)
{
    // 64 lowercase hex digits, two per digest byte, high half first.
    unsigned char Digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(AText.data()), AText.size(), Digest);
    static const char DIGITS[] = "0123456789abcdef";
    std::string Hex;
    for (const unsigned char Byte : Digest) {
        Hex += DIGITS[Byte >> 4];
        Hex += DIGITS[Byte & 0x0F];
    }
    return Hex;
}

std::string BackOfficeEmailKey(const std::string &AEmail)
{
    return LowerText(TrimText(AEmail));
}

std::string BackOfficeMachineHashKey(const std::string &AMachineHash)
{
    return LowerText(TrimText(AMachineHash));
}

bool IsTillMachineHash(const std::string &AText)
{
    // Exactly 64 hex digits in either case; nothing here trims, so surrounding blanks fail.
    return AText.size() == 64 &&
           AText.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string LoggableMachineHash(const std::string &AText)
{
    // At most 80 characters, with each one std::isalnum rejects shown as '?', so line breaks and
    // other bytes of a request never reach the text.
    std::string Shown = AText.substr(0, 80);
    for (char &Character : Shown)
        if (!std::isalnum(static_cast<unsigned char>(Character)))
            Character = '?';
    return Shown;
}

bool ReadBackOfficeRequest(const std::string &ABody, TBackOfficeRequest &ARequest,
                           std::string &AMessage)
{
    ARequest = TBackOfficeRequest();
    AMessage.clear();
    // Size, then nesting depth, are checked before parsing, so an oversized or too deeply nested
    // body is refused without building its tree; too deep is answered as not JSON.
    if (ABody.size() > BACKOFFICE_MAX_BODY_BYTES) {
        AMessage = REFUSAL_TOO_LARGE;
        return false;
    }
    if (!JsonWithinDepth(ABody, BACKOFFICE_MAX_JSON_DEPTH)) {
        AMessage = REFUSAL_NOT_JSON;
        return false;
    }
    // Parses without exceptions: a bad body gives a discarded value instead of a throw.
    const TJson Document = TJson::parse(ABody, nullptr, false);
    if (Document.is_discarded()) {
        AMessage = REFUSAL_NOT_JSON;
        return false;
    }
    if (!Document.is_object()) {
        AMessage = REFUSAL_NOT_OBJECT;
        return false;
    }
    // A non-string in any of the three identity fields gives the same identity sentence, which
    // does not tell which field it was.
    if (!OptionalText(Document, "email", ARequest.Email) ||
        !OptionalText(Document, "account_code", ARequest.AccountCode) ||
        !OptionalText(Document, "machine_hash", ARequest.MachineHash)) {
        AMessage = REFUSAL_IDENTITY;
        return false;
    }
    if (!OptionalText(Document, "action", ARequest.Action)) {
        AMessage = REFUSAL_ACTION;
        return false;
    }
    const auto Malformed = [&AMessage] {
        AMessage = REFUSAL_MALFORMED;
        return false;
    };
    const auto LastSale = Document.find("last_sale_id");
    if (LastSale != Document.end() && !LastSale->is_null()) {
        if (!LastSale->is_number_integer() || LastSale->get<int64_t>() < 0)
            return Malformed();
        ARequest.LastSaleId = LastSale->get<int64_t>();
    }
    for (const TSection &Section : SECTIONS)
        if (!ReadSection(Document, Section, ARequest))
            return Malformed();
    if (!ReadOnlineOrderAcknowledgements(Document, ARequest.HasOnlineOrderAcknowledgements,
                                         ARequest.OnlineOrderAcknowledgements,
                                         ARequest.SkippedOnlineOrderAcknowledgements))
        return Malformed();
    ARequest.SettingsAcknowledgement = ReadSettingsAcknowledgement(Document);
    // The snapshot is kept as its serialised text with that text's digest; TillGroupNumber becomes
    // 0 when it names no group.
    const auto Snapshot = Document.find("settings_snapshot");
    if (Snapshot != Document.end() && !Snapshot->is_null()) {
        if (!Snapshot->is_object())
            return Malformed();
        ARequest.Snapshot = Dump(*Snapshot);
        ARequest.SnapshotSha256 = Sha256Hex(*ARequest.Snapshot);
        ARequest.TillGroupNumber = SnapshotTillGroup(*Snapshot);
    }
    // Read for `order list` only: a value of another type counts as not said.
    for (const auto &[Key, Flag] :
         {std::pair{"reconciliation_enabled", &ARequest.ReconciliationEnabled},
          std::pair{"reconciliation_open", &ARequest.ReconciliationOpen}}) {
        const auto Found = Document.find(Key);
        if (Found != Document.end() && Found->is_boolean())
            *Flag = Found->get<bool>();
    }
    const auto Poll = Document.find("archive_poll");
    if (Poll != Document.end() && !Poll->is_null()) {
        if (!Poll->is_object())
            return Malformed();
        const auto Through = Poll->find("through_sale_id");
        if (Through != Poll->end() && !Through->is_null()) {
            if (!Through->is_number_integer() || Through->get<int64_t>() < 0)
                return Malformed();
            ARequest.ArchiveThroughSaleId = Through->get<int64_t>();
        }
    }
    return true;
}

std::string BuildSyncAnswer(const TBackOfficeRequest &ARequest)
{
    // Each key is there only when its section was sent, even empty; in that case a highest id is 0
    // and an id list is [].
    nlohmann::ordered_json Answer = {{"ok", true}};
    if (ARequest.HasSales)
        Answer["accepted_last_sale_id"] = HighestId(ARequest, "sale");
    if (ARequest.HasBills)
        Answer["accepted_bill_ids"] = Ids(ARequest, "bill");
    if (ARequest.HasAgeChecks)
        Answer["accepted_age_check_ids"] = Ids(ARequest, "age_check");
    if (ARequest.HasAttendance)
        Answer["accepted_last_attendance_id"] = HighestId(ARequest, "attendance");
    // Cursors are kept per kind: a stock_in row 5 and a waste row 7 give stock_in 5, waste 7 and
    // transfer 0.
    if (ARequest.HasStockMovements)
        Answer["accepted_stock_cursors"] = {{"stock_in", HighestId(ARequest, "stock_in")},
                                            {"waste", HighestId(ARequest, "waste")},
                                            {"transfer", HighestId(ARequest, "transfer")}};
    if (ARequest.HasReconciliationSessions)
        Answer["accepted_reconciliation_session_ids"] = Ids(ARequest, "reconciliation_session");
    if (ARequest.HasReconciliationMovements)
        Answer["accepted_reconciliation_movement_ids"] = Ids(ARequest, "reconciliation_movement");
    // The poll completes when the greater of last_sale_id and the highest sale in this request
    // reaches the target. Last 40, sales up to 50 and target 45 give completed with 45; target 60
    // adds nothing.
    if (ARequest.ArchiveThroughSaleId) {
        const int64_t Target = *ARequest.ArchiveThroughSaleId;
        if (std::max(ARequest.LastSaleId, HighestId(ARequest, "sale")) >= Target) {
            Answer["archive_poll_completed"] = true;
            Answer["archive_through_sale_id"] = Target;
        }
    }
    return Answer.dump();
}

std::string BuildRefusal(const std::string &AMessage)
{
    return nlohmann::ordered_json({{"ok", false}, {"message", AMessage}}).dump();
}

TBackOfficeAnswer RefuseBackOfficeRequest(const std::string &AMessage)
{
    // One status for every identity refusal, so the status tells no more than the sentence.
    static const std::map<std::string, int> STATUSES = {
        {REFUSAL_NOT_JSON, 400},  {REFUSAL_NOT_OBJECT, 400}, {REFUSAL_MALFORMED, 400},
        {REFUSAL_ACTION, 400},    {REFUSAL_IDENTITY, 403},   {REFUSAL_ENDPOINT, 404},
        {REFUSAL_TOO_LARGE, 413}, {REFUSAL_STORE, 503}};
    // Any other sentence gets 400.
    const auto Found = STATUSES.find(AMessage);
    return TBackOfficeAnswer{Found == STATUSES.end() ? 400 : Found->second, BuildRefusal(AMessage)};
}
