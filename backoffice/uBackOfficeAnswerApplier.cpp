/*
 * Turns the back office's answer to a sync request into local marks and effects. Apply judges the
 * raw text and hands over to ApplyJudged, which also serves answers already judged elsewhere. A
 * refused verdict returns with its error at once. An accepted answer goes to the bookings first
 * and then to ApplyAccepted, whose steps run in a fixed order: sales, bills, age checks,
 * attendance, stock cursors, reconciliation, LAN provisioning, online orders, deployment
 * acknowledgement, archive poll and settings deployment. Each row mark is checked against what
 * ASent says was carried. An exception inside ApplyAccepted skips the remaining steps but leaves
 * the result accepted.
 */
#include "uBackOfficeAnswerApplier.h"

#include "uBackOfficeOutbox.h"
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBackOfficeVerdict.h"
#include "uBookingArrivals.h"
#include "uOnlineOrderSync.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace {

using TJson = nlohmann::ordered_json;

// Clears each planned row whose pending object still reads as the one carried. The list is
// one write: a commit waits for the disk, and a failure keeps every row of it pending, to go
// again with the next request.
bool ClearRowsAsSent(TStore &AStore, const std::vector<int64_t> &AIds,
                     const std::map<int64_t, std::string> &ASent,
                     const std::function<TJson(int64_t)> &APending, TOutboxTable ATable)
{
    // With no ids planned, ClearSent is not called at all and nothing counts as changed.
    if (AIds.empty())
        return false;
    // The predicate is asked once per id. It keeps an id whose id is missing from ASent, and one
    // whose pending object reads back as null. A row is cleared only when its CarriedText now
    // equals the exact text sent.
    return AStore.Sales().Outbox().ClearSent(ATable, AIds, [&](int64_t AId) {
        const auto Sent = ASent.find(AId);
        if (Sent == ASent.end())
            return false;
        const TJson Now = APending(AId);
        return !Now.is_null() && CarriedText(Now) == Sent->second;
    });
}

// Stores the value when it is above the stored one; true when it did.
bool RaiseSetting(const TBackOfficeSettings &ASettings, TBackOfficeRecord AKey, int64_t AValue)
{
    // Zero, negative values and values not above the stored one are ignored, so the mark only
    // moves forward. A missing setting reads as 0. Example: stored 120, answer 118 gives false and
    // no write; answer 125 stores "125" and gives true.
    if (AValue <= 0 || ASettings.Int64(AKey, 0) >= AValue)
        return false;
    ASettings.Put(AKey, std::to_string(AValue));
    return true;
}

} // namespace

// Every helper is built over the same store; only the online-order sync gets the printers and the
// notify callback, and only the deployment helper gets the LAN hooks.
TBackOfficeAnswerApplier::TBackOfficeAnswerApplier(TStore &AStore,
                                                   const TPrinterConnections &APrinters,
                                                   const TBackOfficeLanHooks &ALan,
                                                   TBackOfficeNotify ANotify)
    : FStore(AStore), FSettings(AStore), FRequests(AStore), FArchivePoll(AStore), FBookings(AStore),
      FOnlineOrders(AStore, APrinters, std::move(ANotify)), FDeployment(AStore, ALan)
{
}

TBackOfficeAnswerResult TBackOfficeAnswerApplier::Apply(const std::string &AResponse,
                                                        const TBackOfficeRequestFacts &ASent) const
{
    TJson Document;
    std::string Error;
    // On acceptance the judge fills Document, otherwise Error. Both are handed on, so text answers
    // and answers judged off the main thread take the same path.
    const bool Judged = JudgeBackOfficeResponse(AResponse, Document, Error);
    return ApplyJudged(Judged, Document, Error, ASent);
}

TBackOfficeAnswerResult
TBackOfficeAnswerApplier::ApplyJudged(bool AJudgedAccepted, const TJson &AAnswer,
                                      const std::string &AJudgedError,
                                      const TBackOfficeRequestFacts &ASent) const
{
    TBackOfficeAnswerResult Result;
    if (!AJudgedAccepted) {
        Result.Error = AJudgedError;
        return Result;
    }
    Result.Accepted = true;
    // The bookings step runs before and outside the try block, so an exception from it leaves
    // ApplyJudged instead of becoming Result.Error.
    FBookings.ApplySyncAnswer(AAnswer);
    try {
        ApplyAccepted(AAnswer, ASent, Result);
    } catch (const std::exception &Error) {
        // Still accepted: the marks made so far stand, and the rest waits for the next answer.
        Result.Error = std::string(BACKOFFICE_PROCESSING_FAILED) + Error.what();
    }
    return Result;
}

void TBackOfficeAnswerApplier::ApplyAccepted(const TJson &AAnswer,
                                             const TBackOfficeRequestFacts &ASent,
                                             TBackOfficeAnswerResult &AResult) const
{
    const TBackOfficeCarried &Carried = ASent.Carried;
    // The plan holds what the answer accepted among the ids carried. Stop names a group that
    // cannot be marked, with Plan.Error as the reason.
    const TBackOfficeMarkPlan Plan = PlanBackOfficeMarks(AAnswer, Carried);
    // A stop at sales throws before anything is marked, so no sale, bill or age-check mark moves.
    if (Plan.Stop == TBackOfficeMarkPlan::msSales)
        throw EPosError(Plan.Error);
    AResult.Changed |= MarkSalesAccepted(Plan.LastSaleId);
    AResult.Changed |= MarkBillsAccepted(Plan.Bills, Carried);
    AResult.Changed |= MarkAgeChecksAccepted(Plan.AgeChecks, Carried);
    // A stop at attendance comes after sales, bills and age checks were marked. Those marks stand
    // while attendance and every later step are skipped.
    if (Plan.Stop == TBackOfficeMarkPlan::msAttendance)
        throw EPosError(Plan.Error);
    AResult.Changed |= MarkAttendanceAccepted(Plan.LastAttendanceId, Plan.Attendance, Carried);
    // The stock cursors member is optional: when it is missing or not an object, the step is
    // skipped without touching Changed.
    const auto Cursors = AAnswer.find("accepted_stock_cursors");
    if (Cursors != AAnswer.end() && Cursors->is_object() &&
        MarkStockMovementsAccepted(*Cursors, ASent))
        AResult.Changed = true;
    AResult.Changed |= MarkReconciliationAccepted(Plan.Sessions, Plan.Movements, Carried);
    // Provisioning's outcome does not feed Changed.
    FDeployment.ProcessLanProvisioning(AAnswer);

    // Acknowledgements marked, new orders imported, their tickets printed.
    AResult.Changed |=
        FOnlineOrders.ProcessAnswer(AAnswer, ASent.OnlineOrderAcknowledgements, AResult.RepeatSoon);
    // An answer without acknowledged_deployment_id passes 0.
    AResult.Changed |= FDeployment.ClearSettingsAcknowledgement(
        JsonInt64(&AAnswer, "acknowledged_deployment_id", 0));
    // A completed poll is closed up to archive_through_sale_id (0 when absent) and always counts
    // as a change. Otherwise a poll still pending asks for another request soon.
    if (JsonBoolean(&AAnswer, "archive_poll_completed", false)) {
        FArchivePoll.Complete(JsonInt64(&AAnswer, "archive_through_sale_id", 0));
        AResult.Changed = true;
    } else if (FArchivePoll.Pending()) {
        AResult.RepeatSoon = true;
    }
    // RepeatSoon is passed by reference, so the deployment step can raise it as well.
    AResult.Changed |= FDeployment.ProcessSettingsDeployment(AAnswer, AResult.RepeatSoon);
}

bool TBackOfficeAnswerApplier::MarkSalesAccepted(int64_t AcceptedLastSaleId) const
{
    return RaiseSetting(FSettings, TBackOfficeRecord::brLastSaleId, AcceptedLastSaleId);
}

bool TBackOfficeAnswerApplier::MarkBillsAccepted(const std::vector<int64_t> &AIds,
                                                 const TBackOfficeCarried &ASent) const
{
    return ClearRowsAsSent(
        FStore, AIds, ASent.Bills,
        [this](int64_t AId) { return FRequests.PendingBillAuditObject(AId); },
        TOutboxTable::otBillAudits);
}

bool TBackOfficeAnswerApplier::MarkAgeChecksAccepted(const std::vector<int64_t> &AIds,
                                                     const TBackOfficeCarried &ASent) const
{
    // The store takes the ids as a JSON array and asks the callback about each row it reads back.
    TJson Ids = TJson::array();
    for (const int64_t Id : AIds)
        Ids.push_back(Id);
    bool Changed = false;
    FStore.Sales().MarkAgeChecksAccepted(Ids, [&](const TJson &ARow) {
        // A row is accepted only when its local_age_check_id was carried and its current
        // CarriedText matches the text sent. Changed reports whether any row matched in the
        // callback.
        const auto Sent = ASent.AgeChecks.find(ARow["local_age_check_id"].get<int64_t>());
        const bool Same = Sent != ASent.AgeChecks.end() && CarriedText(ARow) == Sent->second;
        Changed = Changed || Same;
        return Same;
    });
    return Changed;
}

bool TBackOfficeAnswerApplier::MarkAttendanceAccepted(int64_t AcceptedLastAttendanceId,
                                                      const std::vector<int64_t> &AIds,
                                                      const TBackOfficeCarried &ASent) const
{
    // Both steps are evaluated before combining, so the attendance mark is raised even when rows
    // were cleared; a single short-circuiting || would skip it.
    const bool Cleared = ClearRowsAsSent(
        FStore, AIds, ASent.Attendance,
        [this](int64_t AId) { return FRequests.PendingAttendanceObject(AId); },
        TOutboxTable::otAttendance);
    const bool Raised =
        RaiseSetting(FSettings, TBackOfficeRecord::brLastAttendanceId, AcceptedLastAttendanceId);
    return Cleared || Raised;
}

bool TBackOfficeAnswerApplier::MarkReconciliationAccepted(const std::vector<int64_t> &ASessionIds,
                                                          const std::vector<int64_t> &AMovementIds,
                                                          const TBackOfficeCarried &ASent) const
{
    // Sessions and movements are cleared in separate writes and both run whatever the other
    // returns, for the same reason as in attendance.
    const bool Sessions = ClearRowsAsSent(
        FStore, ASessionIds, ASent.Sessions,
        [this](int64_t AId) { return FRequests.PendingSessionObject(AId); },
        TOutboxTable::otSessions);
    const bool Movements = ClearRowsAsSent(
        FStore, AMovementIds, ASent.Movements,
        [this](int64_t AId) { return FRequests.PendingMovementObject(AId); },
        TOutboxTable::otCashMovements);
    return Sessions || Movements;
}

bool TBackOfficeAnswerApplier::MarkStockMovementsAccepted(
    const TJson &AcceptedCursors, const TBackOfficeRequestFacts &ASent) const
{
    bool Changed = false;
    // The three kinds in STOCK_MOVEMENT_KINDS share their index with ASent.HighestStockLine.
    for (int Kind = 0; Kind < 3; ++Kind) {
        const TBackOfficeStockKind &Movement = STOCK_MOVEMENT_KINDS[Kind];
        // A cursor past the lines sent would skip lines the back office never saw.
        const int64_t Accepted = std::min(JsonInt64(&AcceptedCursors, Movement.CursorKey, 0),
                                          ASent.HighestStockLine[Kind]);
        // Example: answer cursor 40, highest line sent 35, stored 30: Accepted becomes 35 and is
        // stored. A stored 35 or more is left alone. A missing key gives 0, which never lowers a
        // cursor.
        if (FSettings.Int64(Movement.CursorSetting, 0) < Accepted) {
            FSettings.Put(Movement.CursorSetting, std::to_string(Accepted));
            Changed = true;
        }
    }
    return Changed;
}
