// sales.db: bills, tenders, sales, till sessions, reads, age checks and online orders.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uAgeCheck.h"
#include "uBillRecords.h"
#include "uStore.h"
#include "uTillSessionRecords.h"

class TBackOfficeOutbox;
class TBookingArrivalsStore;
class TStockMovementStore;
class TCardPaymentJournal;
class TSalesState;
struct TPeriodSale;
struct TPosProduct;

class TSalesStore : public TStorePart {
public:
    explicit TSalesStore(TStore &AStore) : TStorePart(AStore) {}

    // facets of this file, each declared in its own header
    // What waits for the back office until it is accepted.
    TBackOfficeOutbox Outbox();
    // The booked arrivals and their bills.
    TBookingArrivalsStore BookingArrivals();
    // Stock movement batches and the measures they count in.
    TStockMovementStore StockMovements();
    // The card reader's payment journal.
    TCardPaymentJournal CardPayments();
    // The sales file's running state.
    TSalesState State();

    // the base currency
    // True when there is no sale, no open or stored bill and no open till session.
    bool CanChangeBaseCurrency();

    // bill model, numbers, lines and modifiers
    // Opens an "OPEN" bill for the clerk with fresh internal and display numbers.
    int32_t CreateBill(int32_t AUserId, const std::string &AUserName, bool ATrainingMode);
    // The id of the line that took the quantity (merged or new); 0 when nothing was added.
    int32_t AddProductVariantToBill(int32_t ABillId, int32_t AProductId,
                                    const std::string &ACaption, Currency AUnitPrice,
                                    double AStockMultiplier, double AQty);
    // The same for a product the operation has read, at the VAT of the preferences it holds:
    // neither is read again.
    int32_t AddProductVariantToBill(int32_t ABillId, const TPosProduct &AProduct,
                                    const std::string &ACaption, Currency AUnitPrice,
                                    double AStockMultiplier, double AQty,
                                    const TAppPreferences &APreferences);
    void AddModifierToBillLine(int32_t ABillLineId, int32_t AModifierId, double AQty);
    // Takes one unit off the line, deleting it when one unit or less is left.
    void RemoveBillLine(int32_t ABillLineId);
    void RemoveBillLineModifier(int32_t ABillLineModifierId);
    // The change guards: a bill for which either is true refuses line, modifier and
    // discount changes.
    bool IsOnlineOrderBill(int32_t ABillId);
    bool BillHasLockedSumUpPayment(int32_t ABillId);
    // Only an "OPEN" bill takes line, modifier and discount changes; a finished one never does.
    bool BillIsOpen(int32_t ABillId);
    bool BillHasLines(int32_t ABillId);
    // False with an empty record when the bill does not exist.
    bool LoadBillSummary(int32_t ABillId, TPosBillSummary &ABill);
    TPosBillLineArray LoadBillLines(int32_t ABillId);
    int32_t LatestCompletedBillId();

    // totals, VAT and discounts
    void RecalcBillLineTotal(int32_t ABillLineId);
    void RecalcBillTotals(int32_t ABillId);
    // The part of a line's gross that discounts may reduce; its own discount not subtracted.
    Currency DiscountEligibleGrossForLine(int32_t ABillLineId);
    // True when a discount above 0 was applied; replaces any earlier line discount.
    bool ApplyLineDiscount(int32_t ABillLineId, double APercent, const std::string &ACaption);
    // True when a discount above 0 was applied; stored as an amount, not as the percentage.
    bool ApplyBillDiscount(int32_t ABillId, double APercent, const std::string &ACaption);

    // tenders, cancellations and card-payment locks
    // A manual tender; returns the new tender row's id, or 0 when refused: for no bill, a
    // non-positive amount or a bill whose card-reader payment is still unresolved.
    int32_t AddBillTender(int32_t ABillId, const std::string &ATenderCode,
                          const std::string &ATenderCaption, Currency AAmount);
    // Records a provider's tender once per provider reference; true when it exists afterwards.
    bool AddExternalBillTenderIdempotent(int32_t ABillId, const std::string &ATenderCode,
                                         const std::string &ATenderCaption, Currency AAmount,
                                         const std::string &AProvider,
                                         const std::string &AExternalReference, int64_t &ATenderId,
                                         bool &AWasAdded, std::string &AError);
    // Moves every manual tender of a partly paid open bill to the cancellation audit.
    bool CancelPartialTenders(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                              std::string &AError);
    TPosBillTenderArray LoadBillTenders(int32_t ABillId);
    // Pending, unknown, or verified but not yet recorded as a tender.
    bool BillHasUnresolvedSumUpPayment(int32_t ABillId);
    Currency BillBookingDeposit(int32_t ABillId);
    bool BillHasBookingArrival(int32_t ABillId, bool APendingOnly);

    // tables, stored bills and kitchen messages
    // "OPEN" and "STORED" bills, newest first, filled as by LoadBillSummary; training and
    // refund bills are not among them.
    TPosBillSummaryArray LoadOpenBills();
    // Active tables with the open or stored non-training bill on each.
    TPosTableSummaryArray LoadRestaurantTables();
    int32_t LoadOpenBillByTable(int32_t ATableId);
    bool AssignBillToTable(int32_t ABillId, int32_t ATableId);
    // Parks an open bill at a table under a customer name and removes its clerk.
    bool StoreBillAtTable(int32_t ABillId, int32_t ATableId, const std::string &ACustomerName);
    void ClaimBillForClerk(int32_t ABillId, int32_t AUserId, const std::string &AUserName);
    void SetBillLocation(int32_t ABillId, int32_t ALocationId, const std::string &ALocationName);
    void AddKitchenMessage(int32_t ABillId, const std::string &AMessageText);
    TBillKitchenMessageArray LoadBillKitchenMessages(int32_t ABillId);
    // Any "OPEN" or "STORED" bill that is not a training bill.
    bool HasOpenBills();

    // settlement, stock deduction, refunds, cancellation and training bills
    // Empties an open bill and closes it with the reason; refuses silently.
    void CancelOpenBill(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                        const std::string &AReason);
    // Closes a bill of any status with the reason, keeping its contents.
    void CloseBillWithReason(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                             const std::string &AReason);
    // Marks an open bill without lines as a refund bill; true when it carries the mark.
    bool MarkBillForRefund(int32_t ABillId);
    // Open refund bills never settled, oldest first: left behind by a till that stopped.
    TPosBillSummaryArray LoadUnsettledRefundBills();
    // Deletes an open training bill with everything attached.
    void DiscardTrainingBill(int32_t ABillId);
    void DiscardStaleTrainingBills();

    // till sessions and cash reconciliation; amounts in whole minor units
    // The newest "OPEN" session, its counts decoded; false with an empty record when none.
    bool LoadOpenTillSession(TPosTillSession &ASession);
    // The float kept at the last closing; all zeros when none, or kept in another currency.
    TCashCount LoadLastRetainedCashCount();
    // Refusals ("The till is already open.", open or stored bills) raise before any write.
    bool OpenTillSession(int32_t AUserId, const std::string &AUserName,
                         const TCashCount &AOpeningCount, TPosTillSession &ASession);
    // "CASH_IN" or "CASH_OUT" in any case and blanks; returns the amount recorded.
    int64_t RecordCashMovement(const std::string &AMovementType, int32_t AUserId,
                               const std::string &AUserName, const TCashCount &ACount,
                               const std::string &AReason);
    // A sale (even one refunded since) or a cash movement since the till opened.
    bool OpenTillHasActivity();
    // Only an opening counted wrongly: refused once there is any trading activity.
    void CancelOpenTillSession(int32_t AUserId, const std::string &AUserName);
    // Cash taken by the sales after the id less cash paid out by refunds; change given is not
    // counted, cheques are not cash here.
    int64_t NetCashSalesPence(int32_t AAfterSaleId);
    // The open session's running figures and the current read summary, computed afresh;
    // false when the till is closed. Writes nothing.
    bool LoadCurrentReconciliationSummary(TPosReconciliationSummary &ASummary);
    // The Z read and the session's close in one sales write, then the daily bill numbers
    // start again. Every refusal raises before anything is written.
    bool CloseTillSession(int32_t AUserId, const std::string &AUserName,
                          const TCashCount &AClosingCount, const TCashCount &ARetainedCount,
                          TPosReconciliationSummary &ASummary);
    // One member per denomination of the count's currency (as NormalizeCurrencyCode reads
    // it), named by its minor units. Reading never fails: bad or foreign text reads as all zeros.
    static std::string CashCountToJson(const TCashCount &ACount, const std::string &ACurrencyCode);
    static TCashCount CashCountFromJson(const std::string &AJson, const std::string &ACurrencyCode);

    // X and Z read summaries
    // False with the sentence to show when the period's sales cannot be combined in one read.
    bool ValidateCurrentReadCurrency(std::string &ACurrencyCode, std::string &AError);
    // The same for the sales of whole local days, AFromDate to AToDate inclusive.
    bool ValidateSalesCurrencyPeriod(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                                     std::string &ACurrencyCode, std::string &AError);
    // The takings since the last Z read; raises the currency sentence when they cannot be
    // combined. Times in it are local.
    bool LoadCurrentReadSummary(TPosReadSummary &ASummary);
    // Stores the Z read, then the daily bill numbers start again.
    void SaveZRead(int32_t AUserId, const std::string &AUserName, const TPosReadSummary &ASummary);

    // age checks, kept for upload to the back office
    // Validates against today's local date and stores one record; returns its row id.
    int64_t RecordAgeCheck(const TAgeCheckDetails &ADetails, int32_t AUserId, int32_t ABillId,
                           const std::string &AUserName);
    // The oldest 100 records still waiting for upload.
    nlohmann::ordered_json BuildPendingAgeChecks();
    // The back office's accepted ids; anything that is not an array of ids above 0 is ignored.
    // A pending check is cleared only when AStillAsSent says its object, read again now, is
    // the one the back office received.
    void MarkAgeChecksAccepted(
        const nlohmann::ordered_json &AIds,
        const std::function<bool(const nlohmann::ordered_json &ARow)> &AStillAsSent);

    // online orders from the back office
    // Imports the first 500 elements of an array; returns how many orders were stored, found
    // already stored, or rejected. An order the database failed to write is none of these:
    // no receipt is written, so its next delivery imports it.
    int32_t ImportOnlineOrders(const nlohmann::ordered_json &AData);
    // True when the order is stored now or was before; false when it is no object or the till
    // is not open for online orders. Raises EOnlineOrderRefused for an order that is refused,
    // EPosError when the database fails.
    bool ImportOnlineOrder(const nlohmann::ordered_json &AOrder);
    bool OnlineOrderReceiptExists(const std::string &AOrderKey, std::string &AStatus,
                                  int64_t &ALocalBillId, std::string &AMessage);
    // Records an outcome for a key without a receipt; an existing receipt keeps its own and
    // only asks for its acknowledgement again.
    void SaveOnlineOrderOutcome(const std::string &AOrderKey, const std::string &AOrderId,
                                const std::string &AConfirmationCode, const std::string &AStatus,
                                int64_t ALocalBillId, const std::string &AMessage);
    // The oldest order waiting for its automatic kitchen ticket, now "ATTEMPTING" (committed).
    bool ClaimPendingOnlineOrderPrint(int64_t &ABillId, std::string &AOrderKey);
    // Only an order that is "ATTEMPTING" takes the outcome.
    void FinishOnlineOrderPrint(const std::string &AOrderKey, bool APrinted,
                                const std::string &AMessage);
    // Why the bill's ticket needs a deliberate reprint; empty when it does not.
    std::string ManualOnlineOrderPrintWarning(int64_t ABillId);
    // True when the bill's failed ticket is now "ATTEMPTING" for a reprint by hand.
    bool BeginManualOnlineOrderPrint(int64_t ABillId, std::string &AOrderKey);
    // One line per ticket whose outcome a stop left unknown; they become "FAILED".
    std::string ConsumeUnknownOnlinePrintWarnings();
    // The oldest 100 outcomes the back office has not yet confirmed.
    nlohmann::ordered_json BuildOnlineOrderAcknowledgements();
    // AData: the keys the back office accepted; ASent: the acknowledgements that request
    // carried. A key is cleared only while its receipt still holds the outcome that was sent,
    // so an outcome recorded while the request was out goes up with the next one.
    void MarkOnlineOrderAcknowledgementsAccepted(const nlohmann::ordered_json &AData,
                                                 const nlohmann::ordered_json &ASent);
    // An online bill with a positive online tender.
    bool IsPrepaidOnlineBill(int32_t ABillId);
    // Its first positive online tender's caption; "Online payment" when none or blank.
    std::string OnlinePaymentCaption(int32_t ABillId);

private:
    // Neither an online order nor card-locked, and still open.
    bool BillTakesLines(int32_t ABillId);
    // The product's line, merged or new, and the bill's totals in one commit.
    int32_t AddProductLine(int32_t ABillId, const TPosProduct &AProduct,
                           const std::string &ACaption, Currency AUnitPrice,
                           double AStockMultiplier, double AQty,
                           const TAppPreferences &APreferences);
    // One order with the till's readiness and currency already read.
    bool ImportOnlineOrderFor(const nlohmann::ordered_json &AOrder, bool ATillReady,
                              const std::string &ATillCurrency);
    // The Z read row of the summary inside the caller's sales write; returns its id.
    int64_t InsertZReadInTransaction(int32_t AUserId, const std::string &AUserName,
                                     const TPosReadSummary &ASummary);
    // The period's sales after the id, in sale id order (see uPeriodSales.h). Only reads:
    // AVisit must not write to the sales database.
    void ForEachPeriodSale(int32_t AAfterSaleId,
                           const std::function<void(const TPeriodSale &)> &AVisit);
};
