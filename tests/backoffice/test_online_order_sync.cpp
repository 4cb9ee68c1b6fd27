// Online orders in a back-office answer: their import, their kitchen tickets printed once, and
// the printing warning the clerk sees.
#include "uBackgroundNoticeBox.h"
#include "uModalDriver.h"
#include "uOnlineOrderFixture.h"
#include "uOnlineOrderSync.h"
#include "uPrinterSandbox.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTestSupport.h"
#include "uTillServices.h"

#include <QMessageBox>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

class TOnlineOrderSyncTest : public TStoreTest {
protected:
    void SetUp() override
    {
        // The application is made before the modal driver and before the base fixture's store, so
        // each modal the code under test opens can be answered by the driver.
        EnsureApplication();
        FDriver = std::make_unique<TModalDriver>();
        TStoreTest::SetUp();
        // Every test needs the till open for online orders; the end-to-end test shows that a
        // closed till takes none.
        OpenTillForOnlineOrders(Store());
    }
    // The kitchen ticket goes to the receipt printer, a network printer at the port.
    void UsePrinterPort(uint16_t APort) { UseNetworkReceiptPrinter(Store(), APort, false); }
    // The external order number is what the printing warning names, as in "Online order W-1: ".
    TJson Order(const std::string &AKey, const std::string &AExternal)
    {
        TJson Result = OnlineOrder(AKey);
        Result["external_order_number"] = AExternal;
        return Result;
    }
    // Active kitchen printers by name and location, in this order.
    void UseKitchenPrinters(const std::vector<std::pair<std::string, std::string>> &APrinters)
    {
        TKitchenPrinterArray Printers;
        for (const auto &[Name, Location] : APrinters) {
            TKitchenPrinter Printer;
            Printer.PrinterCode = Name;
            Printer.PrinterName = Name;
            Printer.PrinterType = "IP";
            Printer.Location = Location;
            Printer.IsActive = true;
            Printers.push_back(Printer);
        }
        Store().Printers().SaveKitchenPrinters(Printers);
    }
    // Each row reads "key|state|message", and rows are ordered by order key so that expectations
    // can list them in a fixed order.
    std::vector<std::string> States()
    {
        return QueryRows(Store(), SALES,
                         "SELECT order_key, print_state, message FROM online_order_receipts "
                         "ORDER BY order_key;");
    }

    std::unique_ptr<TModalDriver> FDriver;
    TBackgroundNoticeBox FNotices;
    // Tests may replace this before they build a sync, because each TOnlineOrderSync is
    // constructed with the connections as they are at that moment.
    TPrinterConnections FPrinters = SandboxPrinters();
};

TEST_F(TOnlineOrderSyncTest, EachStoredOrderPrintsItsTicketOnce)
{
    TTcpListener Printer;
    UsePrinterPort(Printer.Port());
    // ProcessAnswer sets RepeatSoon when the answer carried orders, so the test resets it before
    // each call to see the new value.
    bool RepeatSoon = false;
    const TJson Answer = {{"online_orders", {Order("K1", "W-1"), Order("K2", "W-2")}}};
    EXPECT_TRUE(TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
                    .ProcessAnswer(Answer, TJson::array(), RepeatSoon));
    EXPECT_TRUE(RepeatSoon);
    // There is one job for each stored order.
    const std::vector<std::string> Jobs = Printer.WaitForJobs(2);
    ASSERT_EQ(Jobs.size(), 2u);
    // The first job carries an item of the fixture order, so it is a real ticket and not an empty
    // connection.
    EXPECT_NE(Jobs[0].find("Burger"), std::string::npos);
    EXPECT_EQ(States(), (std::vector<std::string>{
                            "K1|PRINTED|Stored as bill 1. Kitchen/order ticket printed.",
                            "K2|PRINTED|Stored as bill 2. Kitchen/order ticket printed."}));

    // The same orders again, and an answer without orders: nothing prints twice, and a resent
    // order already stored is no change.
    RepeatSoon = false;
    // The result is false because nothing changed, yet RepeatSoon is still set because the answer
    // carried orders.
    EXPECT_FALSE(TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
                     .ProcessAnswer(Answer, TJson::array(), RepeatSoon));
    EXPECT_TRUE(RepeatSoon);
    RepeatSoon = false;
    // With no "online_orders" member there is nothing to store and no reason to ask again soon.
    EXPECT_FALSE(TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
                     .ProcessAnswer(TJson::object(), TJson::array(), RepeatSoon));
    EXPECT_FALSE(RepeatSoon);
    // A rejection is news for the back office too.
    EXPECT_TRUE(TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
                    .ProcessAnswer(TJson::parse(R"({"online_orders":[{"order_key":"R1"}]})"),
                                   TJson::array(), RepeatSoon));
    EXPECT_TRUE(RepeatSoon);
    // Only the first two tickets opened a connection, so neither the resent orders nor the
    // rejection reached the printer.
    EXPECT_EQ(Printer.StopAndCountConnections(), 2u);
}

// The seeded receipt printer on a machine whose first serial port is its console: the
// ticket is not marked printed and the clerk is told no printer was found.
TEST_F(TOnlineOrderSyncTest, ATicketForTheConsoleIsNotPrinted)
{
    TConsoleSandbox Console;
    FPrinters = Console.Printers({300, 300, 300});
    QString Box;
    // The queued handler captures the warning's text and dismisses it with OK.
    FDriver->Queue([&](QWidget *AModal) {
        Box = static_cast<QMessageBox *>(AModal)->text();
        ClickCaption(AModal, "OK");
    });
    bool RepeatSoon = false;
    // The result is true because the order is still stored as a bill even though its ticket
    // failed.
    EXPECT_TRUE(
        TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
            .ProcessAnswer({{"online_orders", {Order("K1", "W-1")}}}, TJson::array(), RepeatSoon));
    // The warning comes through the event loop after ProcessAnswer returns, so events are pumped
    // until the handler has run.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Box.isEmpty(); }, "the printing warning"));
    EXPECT_TRUE(Box.startsWith("Online order W-1: Receipt-printer fallback: No USB ESC/POS "
                               "receipt printer was found."))
        << Box.toStdString();
    EXPECT_EQ(States(), (std::vector<std::string>{
                            "K1|FAILED|Stored as bill 1. WARNING: kitchen/order ticket did not "
                            "print successfully to every target: Receipt-printer fallback: No USB "
                            "ESC/POS receipt printer was found."}));
    // Nothing was written to the console port.
    EXPECT_EQ(Console.Received(), "");
}

TEST_F(TOnlineOrderSyncTest, ADeadPrinterIsWaitedForOnceAndEveryTicketIsListed)
{
    FPrinters = SandboxPrinters({300, 300, 300});
    TTcpListener Bar;
    TUnansweredPort Grill;
    UseKitchenPrinters({{"Bar", Bar.Location()}, {"Grill", Grill.Location()}});
    // The grill comes back once the first ticket has failed on it (the second ticket has
    // reached the bar); the later tickets of the same answer do not knock again.
    std::thread Reviver([&] {
        Bar.WaitForJobs(2);
        Grill.Answer();
    });
    QString Box;
    QString Title;
    FDriver->Queue([&](QWidget *AModal) {
        Title = AModal->windowTitle();
        Box = static_cast<QMessageBox *>(AModal)->text();
        ClickCaption(AModal, "OK");
    });
    bool RepeatSoon = false;
    // K2 has no external number and no confirmation code, so its warning line is expected to read
    // "Online order: " with no number.
    TJson Orders = {Order("K1", "W-1"), Order("K2", ""), Order("K3", "W-3")};
    Orders[1]["confirmation_code"] = "";
    EXPECT_TRUE(TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
                    .ProcessAnswer({{"online_orders", Orders}}, TJson::array(), RepeatSoon));
    // The thread is joined before the checks, so the grill has answered by the time its
    // connections are counted.
    Reviver.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Box.isEmpty(); }, "the printing warning"));
    // Zero connections after the revival shows that the later tickets did not try the grill again.
    EXPECT_EQ(Grill.TakeConnections(), 0u);
    EXPECT_EQ(Bar.WaitForJobs(3).size(), 3u);
    EXPECT_EQ(Title, "Online order printing");
    // There is one line per failed order, and the lines are joined with CRLF.
    const QStringList Lines = Box.split("\r\n");
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_TRUE(Lines[0].startsWith("Online order W-1: ")) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[1].startsWith("Online order: ")) << Lines[1].toStdString();
    for (const QString &Line : Lines)
        EXPECT_TRUE(Line.endsWith(" The order remains in Open Bills and will not be printed "
                                  "again automatically."))
            << Line.toStdString();
    // The first failure is reported for all three.
    EXPECT_EQ(Lines[0].mid(18), Lines[1].mid(14));
    EXPECT_EQ(Lines[0].mid(18), Lines[2].mid(18));
    for (const std::string &Row : States())
        EXPECT_NE(Row.find("|FAILED|Stored as bill "), std::string::npos) << Row;
    EXPECT_NE(States()[0].find(". WARNING: kitchen/order ticket did not print successfully to "
                               "every target: "),
              std::string::npos);

    // Failed tickets are printed again only by hand.
    std::string Warning = "stale";
    // This sync is built without a notice callback; the empty warning shows that no failed ticket
    // is retried on its own.
    TOnlineOrderSync(Store(), FPrinters).PrintPendingTickets(Warning);
    EXPECT_EQ(Warning, "");
}

TEST_F(TOnlineOrderSyncTest, AcceptedKeysAreMarkedBeforeTheNewOrders)
{
    TTcpListener Printer;
    UsePrinterPort(Printer.Port());
    bool RepeatSoon = false;
    TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
        .ProcessAnswer({{"online_orders", {Order("K1", "W-1")}}}, TJson::array(), RepeatSoon);
    // After K1 is stored there is one acknowledgement waiting to be sent.
    const TJson Sent = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(Sent.size(), 1u);
    RepeatSoon = false;
    const TJson Answer = {{"accepted_online_order_keys", {"K1"}},
                          {"online_orders", {Order("K2", "W-2")}}};
    // The acknowledgements passed in are the ones just built, and the answer accepts K1 while
    // bringing K2.
    EXPECT_TRUE(TOnlineOrderSync(Store(), FPrinters, FNotices.Notify())
                    .ProcessAnswer(Answer, Sent, RepeatSoon));
    // Only K2 is left to acknowledge, so K1 was marked accepted and K2 was not caught up in that
    // marking.
    const TJson Next = Store().Sales().BuildOnlineOrderAcknowledgements();
    ASSERT_EQ(Next.size(), 1u);
    EXPECT_EQ(Next[0]["order_key"], "K2");
    EXPECT_EQ(Printer.WaitForJobs(2).size(), 2u);
}

} // namespace
