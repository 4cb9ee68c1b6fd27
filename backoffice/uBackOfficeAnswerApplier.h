// Acting on the back office's answer to a sync request: whether it was accepted, and the marks,
// cursors, online orders, bookings and deployments it moves. The answer may be judged on any
// thread; applying it is the main thread's. No Qt.
#pragma once

#include "uBackOfficeDeployment.h"
#include "uBackOfficeNotice.h"
#include "uBackOfficeRequest.h"
#include "uBackOfficeRequestFacts.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBookingArrivals.h"
#include "uOnlineOrderSync.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class TStore;
class TPrinterConnections;

// What one answer came to.
struct TBackOfficeAnswerResult {
    // The back office accepted the request.
    bool Accepted = false;
    // A mark, cursor or poll moved, a deployment was applied or an online order was imported
    // or rejected.
    bool Changed = false;
    // More waits to be sent or fetched: the next request should follow soon.
    bool RepeatSoon = false;
    // Why the answer was refused; or, after acceptance, the failure that skipped the rest while
    // the cycle still counts as accepted.
    std::string Error;
};

// Applies answers to the store; new online orders' tickets print through the printers, and the
// LAN parts go to the LAN hooks. All three outlive the applier. A printing warning goes to
// ANotify, or to the log without one.
class TBackOfficeAnswerApplier {
public:
    TBackOfficeAnswerApplier(TStore &AStore, const TPrinterConnections &APrinters,
                             const TBackOfficeLanHooks &ALan, TBackOfficeNotify ANotify = {});

    // Judges the answer text, then applies it against what the request carried.
    TBackOfficeAnswerResult Apply(const std::string &AResponse,
                                  const TBackOfficeRequestFacts &ASent) const;
    // The same for an answer already judged off the main thread (JudgeBackOfficeResponse): its
    // verdict, its object when accepted, or why it was not.
    TBackOfficeAnswerResult ApplyJudged(bool AJudgedAccepted, const nlohmann::ordered_json &AAnswer,
                                        const std::string &AJudgedError,
                                        const TBackOfficeRequestFacts &ASent) const;

private:
    // The acceptance marks, given a plan already limited to what was carried. A row is cleared
    // only when, read again by its id, it is still the object sent; a changed row stays
    // pending for the next request. Each is true when a mark moved.
    bool MarkSalesAccepted(int64_t AcceptedLastSaleId) const;
    bool MarkBillsAccepted(const std::vector<int64_t> &AIds, const TBackOfficeCarried &ASent) const;
    bool MarkAgeChecksAccepted(const std::vector<int64_t> &AIds,
                               const TBackOfficeCarried &ASent) const;
    bool MarkAttendanceAccepted(int64_t AcceptedLastAttendanceId, const std::vector<int64_t> &AIds,
                                const TBackOfficeCarried &ASent) const;
    bool MarkReconciliationAccepted(const std::vector<int64_t> &ASessionIds,
                                    const std::vector<int64_t> &AMovementIds,
                                    const TBackOfficeCarried &ASent) const;
    // Raises each kind's cursor to the accepted one, never above the highest line sent of that
    // kind; true when a cursor moved.
    bool MarkStockMovementsAccepted(const nlohmann::ordered_json &AcceptedCursors,
                                    const TBackOfficeRequestFacts &ASent) const;
    // Everything after acceptance, in order; raises where a step fails, the steps before it
    // standing.
    void ApplyAccepted(const nlohmann::ordered_json &AAnswer, const TBackOfficeRequestFacts &ASent,
                       TBackOfficeAnswerResult &AResult) const;

    TStore &FStore;
    const TBackOfficeSettings FSettings;
    const TBackOfficeRequestBuilder FRequests;
    const TBackOfficeArchivePoll FArchivePoll;
    const TBookingArrivals FBookings;
    const TOnlineOrderSync FOnlineOrders;
    const TBackOfficeDeployment FDeployment;
};
