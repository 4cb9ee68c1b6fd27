// Reading the back office's answer to a sync request: whether it was accepted, and the marks
// and cursors it moves. The answer may be judged on any thread; acting on it is the main
// thread's. No Qt.
#pragma once

#include "uBackOfficeDeployment.h"
#include "uBackOfficeMarks.h"
#include "uBackOfficeVerdict.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class TStore;
class TPrinterConnections;

// What a request carried, kept with its worker so the answer is read against what was sent.
struct TBackOfficeRequestFacts {
    int32_t SaleCount = 0;
    int32_t BillCount = 0;
    int32_t AttendanceCount = 0;
    int32_t StockMovementCount = 0;
    bool ArchiveRequested = false;
    // The highest line id of each stock kind sent (stock in, waste, transfer); 0 for none.
    int64_t HighestStockLine[3] = {0, 0, 0};
    // The sales, bills, age checks, attendance and reconciliation rows sent.
    TBackOfficeCarried Carried;
    // The online-order outcomes sent: an accepted key is cleared only while its receipt still
    // holds the outcome that went up.
    nlohmann::ordered_json OnlineOrderAcknowledgements = nlohmann::ordered_json::array();
};

// The acceptance marks, given a plan already limited to what was carried. A row is cleared
// only when, read again by its id, it is still the object sent; a changed row stays pending
// for the next request. Each is true when a mark moved.
bool MarkSalesAccepted(TStore &AStore, int64_t AcceptedLastSaleId);
bool MarkBillsAccepted(TStore &AStore, const std::vector<int64_t> &AIds,
                       const TBackOfficeCarried &ASent);
bool MarkAgeChecksAccepted(TStore &AStore, const std::vector<int64_t> &AIds,
                           const TBackOfficeCarried &ASent);
bool MarkAttendanceAccepted(TStore &AStore, int64_t AcceptedLastAttendanceId,
                            const std::vector<int64_t> &AIds, const TBackOfficeCarried &ASent);
bool MarkReconciliationAccepted(TStore &AStore, const std::vector<int64_t> &ASessionIds,
                                const std::vector<int64_t> &AMovementIds,
                                const TBackOfficeCarried &ASent);

// Raises each kind's cursor to the accepted one, never above the highest line sent of that
// kind; true when a cursor moved.
bool MarkStockMovementsAccepted(TStore &AStore, const nlohmann::ordered_json *AcceptedCursors,
                                const TBackOfficeRequestFacts &ASent);
// Stores the cursor when it is above the stored one; true when it did.
bool MarkStockMovementCursor(TStore &AStore, const std::string &ASettingName,
                             int64_t AAcceptedCursor);

// Reads the answer and acts on it; new online orders' tickets print through APrinters, and its
// LAN parts go to ALan. ARepeatSoon is only ever set, never cleared; AChanged tells whether a
// mark, cursor or poll moved, a deployment was applied or an online order was imported or
// rejected. After acceptance a failure skips the rest and is given in AResponseError while the
// cycle still counts as accepted.
void ProcessBackOfficeResponse(TStore &AStore, const TPrinterConnections &APrinters,
                               const TBackOfficeLanHooks &ALan, const std::string &AResponse,
                               const TBackOfficeRequestFacts &ASent, bool &ARepeatSoon,
                               bool &AResponseAccepted, std::string &AResponseError,
                               bool &AChanged);
// The same for an answer already judged off the main thread (JudgeBackOfficeResponse): its
// verdict, its object when accepted, or why it was not.
void ProcessJudgedBackOfficeResponse(TStore &AStore, const TPrinterConnections &APrinters,
                                     const TBackOfficeLanHooks &ALan, bool AJudgedAccepted,
                                     const nlohmann::ordered_json &AAnswer,
                                     const std::string &AJudgedError,
                                     const TBackOfficeRequestFacts &ASent, bool &ARepeatSoon,
                                     bool &AResponseAccepted, std::string &AResponseError,
                                     bool &AChanged);
