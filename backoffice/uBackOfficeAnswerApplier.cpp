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
#include <utility>

namespace {

using TJson = nlohmann::ordered_json;

// Clears each planned row whose pending object still reads as the one carried. The list is
// one write: a commit waits for the disk, and a failure keeps every row of it pending, to go
// again with the next request.
bool ClearRowsAsSent(TStore &AStore, const std::vector<int64_t> &AIds,
                     const std::map<int64_t, std::string> &ASent,
                     TJson (*APending)(TStore &, int64_t), TOutboxTable ATable)
{
    if (AIds.empty())
        return false;
    return AStore.Sales().Outbox().ClearSent(ATable, AIds, [&](int64_t AId) {
        const auto Sent = ASent.find(AId);
        if (Sent == ASent.end())
            return false;
        const TJson Now = APending(AStore, AId);
        return !Now.is_null() && CarriedText(Now) == Sent->second;
    });
}

// Stores the value when it is above the stored one; true when it did.
bool RaiseSetting(TStore &AStore, const std::string &AKey, int64_t AValue)
{
    if (AValue <= 0 || CoreInt64Setting(AStore, AKey, 0) >= AValue)
        return false;
    PutCoreSetting(AStore, AKey, std::to_string(AValue));
    return true;
}

} // namespace

TBackOfficeAnswerApplier::TBackOfficeAnswerApplier(TStore &AStore,
                                                   const TPrinterConnections &APrinters,
                                                   const TBackOfficeLanHooks &ALan,
                                                   TBackOfficeNotify ANotify)
    : FStore(AStore), FPrinters(APrinters), FLan(ALan), FNotify(std::move(ANotify))
{
}

TBackOfficeAnswerResult TBackOfficeAnswerApplier::Apply(const std::string &AResponse,
                                                        const TBackOfficeRequestFacts &ASent) const
{
    TJson Document;
    std::string Error;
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
    ApplyBookingSyncAnswer(FStore, AAnswer);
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
    const TBackOfficeMarkPlan Plan = PlanBackOfficeMarks(AAnswer, Carried);
    if (Plan.Stop == TBackOfficeMarkPlan::msSales)
        throw EPosError(Plan.Error);
    AResult.Changed |= MarkSalesAccepted(Plan.LastSaleId);
    AResult.Changed |= MarkBillsAccepted(Plan.Bills, Carried);
    AResult.Changed |= MarkAgeChecksAccepted(Plan.AgeChecks, Carried);
    if (Plan.Stop == TBackOfficeMarkPlan::msAttendance)
        throw EPosError(Plan.Error);
    AResult.Changed |= MarkAttendanceAccepted(Plan.LastAttendanceId, Plan.Attendance, Carried);
    const auto Cursors = AAnswer.find("accepted_stock_cursors");
    if (Cursors != AAnswer.end() && Cursors->is_object() &&
        MarkStockMovementsAccepted(*Cursors, ASent))
        AResult.Changed = true;
    AResult.Changed |= MarkReconciliationAccepted(Plan.Sessions, Plan.Movements, Carried);
    ProcessLanProvisioning(FStore, FLan, AAnswer);

    // Acknowledgements marked, new orders imported, their tickets printed.
    AResult.Changed |= ProcessOnlineOrderAnswer(
        FStore, FPrinters, FNotify, AAnswer, ASent.OnlineOrderAcknowledgements, AResult.RepeatSoon);
    AResult.Changed |=
        ClearSettingsAcknowledgement(FStore, JsonInt64(&AAnswer, "acknowledged_deployment_id", 0));
    if (JsonBoolean(&AAnswer, "archive_poll_completed", false)) {
        CompleteArchivePoll(FStore, JsonInt64(&AAnswer, "archive_through_sale_id", 0));
        AResult.Changed = true;
    } else if (CoreSetting(FStore, "backoffice_archive_pending", "0") == "1") {
        AResult.RepeatSoon = true;
    }
    AResult.Changed |= ProcessSettingsDeployment(FStore, FLan, AAnswer, AResult.RepeatSoon);
}

bool TBackOfficeAnswerApplier::MarkSalesAccepted(int64_t AcceptedLastSaleId) const
{
    return RaiseSetting(FStore, "backoffice_last_sale_id", AcceptedLastSaleId);
}

bool TBackOfficeAnswerApplier::MarkBillsAccepted(const std::vector<int64_t> &AIds,
                                                 const TBackOfficeCarried &ASent) const
{
    return ClearRowsAsSent(FStore, AIds, ASent.Bills, PendingBillAuditObject,
                           TOutboxTable::otBillAudits);
}

bool TBackOfficeAnswerApplier::MarkAgeChecksAccepted(const std::vector<int64_t> &AIds,
                                                     const TBackOfficeCarried &ASent) const
{
    TJson Ids = TJson::array();
    for (const int64_t Id : AIds)
        Ids.push_back(Id);
    bool Changed = false;
    FStore.Sales().MarkAgeChecksAccepted(Ids, [&](const TJson &ARow) {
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
    const bool Cleared = ClearRowsAsSent(FStore, AIds, ASent.Attendance, PendingAttendanceObject,
                                         TOutboxTable::otAttendance);
    const bool Raised =
        RaiseSetting(FStore, "backoffice_last_attendance_id", AcceptedLastAttendanceId);
    return Cleared || Raised;
}

bool TBackOfficeAnswerApplier::MarkReconciliationAccepted(const std::vector<int64_t> &ASessionIds,
                                                          const std::vector<int64_t> &AMovementIds,
                                                          const TBackOfficeCarried &ASent) const
{
    const bool Sessions = ClearRowsAsSent(FStore, ASessionIds, ASent.Sessions, PendingSessionObject,
                                          TOutboxTable::otSessions);
    const bool Movements = ClearRowsAsSent(FStore, AMovementIds, ASent.Movements,
                                           PendingMovementObject, TOutboxTable::otCashMovements);
    return Sessions || Movements;
}

bool TBackOfficeAnswerApplier::MarkStockMovementsAccepted(
    const TJson &AcceptedCursors, const TBackOfficeRequestFacts &ASent) const
{
    bool Changed = false;
    for (int Kind = 0; Kind < 3; ++Kind) {
        const TStockMovementKind &Movement = STOCK_MOVEMENT_KINDS[Kind];
        // A cursor past the lines sent would skip lines the back office never saw.
        const int64_t Accepted = std::min(JsonInt64(&AcceptedCursors, Movement.CursorKey, 0),
                                          ASent.HighestStockLine[Kind]);
        if (CoreInt64Setting(FStore, Movement.CursorSetting, 0) < Accepted) {
            PutCoreSetting(FStore, Movement.CursorSetting, std::to_string(Accepted));
            Changed = true;
        }
    }
    return Changed;
}
