#include "uBackOfficeResponse.h"

#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBookingArrivals.h"
#include "uDbManager.h"

#include <algorithm>
#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

} // namespace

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
    ApplyBookingSyncAnswer(Document);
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
        AResponseError = std::string(BACKOFFICE_PROCESSING_FAILED) + Error.what();
    }
}
