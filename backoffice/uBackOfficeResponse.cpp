#include "uBackOfficeResponse.h"

#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uDbManager.h"

#include <algorithm>
#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

const TJson *Member(const TJson *AObject, const std::string &AKey)
{
    if (!AObject || !AObject->is_object())
        return nullptr;
    const auto Found = AObject->find(AKey);
    if (Found == AObject->end() || Found->is_null())
        return nullptr;
    return &*Found;
}

[[noreturn]] void RaiseWrongType(const std::string &AKey, const char *AType)
{
    throw EPosError("The value of \"" + AKey + "\" is not " + AType + ".");
}

const char PROCESSING_FAILED[] = "The Back Office response could not be processed: ";

} // namespace

bool JsonBoolean(const TJson *AObject, const std::string &AKey, bool ADefault)
{
    const TJson *Value = Member(AObject, AKey);
    if (!Value)
        return ADefault;
    if (!Value->is_boolean())
        RaiseWrongType(AKey, "true or false");
    return Value->get<bool>();
}

std::string JsonString(const TJson *AObject, const std::string &AKey, const std::string &ADefault)
{
    const TJson *Value = Member(AObject, AKey);
    if (!Value)
        return ADefault;
    if (!Value->is_string())
        RaiseWrongType(AKey, "a text");
    return Value->get<std::string>();
}

int64_t JsonInt64(const TJson *AObject, const std::string &AKey, int64_t ADefault)
{
    const TJson *Value = Member(AObject, AKey);
    if (!Value)
        return ADefault;
    if (Value->is_number_integer())
        return Value->get<int64_t>();
    if (Value->is_number_unsigned())
        RaiseWrongType(AKey, "a 64-bit whole number");
    RaiseWrongType(AKey, "a whole number");
}

bool JudgeBackOfficeResponse(const std::string &AResponse, TJson &ADocument, std::string &AError)
{
    AError.clear();
    if (TrimText(AResponse).empty()) {
        AError = "The Back Office returned an empty response.";
        return false;
    }
    try {
        ADocument = TJson::parse(AResponse);
    } catch (const std::exception &Error) {
        AError = std::string(PROCESSING_FAILED) + Error.what();
        return false;
    }
    if (!ADocument.is_object()) {
        AError = "The Back Office response was not a JSON object.";
        return false;
    }
    try {
        if (JsonBoolean(&ADocument, "ok", false))
            return true;
        AError = JsonString(&ADocument, "message", "The Back Office rejected the sync request.");
    } catch (const std::exception &Error) {
        AError = std::string(PROCESSING_FAILED) + Error.what();
    }
    return false;
}

bool MarkStockMovementCursor(const std::string &ASettingName, int64_t AAcceptedCursor)
{
    if (CoreInt64Setting(ASettingName, 0) >= AAcceptedCursor)
        return false;
    PutCoreSetting(ASettingName, std::to_string(AAcceptedCursor));
    return true;
}

bool MarkStockMovementsAccepted(const TJson *AcceptedCursors, const TBackOfficeRequestFacts &ASent)
{
    bool Changed = false;
    for (int Kind = 0; Kind < 3; ++Kind) {
        const TStockMovementKind &Movement = STOCK_MOVEMENT_KINDS[Kind];
        // A cursor past the lines sent would skip lines the back office never saw.
        const int64_t Accepted = std::min(JsonInt64(AcceptedCursors, Movement.CursorKey, 0),
                                          ASent.HighestStockLine[Kind]);
        if (MarkStockMovementCursor(Movement.CursorSetting, Accepted))
            Changed = true;
    }
    return Changed;
}

void ProcessBackOfficeResponse(const std::string &AResponse, const TBackOfficeRequestFacts &ASent,
                               bool &ARepeatSoon, bool &AResponseAccepted,
                               std::string &AResponseError, bool &AChanged)
{
    AResponseAccepted = false;
    AResponseError.clear();
    AChanged = false;
    TJson Document;
    if (!JudgeBackOfficeResponse(AResponse, Document, AResponseError))
        return;
    AResponseAccepted = true;
    try {
        const auto Cursors = Document.find("accepted_stock_cursors");
        if (Cursors != Document.end() && Cursors->is_object() &&
            MarkStockMovementsAccepted(&*Cursors, ASent))
            AChanged = true;

        if (JsonBoolean(&Document, "archive_poll_completed", false)) {
            CompleteArchivePoll(JsonInt64(&Document, "archive_through_sale_id", 0));
            AChanged = true;
        } else if (CoreSetting("backoffice_archive_pending", "0") == "1") {
            ARepeatSoon = true;
        }
    } catch (const std::exception &Error) {
        // Still accepted: the marks made so far stand, and the rest waits for the next answer.
        AResponseError = std::string(PROCESSING_FAILED) + Error.what();
    }
}
