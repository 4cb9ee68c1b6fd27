// Online orders at the till: the start-up warning about tickets a stop cut short, the
// deliberate reprint of a failed ticket, and completing an order paid online.
#include "uEscPosPrinter.h"
#include "uOnlineOrderFixture.h"
#include "uOnlineOrderSync.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

struct TBoxSeen {
    QString Title;
    QString Text;
};

class TOnlineOrderTillTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        UsePrinterPort(FPrinter.Port());
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        OpenTillForOnlineOrders(*FStore);
        AddClerk(5, "Sam", "STANDARD");
        PutClerk(5, "Sam", "STANDARD");
    }
    // Receipts and (with no kitchen printer) kitchen tickets go to a network printer at the
    // port, with the cash drawer on it.
    void UsePrinterPort(uint16_t APort) { UseNetworkReceiptPrinter(APort, true); }
    // Imports the order as the back office would deliver it; its ticket printed or failed.
    int32_t Deliver(TJson AOrder, bool ATicketPrinted)
    {
        EXPECT_EQ(FStore->Sales().ImportOnlineOrders(TJson::array({AOrder})), 1);
        int64_t BillId = 0;
        std::string Key;
        EXPECT_TRUE(FStore->Sales().ClaimPendingOnlineOrderPrint(BillId, Key));
        FStore->Sales().FinishOnlineOrderPrint(Key, ATicketPrinted,
                                               ATicketPrinted ? "Kitchen/order ticket printed."
                                                              : "Printer offline.");
        return static_cast<int32_t>(BillId);
    }
    std::string Receipt(const std::string &AKey)
    {
        return FStore->Sql().QueryString(SALES,
                                         "SELECT print_state || '|' || message FROM "
                                         "online_order_receipts WHERE order_key=:p1;",
                                         {AKey}, "");
    }
    std::string BillField(int32_t ABillId, const std::string &AColumn)
    {
        return FStore->Sql().QueryString(SALES, "SELECT " + AColumn + " FROM bills WHERE id=:p1;",
                                         {ABillId}, "<none>");
    }
    // Answers the next box with ACaption, keeping what it showed (and a picture of it when
    // ZELKO_TEST_GRAB_DIR names a folder); AThen queues what the answer opens next.
    void QueueBox(TBoxSeen &ASeen, const QString &ACaption, const std::string &AGrab = "",
                  const std::function<void()> &AThen = {})
    {
        QueueBoxAnswer(FDriver, ASeen.Title, ASeen.Text, ACaption, AGrab, AThen);
    }

    TTcpListener FPrinter;
};

TEST_F(TOnlineOrderTillTest, AFailedTicketIsOfferedAReprintAndNoLeavesItAsItWas)
{
    TJson Order = PrepaidOnlineOrder("K1");
    Order["external_order_number"] = "W-1";
    const int32_t BillId = Deliver(Order, false);

    TBoxSeen Offer;
    OpenBillFromList("Online W-1", [&] { QueueBox(Offer, "No", "reprint_offer.png"); });
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(Offer.Title, "Reprint online kitchen ticket?");
    EXPECT_EQ(Offer.Text.toStdString(),
              "The automatic ticket for W-1 did not finish successfully.\n\nPrinter offline.\n\n"
              "Its earlier outcome may be uncertain. Reprinting can therefore produce a "
              "duplicate. Do you want to make one deliberate manual reprint attempt now?");
    // No completion offer follows the reprint offer.
    EXPECT_EQ(Bar(), "ONLINE ORDER OPENED");
    EXPECT_EQ(BarValue(), "W-1");
    EXPECT_EQ(Receipt("K1"), "FAILED|Stored as bill 1. Printer offline.");
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 0u);
}

TEST_F(TOnlineOrderTillTest, AReprintRecordsItsOutcomeWithTheClerk)
{
    const uint16_t Closed = ClosedLocalPort();
    struct TCase {
        const char *Name;
        bool PrinterUp;
        std::string Bar;
        QString Caption;
        std::string State;
        std::string Outcome;
    };
    const std::vector<TCase> Cases = {
        {"printer down", false, "ONLINE TICKET REPRINT FAILED", "OK", "FAILED|",
         " Manual kitchen ticket reprint failed for Sam: Receipt-printer fallback: Cannot print "
         "to 127.0.0.1:"},
        {"printer back", true, "ONLINE TICKET REPRINTED", "OK", "PRINTED|",
         " Manual kitchen ticket reprint completed successfully by Sam."},
    };
    Deliver(OnlineOrder("K1"), false);
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        UsePrinterPort(Case.PrinterUp ? FPrinter.Port() : Closed);
        TBoxSeen Offer;
        TBoxSeen Outcome;
        const std::string Grab =
            std::string("reprint_") + (Case.PrinterUp ? "done" : "failed") + ".png";
        // Reopening the order offers the reprint.
        OpenBillFromList("Online C-1", [&] {
            QueueBox(Offer, "Yes", "", [&] { QueueBox(Outcome, "OK", Grab); });
        });
        EXPECT_EQ(Offer.Title, "Reprint online kitchen ticket?");
        EXPECT_EQ(Bar(), Case.Bar);
        EXPECT_EQ(BarValue(), "C-1");
        const std::string State = Receipt("K1");
        EXPECT_EQ(State.substr(0, Case.State.size()), Case.State) << State;
        EXPECT_NE(State.find("Manual kitchen ticket reprint started; outcome is not yet "
                             "confirmed." +
                             Case.Outcome),
                  std::string::npos)
            << State;
        if (Case.PrinterUp)
            EXPECT_EQ(Outcome.Text, "The kitchen/order ticket was reprinted successfully.");
        else
            EXPECT_TRUE(Outcome.Text.startsWith("The order remains in Open Bills and can be "
                                                "reprinted deliberately again.\n\nReceipt-printer "
                                                "fallback: Cannot print to "))
                << Outcome.Text.toStdString();
    }
    EXPECT_EQ(FPrinter.WaitForJobs(1).size(), 1u);
    // Printed now: no further offer, and the back office hears of it.
    OpenBillFromList("Online C-1");
    EXPECT_EQ(Bar(), "ONLINE ORDER OPENED");
    EXPECT_EQ(FStore->Sales().BuildOnlineOrderAcknowledgements().size(), 1u);
}

TEST_F(TOnlineOrderTillTest, APrepaidOrderIsCompletedWithoutTakingCash)
{
    const int32_t BillId = Deliver(PrepaidOnlineOrder("K1"), true);
    // Reopening the order offers its completion first; No leaves it for the cash key.
    TBoxSeen Opened;
    OpenBillFromList("Online C-1", [&] { QueueBox(Opened, "No"); });
    EXPECT_EQ(Opened.Text.toStdString(), "This online order is already paid (Online payment - "
                                         "sumup).\n\nComplete it without taking another "
                                         "payment?");

    // No: the bill stays open and no cash is asked for.
    TBoxSeen Question;
    QueueBox(Question, "No", "prepaid_offer.png");
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
    EXPECT_EQ(Question.Text.toStdString(), "This online order is already paid (Online payment - "
                                           "sumup).\n\nComplete it without taking another "
                                           "payment?");
    EXPECT_EQ(BillField(BillId, "status"), "OPEN");
    EXPECT_EQ(Sale().Bill().Id, BillId);

    QueueBox(Question, "Yes");
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
    EXPECT_EQ(BillField(BillId, "status || '|' || payment_method || '|' || user_name"),
              "PAID|ONLINE|Sam");
    EXPECT_EQ(BillField(BillId, "notes"),
              "Online order C-1\r\nPayment: PAID / provider sumup / 12.00 GBP\nCompleted by Sam "
              "using the verified Online payment - sumup.");
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sales;", {}, -1), 1);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Bar(), "BILL FINALISED");
    EXPECT_EQ(BarValue(), "");
    EXPECT_NE(Journal().find("ONLINE ORDER COMPLETED"), std::string::npos);
    // The receipt alone: no drawer pulse, no second kitchen ticket.
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 1u);
    EXPECT_EQ(Receipt("K1"), "PRINTED|Stored as bill 1. Kitchen/order ticket printed.");
}

TEST_F(TOnlineOrderTillTest, ACompletionThatCannotFinishLeavesTheBillOpen)
{
    struct TCase {
        const char *Name;
        const char *Sql;
        std::string Bar;
        std::string Box;
        // Reopening claims the bill back to open: this change waits for the question.
        bool AfterOffer = false;
    };
    const std::vector<TCase> Cases = {
        {"no items", "DELETE FROM bill_lines;", "THIS BILL HAS NO ITEMS", ""},
        {"a penny short", "UPDATE bill_tenders SET amount=11.99;", "",
         "The verified online tender does not cover this order in full. Do not take another "
         "payment until the order has been checked."},
        {"settled silently", "UPDATE bills SET status='STORED';", "ORDER NOT COMPLETED",
         "The order could not be completed because it is no longer open or has no items.", true},
        {"the sale refused",
         "CREATE TRIGGER test_sale_refused BEFORE INSERT ON sales BEGIN SELECT RAISE(ABORT, "
         "'The disk is full.'); END;",
         "ORDER NOT COMPLETED", "The disk is full."},
    };
    int Index = 0;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJson Order = PrepaidOnlineOrder("K" + std::to_string(++Index));
        Order["external_order_number"] = "W-" + std::to_string(Index);
        const int32_t BillId = Deliver(Order, true);
        if (!Case.AfterOffer)
            FStore->Sql().ExecSQL(SALES, Case.Sql);
        TBoxSeen Question;
        TBoxSeen Refusal;
        // Reopened from the list, the bill is read as it is now and its completion offered.
        OpenBillFromList(QString::fromStdString("Online W-" + std::to_string(Index)), [&] {
            QueueBox(Question, "Yes", "", [&] {
                if (Case.AfterOffer)
                    FStore->Sql().ExecSQL(SALES, Case.Sql);
                if (!Case.Box.empty())
                    QueueBox(Refusal, "OK",
                             std::string("refusal_") + std::to_string(Index) + ".png");
            });
        });
        EXPECT_NE(Question.Text.indexOf("already paid"), -1) << Question.Text.toStdString();
        if (!Case.Bar.empty()) {
            EXPECT_EQ(Bar(), Case.Bar);
        }
        EXPECT_NE(Refusal.Text.toStdString().find(Case.Box), std::string::npos)
            << Refusal.Text.toStdString();
        EXPECT_EQ(Refusal.Text.isEmpty(), Case.Box.empty());
        EXPECT_NE(BillField(BillId, "status"), "PAID");
        EXPECT_EQ(Sale().Bill().Id, BillId);
        EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sales;", {}, -1), 0);
        FStore->Sql().ExecSQL(SALES, "DROP TRIGGER IF EXISTS test_sale_refused;");
        Sale().CurrentBill().ForgetBill();
    }
    // Nothing was printed for any of them.
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 0u);
}

TEST_F(TOnlineOrderTillTest, ABillThatIsNotPrepaidTakesPaymentAsUsual)
{
    TJson Order = OnlineOrder("K1");
    Order["payment"] = {{"status", "PENDING"}, {"mode", "CASH"}};
    const int32_t BillId = Deliver(Order, true);
    // No offer on reopening: the bar still names the order.
    OpenBillFromList("Online C-1");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(Bar(), "ONLINE ORDER OPENED");
}

// A connection to the local port is waiting for its answer (the kernel's socket list).
bool ConnectingTo(uint16_t APort)
{
    char Port[8];
    std::snprintf(Port, sizeof Port, ":%04X", APort);
    std::istringstream Lines(ReadFileText("/proc/net/tcp"));
    std::string Line;
    while (std::getline(Lines, Line)) {
        std::istringstream Fields(Line);
        std::string Slot;
        std::string Local;
        std::string Remote;
        std::string State;
        Fields >> Slot >> Local >> Remote >> State;
        // 02: SYN_SENT.
        if (State == "02" && Remote.size() > 5 && Remote.substr(Remote.size() - 5) == Port)
            return true;
    }
    return false;
}

TEST_F(TOnlineOrderTillTest, AStopWhileATicketPrintsWarnsOnceAtTheNextStart)
{
    // A kitchen printer that never answers: the ticket waits its full time-out.
    TUnansweredPort Dead;
    UsePrinterPort(Dead.Port());
    TJson Order = OnlineOrder("K1");
    Order["external_order_number"] = "W-9";
    ASSERT_EQ(FStore->Sales().ImportOnlineOrders(TJson::array({Order})), 1);
    const std::string Folder = FDir.Path();
    CloseScreen();

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        try {
            // The connect stays pending until the kill, however late the parent looks.
            TPrinterTimeouts Patient;
            Patient.ConnectMs = 10 * 60 * 1000;
            TStore Store(Folder);
            Store.InitAll();
            std::string Warning;
            TOnlineOrderSync(Store, SandboxPrinters(Patient)).PrintPendingTickets(Warning);
        } catch (...) {
        }
        _exit(3);
    }
    // The claim commits before the ticket is sent: the connect under way means it is held.
    WaitUntil([&Dead] { return ConnectingTo(Dead.Port()); }, "the ticket's connect to start");
    kill(Child, SIGKILL);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status));

    TBoxSeen Warning;
    QueueBox(Warning, "OK", "startup_warning.png");
    OpenScreen();
    EXPECT_EQ(Warning.Title, "Online order printing");
    EXPECT_EQ(Warning.Text.toStdString(),
              "Online order W-9: the previous automatic print outcome is unknown. The order "
              "remains in Open Bills and will not be printed again automatically.");
    EXPECT_EQ(Receipt("K1"), "FAILED|Stored as bill 1. Automatic print outcome unknown.");

    // A second start has nothing to say, and nothing prints the ticket again by itself.
    CloseScreen();
    OpenScreen();
    std::string Nothing = "stale";
    TOnlineOrderSync(*FStore, Services().Printers()).PrintPendingTickets(Nothing);
    EXPECT_EQ(Nothing, "");
    EXPECT_EQ(Receipt("K1").substr(0, 7), "FAILED|");
}

} // namespace
