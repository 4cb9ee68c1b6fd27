/*
 * Acts on the back office's answer to a sync request by moving the local marks it confirms.
 * ProcessBackOfficeResponse judges the raw text and hands the verdict to
 * ProcessJudgedBackOfficeResponse. That function asks PlanBackOfficeMarks what the answer accepts
 * among the rows carried, then applies the marks in a fixed order: sales, bills, age checks,
 * attendance, stock cursors, reconciliation, then LAN, online orders, settings and the archive
 * poll. Row clears go through ClearRowsAsSent, which compares each row read again now with the
 * text sent; counters only rise, through RaiseSetting and MarkStockMovementCursor.
 */
#include "uBackOfficeResponse.h"

#include "uBackOfficeDeployment.h"
#include "uBackOfficeOutbox.h"
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBookingArrivals.h"
#include "uOnlineOrderSync.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <algorithm>
#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

// Clears each planned row whose pending object still reads as the one carried. The list is
// one write: a commit waits for the disk, and a failure keeps every row of it pending, to go
// again with the next request.
bool ClearRowsAsSent(TStore &AStore, const std::vector<int64_t> &AIds,
                     const std::map<int64_t, std::string> &ASent,
                     TJson (*APending)(TStore &, int64_t), TOutboxTable ATable)
{
    // An empty plan returns false before the outbox is even built.
    if (AIds.empty())
        return false;
    // The callback decides per id. An id the request never carried stays pending, and so does a
    // row no longer pending (null). A row is cleared only when its object read now renders to the
    // same text as was sent, so an edit made after sending keeps it for the next request.
    return TBackOfficeOutbox(AStore).ClearSent(ATable, AIds, [&](int64_t AId) {
        const auto Sent = ASent.find(AId);
        if (Sent == ASent.end())
            return false;
        const TJson Now = APending(AStore, AId);
        return !Now.is_null() && CarriedText(Now) == Sent->second;
    });
}

// Stores AValue only when it is positive and above the stored number (missing reads as 0). With 40
// stored, 55 writes "55" and returns true, while 30 or 0 leave it and return false.
bool RaiseSetting(TStore &AStore, const char *AKey, int64_t AValue)
{
    if (AValue <= 0 || CoreInt64Setting(AStore, AKey, 0) >= AValue)
        return false;
    PutCoreSetting(AStore, AKey, std::to_string(AValue));
    return true;
}

} // namespace

bool MarkSalesAccepted(TStore &AStore, int64_t AcceptedLastSaleId)
{
    return RaiseSetting(AStore, "backoffice_last_sale_id", AcceptedLastSaleId);
}

bool MarkBillsAccepted(TStore &AStore, const std::vector<int64_t> &AIds,
                       const TBackOfficeCarried &ASent)
{
    return ClearRowsAsSent(AStore, AIds, ASent.Bills, PendingBillAuditObject,
                           TOutboxTable::otBillAudits);
}

// The ids go to the sales store as a JSON array. The callback matches each row by its
// local_age_check_id against the text carried, and the result is true once the callback has agreed
// for any row.
bool MarkAgeChecksAccepted(TStore &AStore, const std::vector<int64_t> &AIds,
                           const TBackOfficeCarried &ASent)
{
    TJson Ids = TJson::array();
    for (const int64_t Id : AIds)
        Ids.push_back(Id);
    bool Changed = false;
    AStore.Sales().MarkAgeChecksAccepted(Ids, [&](const TJson &ARow) {
        const auto Sent = ASent.AgeChecks.find(ARow["local_age_check_id"].get<int64_t>());
        const bool Same = Sent != ASent.AgeChecks.end() && CarriedText(ARow) == Sent->second;
        Changed = Changed || Same;
        return Same;
    });
    return Changed;
}

bool MarkAttendanceAccepted(TStore &AStore, int64_t AcceptedLastAttendanceId,
                            const std::vector<int64_t> &AIds, const TBackOfficeCarried &ASent)
{
    // Both results are held in their own constants so the attendance id is raised even when rows
    // were cleared; a plain || would skip the raise.
    const bool Cleared = ClearRowsAsSent(AStore, AIds, ASent.Attendance, PendingAttendanceObject,
                                         TOutboxTable::otAttendance);
    const bool Raised =
        RaiseSetting(AStore, "backoffice_last_attendance_id", AcceptedLastAttendanceId);
    return Cleared || Raised;
}

bool MarkReconciliationAccepted(TStore &AStore, const std::vector<int64_t> &ASessionIds,
                                const std::vector<int64_t> &AMovementIds,
                                const TBackOfficeCarried &ASent)
{
    const bool Sessions = ClearRowsAsSent(AStore, ASessionIds, ASent.Sessions, PendingSessionObject,
                                          TOutboxTable::otSessions);
    const bool Movements = ClearRowsAsSent(AStore, AMovementIds, ASent.Movements,
                                           PendingMovementObject, TOutboxTable::otCashMovements);
    return Sessions || Movements;
}

bool MarkStockMovementCursor(TStore &AStore, const std::string &ASettingName,
                             int64_t AAcceptedCursor)
{
    // Unlike RaiseSetting, a zero or negative cursor is not refused outright; it is written only
    // when above the stored value, which reads 0 when missing.
    if (CoreInt64Setting(AStore, ASettingName, 0) >= AAcceptedCursor)
        return false;
    PutCoreSetting(AStore, ASettingName, std::to_string(AAcceptedCursor));
    return true;
}

bool MarkStockMovementsAccepted(TStore &AStore, const TJson *AcceptedCursors,
                                const TBackOfficeRequestFacts &ASent)
{
    bool Changed = false;
    for (int Kind = 0; Kind < 3; ++Kind) {
        const TStockMovementKind &Movement = STOCK_MOVEMENT_KINDS[Kind];
        // A cursor past the lines sent would skip lines the back office never saw.
        const int64_t Accepted = std::min(JsonInt64(AcceptedCursors, Movement.CursorKey, 0),
                                          ASent.HighestStockLine[Kind]);
        if (MarkStockMovementCursor(AStore, Movement.CursorSetting, Accepted))
            Changed = true;
    }
    return Changed;
}

void ProcessBackOfficeResponse(TStore &AStore, const TPrinterConnections &APrinters,
                               const TBackOfficeLanHooks &ALan, const std::string &AResponse,
                               const TBackOfficeRequestFacts &ASent, bool &ARepeatSoon,
                               bool &AResponseAccepted, std::string &AResponseError, bool &AChanged)
{
    TJson Document;
    std::string Error;
    // Judges the raw text on the calling thread, then shares every later step with the path for
    // answers already judged.
    const bool Judged = JudgeBackOfficeResponse(AResponse, Document, Error);
    ProcessJudgedBackOfficeResponse(AStore, APrinters, ALan, Judged, Document, Error, ASent,
                                    ARepeatSoon, AResponseAccepted, AResponseError, AChanged);
}

void ProcessJudgedBackOfficeResponse(TStore &AStore, const TPrinterConnections &APrinters,
                                     const TBackOfficeLanHooks &ALan, bool AJudgedAccepted,
                                     const TJson &AAnswer, const std::string &AJudgedError,
                                     const TBackOfficeRequestFacts &ASent, bool &ARepeatSoon,
                                     bool &AResponseAccepted, std::string &AResponseError,
                                     bool &AChanged)
{
    // Every output but ARepeatSoon is reset here, so the caller can carry that flag over from
    // earlier work.
    AResponseAccepted = false;
    AResponseError.clear();
    AChanged = false;
    if (!AJudgedAccepted) {
        AResponseError = AJudgedError;
        return;
    }
    const TJson &Document = AAnswer;
    AResponseAccepted = true;
    // Booking answers are applied outside the try, so a throw from here is not turned into
    // AResponseError; it reaches the caller with AResponseAccepted already true.
    ApplyBookingSyncAnswer(AStore, Document);
    try {
        const TBackOfficeCarried &Carried = ASent.Carried;
        const TBackOfficeMarkPlan Plan = PlanBackOfficeMarks(Document, Carried);
        // A plan stopped at sales throws before any mark moves. One stopped at attendance throws
        // after sales, bills and age checks are marked, and those marks stay.
        if (Plan.Stop == TBackOfficeMarkPlan::msSales)
            throw EPosError(Plan.Error);
        AChanged |= MarkSalesAccepted(AStore, Plan.LastSaleId);
        AChanged |= MarkBillsAccepted(AStore, Plan.Bills, Carried);
        AChanged |= MarkAgeChecksAccepted(AStore, Plan.AgeChecks, Carried);
        if (Plan.Stop == TBackOfficeMarkPlan::msAttendance)
            throw EPosError(Plan.Error);
        AChanged |= MarkAttendanceAccepted(AStore, Plan.LastAttendanceId, Plan.Attendance, Carried);
        // Stock cursors move only when the answer carries them as an object; any other shape is
        // skipped without error.
        const auto Cursors = Document.find("accepted_stock_cursors");
        if (Cursors != Document.end() && Cursors->is_object() &&
            MarkStockMovementsAccepted(AStore, &*Cursors, ASent))
            AChanged = true;
        AChanged |= MarkReconciliationAccepted(AStore, Plan.Sessions, Plan.Movements, Carried);
        ProcessLanProvisioning(AStore, ALan, Document);

        // Acknowledgements marked, new orders imported, their tickets printed.
        AChanged |= ProcessOnlineOrderAnswer(AStore, APrinters, Document,
                                             ASent.OnlineOrderAcknowledgements, ARepeatSoon);
        AChanged |= ClearSettingsAcknowledgement(
            AStore, JsonInt64(&Document, "acknowledged_deployment_id", 0));
        // A completed poll empties the queue through the answer's id (0 when missing). Without
        // completion, a poll still pending asks for another request soon.
        if (JsonBoolean(&Document, "archive_poll_completed", false)) {
            CompleteArchivePoll(AStore, JsonInt64(&Document, "archive_through_sale_id", 0));
            AChanged = true;
        } else if (CoreSetting(AStore, "backoffice_archive_pending", "0") == "1") {
            ARepeatSoon = true;
        }
        AChanged |= ProcessSettingsDeployment(AStore, ALan, Document, ARepeatSoon);
    } catch (const std::exception &Error) {
        // Still accepted: the marks made so far stand, and the rest waits for the next answer.
        AResponseError = std::string(BACKOFFICE_PROCESSING_FAILED) + Error.what();
    }
}
