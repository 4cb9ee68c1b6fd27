/*
 * Applies the online-order part of a back-office answer and prints the kitchen tickets of orders
 * waiting for one. ProcessAnswer first marks the acknowledgements the answer accepted, then
 * imports its orders, then calls PrintPendingTickets. PrintPendingTickets claims, prints and
 * finishes the orders one at a time through the sales store. A failed ticket is finished with a
 * warning outcome rather than left waiting, and all warnings of a call go to the notice hook as
 * one notice.
 */
#include "uOnlineOrderSync.h"

#include "uEscPosPrinter.h"
#include "uSalesState.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <exception>
#include <utility>

namespace {

// Upper limit on tickets handled in one call. Orders beyond it are left for a later call.
constexpr int MAX_TICKETS_PER_ANSWER = 100;

const nlohmann::ordered_json &AnswerValue(const nlohmann::ordered_json &AAnswer, const char *AName)
{
    // Shared null value returned when the answer is not an object or lacks the key. Callers always
    // get a reference they can test with is_array.
    static const nlohmann::ordered_json None;
    if (!AAnswer.is_object())
        return None;
    const auto Found = AAnswer.find(AName);
    return Found == AAnswer.end() ? None : *Found;
}

} // namespace

TOnlineOrderSync::TOnlineOrderSync(TStore &AStore, const TPrinterConnections &APrinters,
                                   TBackOfficeNotify ANotify)
    : FStore(AStore), FPrinters(APrinters), FNotify(std::move(ANotify))
{
}

void TOnlineOrderSync::PrintPendingTickets(std::string &AWarning) const
{
    AWarning.clear();
    TPrinterFailureScope FailedPrinters;
    for (int Index = 0; Index < MAX_TICKETS_PER_ANSWER; ++Index) {
        int64_t BillId = 0;
        std::string OrderKey;
        // The loop stops as soon as no order is waiting. Each claimed order reaches
        // FinishOnlineOrderPrint below, whether or not its ticket printed.
        if (!FStore.Sales().ClaimPendingOnlineOrderPrint(BillId, OrderKey))
            break;
        bool Printed = false;
        std::string Error;
        TPosBillSummary Bill;
        try {
            // Bill ids outside 1..INT32_MAX are treated as unloadable rather than narrowed to
            // int32_t.
            if (BillId >= 1 && BillId <= INT32_MAX &&
                FStore.Sales().LoadBillSummary(static_cast<int32_t>(BillId), Bill)) {
                const TPosBillLineArray Lines = FStore.Sales().LoadBillLines(Bill.Id);
                const TBillKitchenMessageArray Messages =
                    FStore.Sales().LoadBillKitchenMessages(Bill.Id);
                Printed = TEscPosPrinter(FStore, FPrinters)
                              .PrintKitchenReceipt(Bill, Lines, Messages, Error);
            } else {
                Error = "The stored online order could not be loaded for printing.";
            }
        } catch (const std::exception &Failure) {
            Printed = false;
            Error = Failure.what();
        }
        std::string Outcome = "Kitchen/order ticket printed.";
        if (!Printed) {
            // A failure that left no message still gets a text for the outcome and the warning.
            if (TrimText(Error).empty())
                Error = "The configured printer did not accept the ticket.";
            Outcome = "WARNING: kitchen/order ticket did not print successfully to every "
                      "target: " +
                      Error;
            if (!AWarning.empty())
                AWarning += "\r\n";
            // Each failure adds one CRLF-separated line, such as "Online order 1042: <error> The
            // order remains…". An order without an external number gets "Online order: ".
            AWarning += Bill.ExternalOrderNumber.empty()
                            ? std::string("Online order: ")
                            : "Online order " + Bill.ExternalOrderNumber + ": ";
            AWarning += Error + " The order remains in Open Bills and will not be printed "
                                "again automatically.";
        }
        // The outcome is recorded with Printed false as well, so a failed ticket is finished
        // rather than claimed again.
        FStore.Sales().FinishOnlineOrderPrint(OrderKey, Printed, Outcome);
    }
}

bool TOnlineOrderSync::ProcessAnswer(const nlohmann::ordered_json &AAnswer,
                                     const nlohmann::ordered_json &ASentAcknowledgements,
                                     bool &ARepeatSoon) const
{
    // This runs before the import, whatever else the answer carries. A missing key is passed on as
    // null.
    FStore.Sales().MarkOnlineOrderAcknowledgementsAccepted(
        AnswerValue(AAnswer, "accepted_online_order_keys"), ASentAcknowledgements);
    const nlohmann::ordered_json &Orders = AnswerValue(AAnswer, "online_orders");
    bool Changed = false;
    // An answer without orders imports and rejects nothing.
    if (Orders.is_array() && !Orders.empty()) {
        // Receipts are only ever added: a higher last row means an order imported or rejected
        // now.
        const int32_t LastBefore = FStore.Sales().State().LastOnlineOrderReceipt();
        // ARepeatSoon is only ever set here, never cleared, so the caller's earlier value survives
        // an answer with no new orders.
        if (FStore.Sales().ImportOnlineOrders(Orders) > 0)
            ARepeatSoon = true;
        // Changed comes from the receipt row moving, not from the import count.
        Changed = FStore.Sales().State().LastOnlineOrderReceipt() > LastBefore;
    }
    std::string Warning;
    // Tickets print even when this answer carried no orders, so orders left waiting from earlier
    // answers still print.
    PrintPendingTickets(Warning);
    if (!Warning.empty())
        TellBackOfficeNotice(FNotify, TBackOfficeNoticeLevel::Warning, "Online order printing",
                             Warning);
    return Changed;
}
