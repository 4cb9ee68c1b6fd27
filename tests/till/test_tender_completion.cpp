// Cash and cheque tenders and bill completion on the till screen, offscreen, against a real
// store and a TCP listener on 127.0.0.1 as the receipt printer: partial and full tenders, the
// drawer, receipt and kitchen ticket, the journal and the sale, training bills, refused
// settlements, a printer that is off, No Sale and cancelling partial tenders.
#include "uSaleSettlement.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Sixty-four dashes, CRLF and an empty line. The tests search for "BILL FINALISED\r\n" followed
// directly by this rule to find where a bill's journal block closes.
const std::string JOURNAL_RULE = std::string(64, '-') + "\r\n\r\n";

// Counts the captured printer jobs that equal AJob byte for byte. The tests use it to count drawer
// pulses among receipts and kitchen tickets, which have no fixed order.
size_t CountOf(const std::vector<std::string> &AJobs, const std::string &AJob)
{
    return static_cast<size_t>(std::count(AJobs.begin(), AJobs.end(), AJob));
}

// Passed to AddClerk as the setup hook so that a clerk may use No Sale. A clerk added without it,
// such as Nell in the No Sale test, is refused.
void MayUseNoSale(TPosUser &AUser)
{
    AUser.AllowNoSale = true;
}

// Each test gets the base till screen with: the listener as its receipt printer and drawer, no
// location picker, clerks staying on after a sale, two clerks, three products, a cheese modifier
// and tiles for the keys pressed by code. FPrinter is a member, so it is listening before SetUp
// reads its port.
class TTenderCompletionTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        // Tests that need a printer that is off or dead call UsePrinterPort again with another
        // port. That replaces this choice for the rest of the test.
        UsePrinterPort(FPrinter.Port());
        // No location picker between the keys and the tender, and the clerk stays signed on
        // after a sale unless a test says otherwise.
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        // Sam's name is what the journal and the sale notes show after a CLERK_CODE sign-on. Both
        // clerks get the No Sale right, so a trainee's No Sale reaches the training path and is
        // not refused.
        AddClerk(5, "Sam", "STANDARD", MayUseNoSale);
        AddClerk(7, "Tina", "TRAINEE", MayUseNoSale);
        // Burger 10.00 plus Chips 7.50 makes the 17.50 bill that most tests tender against.
        FBurgerId = AddProduct("BURGER", "Burger", 10.00);
        FChipsId = AddProduct("CHIPS", "Chips", 7.50);
        // Of the products added here, only the salad is marked discountable, so the Staff 10 %
        // tile has a line it can act on.
        FSaladId = AddProduct("SALAD", "Salad", 22.95,
                              [](TPosProduct &AProduct) { AProduct.AllowDiscount = true; });
        FCheeseId = AddModifier("ADDON", "CHEESE", "Cheese", 0.50);
        AddTiles({FunctionButton("CHEQUE"), FunctionButton("NEW_BILL"), FunctionButton("HOME"),
                  FunctionButton("KEY_1"), FunctionButton("KEY_5"), FunctionButton("KEY_CLEAR"),
                  FunctionButton("KEY_BACKSPACE"), FunctionButton("DISCOUNT:10.0", "Staff"),
                  ProductButton(FBurgerId), ProductButton(FChipsId), ProductButton(FSaladId),
                  ProductButton(FCheeseId, pakModifier, "Cheese")});
    }

    // The receipt printer is a network printer at the port, with the drawer on it.
    void UsePrinterPort(uint16_t APort) { UseNetworkReceiptPrinter(APort, true); }
    // The burger deducts stock and none is left, or it deducts nothing.
    void LimitBurgerStock(bool AOn)
    {
        // With AOn true, the burger deducts stock, may not go negative and has none left, so
        // settling any bill that holds a burger fails as out of stock. With false, deduction is
        // off again while the stock stays at zero, which lets later bills with a burger settle.
        FStore->Sql().ExecSQL(
            TDbKind::dbCatalog,
            "UPDATE products SET deduct_stock_when_sold=:p1, allow_negative_stock=0, "
            "current_stock=0 WHERE id=:p2;",
            {AOn, FBurgerId});
    }
    // Checks that the sign-on took, so a later failure is not blamed on a tender key when no clerk
    // was on.
    void SignOn(const std::string &ACode)
    {
        TTillScreenTest::SignOn(ACode);
        ASSERT_TRUE(Sale().Clerk().SignedOn());
    }
    void PressCash() { PressFunctionTile({"TENDER_CASH"}); }
    void PressCheque() { PressFunctionTile({"CHEQUE"}); }
    // One of the quick-cash tiles: 5, 10, 20 or 50.
    void PressQuickCash(int APounds)
    {
        const std::string Code = "QUICK_" + std::to_string(APounds);
        PressFunctionTile({Code.c_str()});
    }
    // The CANCEL TENDER key of the trade tools, as the clerk touches it.
    void PressCancelTender() { ClickWidget(FForm->findChild<QWidget *>("btnCancelTender")); }
    // A new bill with a burger and chips (17.50), rung up on their tiles.
    int32_t RingUpBill()
    {
        Press("NEW_BILL");
        PressTile("Burger");
        PressTile("Chips");
        // The line just rung up is the one selected.
        FChipsLineId = Sale().Register().SelectedLineId;
        return Sale().Bill().Id;
    }
    void Press(const std::string &ACode) { PressFunctionTile({ACode.c_str()}); }
    // The cancel-tender key reads the bill on show again; with no partial tender it leaves it
    // as it is.
    void ReadBillAgain() { PressCancelTender(); }
    // -1 is the fallback handed to the query helper, so it can be told apart from a true count of
    // zero.
    int32_t SalesCount()
    {
        return FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sales;", {}, -1);
    }
    std::string StoredStatus(int32_t ABillId)
    {
        return FStore->Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;", {ABillId},
                                         "<none>");
    }
    // Keeps the order in which the store returns the tenders. Tests compare against ordered
    // vectors such as {10.00, 7.50}, so cash before cheque matters.
    std::vector<Currency> StoredTenders(int32_t ABillId)
    {
        std::vector<Currency> Amounts;
        for (const TPosBillTender &Tender : FStore->Sales().LoadBillTenders(ABillId))
            Amounts.push_back(Tender.Amount);
        return Amounts;
    }
    // Screenshots are taken only when the environment variable is set and not empty, so a plain
    // run never writes files. The events are processed first so that pending repaints are in the
    // grab.
    void SaveGrab(const std::string &AName)
    {
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (!Folder || !*Folder)
            return;
        QApplication::processEvents();
        FForm->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
    }

    // WaitForJobs returns every job received so far, not just new ones. That is why later waits
    // ask for the running total and index past the earlier jobs.
    TTcpListener FPrinter;
    int32_t FBurgerId = 0;
    int32_t FChipsId = 0;
    int32_t FChipsLineId = 0;
    int32_t FSaladId = 0;
    int32_t FCheeseId = 0;
};

TEST_F(TTenderCompletionTest, CashSaleTakesAPartThenTheRestWithChange)
{
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    ASSERT_EQ(Sale().Bill().Summary.Total, Amount(17.50));

    // The queued entry answers the cash keypad that the cash key opens. Without it the prompt
    // would wait for input.
    QueueCashKeypad("10");
    PressCash();
    // 17.50 - 10.00 leaves 7.50 due. The bill stays OPEN and current, and the drawer still opens
    // for the cash taken.
    EXPECT_EQ(Bar(), "BALANCE DUE");
    EXPECT_EQ(BarValue(), Money(Amount(7.50), "GBP"));
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    std::vector<std::string> Jobs = FPrinter.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_EQ(Jobs[0], DRAWER_PULSE);

    // Another 10.00: 20.00 taken on 17.50.
    QueueCashKeypad("10");
    PressCash();
    EXPECT_EQ(Bar(), "CHANGE DUE");
    EXPECT_EQ(BarValue(), Money(Amount(2.50), "GBP"));
    EXPECT_EQ(Context(), "Change  " + Money(Amount(2.50), "GBP"));

    // Drawer for the part payment, drawer, receipt, then the kitchen ticket on the receipt
    // printer because no kitchen printer is active.
    Jobs = FPrinter.WaitForJobs(4);
    ASSERT_EQ(Jobs.size(), 4u);
    EXPECT_EQ(Jobs[1], DRAWER_PULSE);
    EXPECT_TRUE(Contains(Jobs[2], "TOTAL") && Contains(Jobs[2], "Change Due")) << Jobs[2];
    EXPECT_TRUE(Contains(Jobs[3], "KITCHEN ORDER")) << Jobs[3];

    const std::string Journal = this->Journal();
    const std::string Bill = "  |  BILL " + std::to_string(DisplayNo) + "  |  CLERK Sam\r\n";
    EXPECT_TRUE(Contains(Journal, Bill)) << Journal;
    // The two payments must sit on consecutive lines. PAID sums them to 20.00, and the block ends
    // with BILL FINALISED and the rule.
    for (const std::string &Line :
         {"1 | Burger | " + Money(Amount(10.00), "GBP"),
          "1 | Chips | " + Money(Amount(7.50), "GBP"),
          "PAYMENT | Cash | -" + Money(Amount(10.00), "GBP") + "\r\nPAYMENT | Cash | -" +
              Money(Amount(10.00), "GBP"),
          "PAID |  | " + Money(Amount(20.00), "GBP"),
          "CHANGE DUE |  | " + Money(Amount(2.50), "GBP"), "BILL FINALISED\r\n" + JOURNAL_RULE})
        EXPECT_TRUE(Contains(Journal, Line)) << Line;
    EXPECT_FALSE(Contains(Journal, "NOT SETTLED"));

    EXPECT_EQ(StoredStatus(BillId), "PAID");
    // The sale total is the bill total of 17.50, not the 20.00 tendered.
    EXPECT_EQ(SalesCount(), 1);
    EXPECT_EQ(FStore->Sql().QueryCurrency(SALES, "SELECT total FROM sales;", {}, Currency()),
              Amount(17.50));
    EXPECT_EQ(FStore->Sql().QueryString(SALES, "SELECT notes FROM sales;", {}, ""),
              "Paid bill #" + std::to_string(DisplayNo) + " by Sam (cash)");
    EXPECT_EQ(FStore->Sql().QueryString(SALES, "SELECT payment_method FROM bills WHERE id=:p1;",
                                        {BillId}, ""),
              "CASH");

    // The register keeps the sold bill; the till has no current bill and the clerk stays.
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_TRUE(Sale().Clerk().SignedOn());
    EXPECT_EQ(FForm->findChild<QLabel *>("lblRegister")->text().toStdString(),
              "Bill " + std::to_string(DisplayNo) + " complete");
    SaveGrab("tender-completed.png");
}

// The quick-cash tile and the cash tile must give the same bar and context as the keypad path
// above. The second press passes two codes to the tile lookup.
TEST_F(TTenderCompletionTest, TheTillsOwnTilesRunTheSameRoad)
{
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    PressFunctionTile({"QUICK_10"});
    EXPECT_EQ(Bar(), "BALANCE DUE");
    EXPECT_EQ(BarValue(), Money(Amount(7.50), "GBP"));
    EXPECT_EQ(Context(), "Remaining  " + Money(Amount(7.50), "GBP"));
    QueueCashKeypad("10");
    PressFunctionTile({"CASH_OFF", "TENDER_CASH"});
    EXPECT_EQ(Bar(), "CHANGE DUE");
    EXPECT_EQ(BarValue(), Money(Amount(2.50), "GBP"));
    // The dispatch refreshes the context after the key; the held bill keeps its change.
    EXPECT_EQ(Context(), "Change  " + Money(Amount(2.50), "GBP"));
    // 10.00 plus 10.00 on 17.50 settles the bill, so it is stored as PAID.
    EXPECT_EQ(StoredStatus(BillId), "PAID");
}

// A cheque with no keyed amount takes the balance. A keyed amount may use a comma or surrounding
// spaces. Text, zero and negative amounts record nothing. Only the empty entry and 20 complete a
// bill.
TEST_F(TTenderCompletionTest, ChequeKeyTakesTheEntryOrTheBalanceAndNeverOpensTheDrawer)
{
    SignOn(CLERK_CODE);
    const struct {
        const char *Entry;
        const char *Title;
        double Tendered; // 0: nothing recorded
        bool Completes;
    } Cases[] = {
        {"12,50", "BALANCE DUE", 12.50, false},     {" 12.50 ", "BALANCE DUE", 12.50, false},
        {"abc", "INVALID CHEQUE AMOUNT", 0, false}, {"0", "ENTER A CHEQUE AMOUNT", 0, false},
        {"-5", "ENTER A CHEQUE AMOUNT", 0, false},  {"", "BILL FINALISED", 17.50, true},
        {"20", "CHANGE DUE", 20.00, true},
    };
    // Unfinished cases leave their bill OPEN. RingUpBill starts a new one for the next case, so no
    // case inherits an earlier tender.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Entry);
        const int32_t BillId = RingUpBill();
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn(Case.Entry);
        PressCheque();
        EXPECT_EQ(Bar(), Case.Title);
        const std::vector<Currency> Tenders = StoredTenders(BillId);
        if (Case.Tendered > 0) {
            ASSERT_EQ(Tenders.size(), 1u);
            EXPECT_EQ(Tenders[0], Amount(Case.Tendered));
            // A recorded cheque clears the keypad, so the amount cannot be tendered twice by
            // accident.
            EXPECT_EQ(Sale().Keypad().Text(), "");
        } else {
            EXPECT_TRUE(Tenders.empty());
        }
        EXPECT_EQ(StoredStatus(BillId), Case.Completes ? "PAID" : "OPEN");
    }
    // The first PAID bill by id is the empty-entry case, the first case that completes.
    EXPECT_EQ(FStore->Sql().QueryString(SALES,
                                        "SELECT payment_method FROM bills WHERE status='PAID' "
                                        "ORDER BY id LIMIT 1;",
                                        {}, ""),
              "CHEQUE");
    EXPECT_TRUE(Contains(
        FStore->Sql().QueryString(SALES, "SELECT notes FROM sales LIMIT 1;", {}, ""), "(cheque)"));
    // Two completions: a receipt and a kitchen ticket each, and no drawer pulse.
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(4);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 4u);
    EXPECT_EQ(CountOf(Jobs, DRAWER_PULSE), 0u);
}

TEST_F(TTenderCompletionTest, CashThenChequeOpensTheDrawerOnlyForTheCash)
{
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    PressQuickCash(10);
    EXPECT_EQ(BarValue(), Money(Amount(7.50), "GBP"));
    PressCheque();
    EXPECT_EQ(Bar(), "BILL FINALISED");
    EXPECT_EQ(BarValue(), "");
    EXPECT_EQ(Context(), "");
    EXPECT_EQ(StoredTenders(BillId), (std::vector<Currency>{Amount(10.00), Amount(7.50)}));
    EXPECT_TRUE(Contains(Journal(), "PAYMENT | CHEQUE | -" + Money(Amount(7.50), "GBP")));
    // Three jobs: the pulse for the cash part, then the receipt and the kitchen ticket. The cheque
    // adds no pulse.
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(3);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 3u);
    EXPECT_EQ(CountOf(Jobs, DRAWER_PULSE), 1u);
}

// The first two cases run before any bill is opened. The message tells which key was pressed when
// there is no bill, and is the same for both keys on an empty bill. The case order matters for
// that reason.
TEST_F(TTenderCompletionTest, TheTenderKeysRefuseWithoutABillOrItems)
{
    SignOn(CLERK_CODE);
    const struct {
        bool Cheque;
        bool WithBill;
        const char *Box;
        const char *Title;
    } Cases[] = {
        {false, false, "Open or create a bill before cashing off.", "OPEN A BILL FIRST"},
        {true, false, "Open or create a bill before taking cheque payment.", "OPEN A BILL FIRST"},
        {false, true, "This bill has no items.", "THIS BILL HAS NO ITEMS"},
        {true, true, "This bill has no items.", "THIS BILL HAS NO ITEMS"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Box);
        if (Case.WithBill)
            Press("NEW_BILL");
        QString Box;
        FDriver.QueueMessageBox(&Box);
        if (Case.Cheque)
            PressCheque();
        else
            PressCash();
        EXPECT_EQ(Box.toStdString(), Case.Box);
        EXPECT_EQ(Bar(), Case.Title);
    }
    // None of the refusals may leave a tender row behind.
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_tenders;", {}, -1), 0);
}

// A trainee's cash, quick-cash and cheque tenders each clear the bill off the screen. Nothing is
// stored, journalled or printed, and the drawer stays shut.
TEST_F(TTenderCompletionTest, ATraineeSaleIsDiscardedAndNothingIsRecorded)
{
    SignOn(TRAINEE_CODE);
    const struct {
        const char *Key;
        const char *Title;
    } Cases[] = {
        {"cash", "TRAINING CASH"}, {"quick", "TRAINING CASH"}, {"cheque", "TRAINING CHEQUE"}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Key);
        const int32_t BillId = RingUpBill();
        if (std::string(Case.Key) == "cash") {
            QueueCashKeypad("20");
            PressCash();
        } else if (std::string(Case.Key) == "quick") {
            PressQuickCash(20);
        } else {
            PressCheque();
        }
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), "NOT RECORDED");
        EXPECT_EQ(StoredStatus(BillId), "<none>");
        EXPECT_EQ(Sale().Bill().Id, 0);
        EXPECT_EQ(FForm->findChild<QLabel *>("lblDisplayTotal")->text().toStdString(),
                  "Total  " + Money(Currency(), "GBP"));
    }
    SaveGrab("tender-training.png");
    EXPECT_EQ(SalesCount(), 0);
    EXPECT_FALSE(Contains(Journal(), "BILL "));
    // Zero connections: the training path does not even pulse the drawer.
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 0u);
}

// Each case takes 10.00 cash, then sets up a failure before the completing key. The refused
// settlement must keep the bill current and OPEN (or as stored), keep only the 10.00 tender and
// add a correction after the journal block.
TEST_F(TTenderCompletionTest, ARefusedSettlementKeepsTheBillAndItsEarlierTenders)
{
    const std::string NotSettled =
        "The bill could not be settled because it is no longer open or has no items.";
    const struct {
        const char *Name;
        // Runs after 10.00 cash was taken; leaves the bill so that the last key completes it.
        std::function<void(int32_t)> Prepare;
        bool ZeroCheque; // completes with the cheque key on nothing left, else with 20.00 cash
        const char *Title;
        std::string Message;
        const char *Status;
    } Cases[] = {
        {"stock", [this](int32_t) { LimitBurgerStock(true); }, false, "OUT OF STOCK",
         "Out of stock: Burger", "OPEN"},
        // The cheque tender of nothing adds no row: the cash tender before it must stay.
        {"stock after a zero cheque",
         [this](int32_t ABillId) {
             // Voiding the chips leaves the 10.00 burger, which the 10.00 cash already covers. The
             // balance is zero, so the cheque key's completion records no cheque row.
             LimitBurgerStock(true);
             TapRow(FChipsLineId, 0);
             Press("ERROR_CORR");
             ASSERT_EQ(FStore->Sales().LoadBillLines(ABillId).size(), 1u);
         },
         true, "OUT OF STOCK", "Out of stock: Burger", "OPEN"},
        // Stored at a table on another screen: the store settles nothing and says nothing.
        {"stored elsewhere",
         [this](int32_t ABillId) {
             // Marking the bill STORED behind the screen's back makes the store refuse it with the
             // general message, which is neither a stock error nor an open-bill error.
             FStore->Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;",
                                   {ABillId});
         },
         false, "BILL NOT SETTLED", NotSettled, "STORED"},
    };
    SignOn(CLERK_CODE);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = RingUpBill();
        const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
        PressQuickCash(10);
        Case.Prepare(BillId);

        QString Box;
        if (Case.ZeroCheque) {
            FDriver.QueueMessageBox(&Box);
            PressCheque();
        } else {
            // The second callback queues the message box after the cash keypad is answered. The
            // error box only appears once the 20.00 has been keyed.
            QueueCashKeypad("20", [&] { FDriver.QueueMessageBox(&Box); });
            PressCash();
        }
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), Case.Message);
        EXPECT_EQ(Box.toStdString(), Case.Message);
        EXPECT_EQ(StoredStatus(BillId), Case.Status);
        // Only the earlier 10.00 remains. The completing tender, cash 20.00 or cheque, is not kept
        // when the settlement is refused.
        EXPECT_EQ(StoredTenders(BillId), std::vector<Currency>{Amount(10.00)});
        EXPECT_EQ(Sale().Bill().Id, BillId);
        EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));
        // Held is set only after a completed sale, so a refused one leaves the bill workable on
        // the register.
        EXPECT_FALSE(Sale().Register().Held);
        SaveGrab(std::string("tender-refused-") + Case.Name + ".png");
        // The block written before the settlement stays, followed by its correction.
        const std::string Journal = this->Journal();
        // The finalised block is journalled before the store settles. The refusal therefore
        // appears as a BILL NOT SETTLED line naming the bill and the message, found after the last
        // such block.
        const size_t Block = Journal.rfind("BILL FINALISED\r\n");
        const std::string Correction = "  |  JOURNAL  |  BILL NOT SETTLED | Bill " +
                                       std::to_string(DisplayNo) + " | " + Case.Message +
                                       "  |  CLERK Sam\r\n";
        ASSERT_NE(Block, std::string::npos);
        EXPECT_NE(Journal.find(Correction, Block), std::string::npos) << Journal;
        // Stock checking goes off again so that the next case's bill fails only for its own
        // reason. The stored-elsewhere case needs this to get its own message.
        LimitBurgerStock(false);
    }

    // A booking arrival still pending is refused before the cash prompt: the bill and its
    // earlier tender stay, and nothing is journalled as finalised.
    const int32_t BillId = RingUpBill();
    PressQuickCash(10);
    // The table is created only if the store lacks it. A PENDING arrival for the bill then blocks
    // the cash key before the keypad opens, which is why no keypad entry is queued.
    FStore->Sql().ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS booking_arrivals ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "bill_id INTEGER NOT NULL, state TEXT NOT NULL);");
    FStore->Sql().ExecSQL(
        SALES, "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,'PENDING');", {BillId});
    const size_t Finalised = Journal().rfind("BILL FINALISED\r\n");
    QString Box;
    FDriver.QueueMessageBox(&Box);
    PressCash();
    EXPECT_EQ(Box.toStdString(),
              "Retry this pending arrival from Bookings before settling its bill.");
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
    EXPECT_EQ(StoredTenders(BillId), std::vector<Currency>{Amount(10.00)});
    // The last finalised block is at the same place, so the refused attempt journalled no block.
    // No sale exists because every attempt in this test was refused.
    EXPECT_EQ(Journal().rfind("BILL FINALISED\r\n"), Finalised);
    EXPECT_EQ(SalesCount(), 0);
}

// With the printer port closed, the drawer and receipt fail but the bill is still settled and
// stored. Since clerks sign off after each order here, every case signs on again.
TEST_F(TTenderCompletionTest, APrinterThatIsOffLeavesTheSaleStanding)
{
    UsePrinterPort(ClosedLocalPort());
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.ClerkSignOffAfterOrder = true; });
    const struct {
        const char *Cash;
        const char *Title;
        std::string Value;
    } Cases[] = {
        {"17.50", "BILL FINALISED", "RECEIPT NOT PRINTED"},
        {"20", "CHANGE DUE", Money(Amount(2.50), "GBP") + " RECEIPT NOT PRINTED"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        SignOn(CLERK_CODE);
        const int32_t BillId = RingUpBill();
        QString Box;
        PayCash(Case.Cash, [&] { FDriver.QueueMessageBox(&Box); });
        // One message box is queued, and it reports the drawer failure. The receipt failure shows
        // only on the bar.
        EXPECT_TRUE(Box.startsWith("The cash drawer could not be opened.\nCannot print to "))
            << Box.toStdString();
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), Case.Value);
        EXPECT_EQ(StoredStatus(BillId), "PAID");
        EXPECT_FALSE(Sale().Clerk().SignedOn());
    }
    EXPECT_EQ(SalesCount(), 2);
}

// The screen is reopened with printer connections that give up after 300 ms, and the receipt
// printer points at a port that never answers. The drawer then waits out the timeout once.
TEST_F(TTenderCompletionTest, ADeadNetworkPrinterIsWaitedForOncePerCompletion)
{
    // The screen again, on connections that give up after 300 ms.
    CloseScreen();
    FPrinters = SandboxPrinters({300, 300, 300});
    OpenScreen();
    TUnansweredPort Dead;
    UsePrinterPort(Dead.Port());
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();

    // The drawer waits out the time-out. While its warning is up the printer comes back, yet
    // the receipt and the kitchen ticket of the same completion do not knock again.
    QString Box;
    PayCash("17.50", [&] {
        FDriver.Queue([&Box, &Dead](QWidget *AModal) {
            Box = static_cast<QMessageBox *>(AModal)->text();
            // The port starts answering while the warning is up. A receipt or ticket that tried
            // again now would show up as a connection.
            Dead.Answer();
            ClickCaption(AModal, "OK");
        });
    });
    EXPECT_EQ(Box.toStdString(), "The cash drawer could not be opened.\nCannot print to " +
                                     Dead.Location() + ": The connection timed out after 300 ms.");
    // Zero connections after the port answers show that this completion's receipt and kitchen
    // ticket did not try the printer again.
    EXPECT_EQ(Dead.TakeConnections(), 0u);
    EXPECT_EQ(Bar(), "BILL FINALISED");
    EXPECT_EQ(BarValue(), "RECEIPT NOT PRINTED");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    EXPECT_EQ(SalesCount(), 1);
}

// The store already holds cash of 17.50 less a fraction of a penny. The cash key, with no keypad
// entry queued, settles the leftover fraction. When nothing is left, it refuses and the bill stays
// OPEN.
TEST_F(TTenderCompletionTest, TheCashKeyCompletesAFractionOfAPennyButNotNothing)
{
    SignOn(CLERK_CODE);
    const struct {
        double Left;
        const char *Title;
        const char *Status;
    } Cases[] = {{0.0030, "BILL FINALISED", "PAID"},
                 {0.0040, "BILL FINALISED", "PAID"},
                 {0.0, "NOTHING TO PAY", "OPEN"}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Left);
        const int32_t BillId = RingUpBill();
        // For example, Left 0.0030 stores 17.4970 cash, so the bill's balance due is 0.0030 once
        // reread.
        FStore->Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(17.50 - Case.Left));
        // The tender was added directly in the store, so the screen must reread the bill before
        // its balance reflects it.
        ReadBillAgain();
        ASSERT_EQ(Sale().Bill().Summary.BalanceDue, Amount(Case.Left));
        QString Box = "<none>";
        if (Case.Left == 0.0)
            FDriver.QueueMessageBox(&Box);
        PressCash();
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(StoredStatus(BillId), Case.Status);
        EXPECT_EQ(Box.toStdString(), Case.Left == 0.0 ? "Nothing to pay." : "<none>");
        if (Case.Left > 0.0) {
            // The completing tender is exactly the fraction left: 17.4970 + 0.0030 sums to 17.50,
            // with no rounding to a whole penny.
            EXPECT_EQ(FStore->Sql().QueryCurrency(SALES,
                                                  "SELECT SUM(amount) FROM bill_tenders "
                                                  "WHERE bill_id=:p1;",
                                                  {BillId}, Currency()),
                      Amount(17.50));
        }
    }
}

// A directory placed where the journal file belongs makes the journal write fail. The tender is
// then refused before anything is stored, and the same key succeeds once the path is clear.
TEST_F(TTenderCompletionTest, AJournalThatCannotBeWrittenLeavesTheBillToTryAgain)
{
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    // A folder where the day's journal file belongs.
    FClock.Now.Day = 6;
    const std::string DayFile = FDir.Path() + "sales/2024-03-06.txt";
    std::filesystem::create_directories(DayFile);
    QString Box;
    FDriver.QueueMessageBox(&Box);
    PressQuickCash(20);
    EXPECT_EQ(Bar(), "JOURNAL NOT WRITTEN");
    EXPECT_TRUE(Box.startsWith("The sales journal could not be written, so the bill was not "
                               "settled: "))
        << Box.toStdString();
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
    // Not even the 20.00 tender is stored, so retrying does not leave a duplicate tender.
    EXPECT_TRUE(StoredTenders(BillId).empty());
    EXPECT_EQ(SalesCount(), 0);

    std::filesystem::remove(DayFile);
    PressQuickCash(20);
    EXPECT_EQ(Bar(), "CHANGE DUE");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    // The retry stores one 20.00 tender, not two.
    EXPECT_EQ(StoredTenders(BillId), std::vector<Currency>{Amount(20.00)});
}

// A directory where the settling note belongs is reported on standard error when the screen
// reopens, but the till still starts. Each settlement is then refused, naming the note, until the
// directory goes.
TEST_F(TTenderCompletionTest, ASettlingNoteThatCannotBeWrittenIsNamedAndTheTillStartsOnIt)
{
    // A folder where the note vouching for a settlement belongs.
    const std::string Note = FStore->DataDir() + ".zelko-epos.settling";
    std::filesystem::create_directories(Note);
    {
        // The capture is scoped to the reopen, so only start-up errors are searched.
        TStandardErrorCapture Errors;
        CloseScreen();
        OpenScreen();
        EXPECT_NE(
            Errors.Text().find("The settling note " + Note + " could not be read: Is a directory."),
            std::string::npos)
            << Errors.Text();
    }
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    QString Box;
    FDriver.QueueMessageBox(&Box);
    PressQuickCash(20);
    EXPECT_EQ(Bar(), "BILL NOT SETTLED");
    EXPECT_EQ(Box.toStdString(), "The bill was not settled: The settling note " + Note +
                                     " could not be written: Is a directory.");
    EXPECT_EQ(StoredStatus(BillId), "OPEN");
    EXPECT_TRUE(StoredTenders(BillId).empty());
    EXPECT_EQ(SalesCount(), 0);
    // A refused note write happens before any journal block is written.
    EXPECT_EQ(Journal().find("BILL FINALISED"), std::string::npos);

    // Cleared, the till sells.
    std::filesystem::remove(Note);
    PressQuickCash(20);
    EXPECT_EQ(Bar(), "CHANGE DUE");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
}

// A card-reader sale stored without its block, as a stop leaves it, and a start the journal
// refuses: the person at the till is told, and once the journal takes lines again, the kept
// block goes in once, before the next sale's own.
TEST_F(TTenderCompletionTest, ALateBlockTheStartCouldNotWriteGoesInBeforeTheNextSale)
{
    // A card bill is finalised in the store with no journal block. A settling note names it as
    // still underway, and a directory blocks the day's journal at start.
    SignOn(CLERK_CODE);
    const int32_t Kept = RingUpBill();
    FStore->Sales().AddBillTender(Kept, "TENDER_SUMUP_CARD", "SUMUP CARD", Amount(17.50));
    FStore->FinalizeBillAsCash(Kept, 5, "Sam", "CARD", "Paid bill #1 by Sam (SumUp Cloud X)");
    WriteFileText(FStore->DataDir() + ".zelko-epos.settling",
                  std::to_string(Kept) + " AFTER\n2024-03-05 0\n");
    // A folder where the day's journal file belongs, in place of the sign-on's lines.
    const std::string DayFile = FDir.Path() + "sales/2024-03-05.txt";
    // The file the sign-on wrote is removed first, so the directory can be created at the same
    // path.
    std::filesystem::remove(DayFile);
    std::filesystem::create_directories(DayFile);
    CloseScreen();
    OpenScreen();
    // The journal is read off the screen's thread; the notice follows on the event loop.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Services().Notices().Box() != nullptr; },
                                   "the journal's notice"));
    QMessageBox *Notice = Services().Notices().Box();
    EXPECT_TRUE(Notice->isVisible());
    EXPECT_EQ(Notice->windowTitle().toStdString(), "Sales journal not written");
    EXPECT_TRUE(Notice->text().startsWith("The sales journal could not take the lines bill 1 "
                                          "owes it from before the till stopped: The sales "
                                          "journal " +
                                          QString::fromStdString(DayFile)))
        << Notice->text().toStdString();
    // The failed start keeps the note, so the kept bill is still recorded as underway.
    EXPECT_EQ(SettlementUnderway(FStore->DataDir()), Kept);
    Notice->close();

    std::filesystem::remove(DayFile);
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    PressQuickCash(20);
    EXPECT_EQ(Bar(), "CHANGE DUE");
    EXPECT_EQ(StoredStatus(BillId), "PAID");
    const std::string Text = Journal();
    const std::string LateBlock = "BILL FINALISED | SUMUP VERIFIED\r\n";
    const std::string LateLine = "  |  JOURNAL  |  BILL JOURNALLED AT START | Bill 1 |";
    // The late block must appear exactly once, with one start line. It must come before the new
    // sale's plain BILL FINALISED, and the note is cleared afterwards.
    const size_t Late = Text.find(LateBlock);
    ASSERT_NE(Late, std::string::npos) << Text;
    EXPECT_EQ(Text.find(LateBlock, Late + 1), std::string::npos) << Text;
    ASSERT_NE(Text.find(LateLine), std::string::npos) << Text;
    EXPECT_EQ(Text.find(LateLine), Text.rfind(LateLine)) << Text;
    EXPECT_LT(Late, Text.find("BILL FINALISED\r\n")) << Text;
    EXPECT_EQ(SettlementUnderway(FStore->DataDir()), 0);
}

// A received online-order row marks the bill. Its completion prints the drawer pulse and the
// receipt but no kitchen ticket, hence exactly two connections.
TEST_F(TTenderCompletionTest, AnOnlineOrderBillPrintsNoKitchenTicket)
{
    SignOn(CLERK_CODE);
    const int32_t BillId = RingUpBill();
    FStore->Sql().ExecSQL(SALES,
                          "INSERT INTO online_order_receipts (order_key, local_bill_id, status) "
                          "VALUES ('ORDER-1',:p1,'RECEIVED');",
                          {BillId});
    PressQuickCash(20);
    EXPECT_EQ(Bar(), "CHANGE DUE");
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(2);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 2u);
    ASSERT_EQ(Jobs.size(), 2u);
    EXPECT_EQ(Jobs[0], DRAWER_PULSE);
    EXPECT_FALSE(Contains(Jobs[1], "KITCHEN ORDER"));
}

TEST_F(TTenderCompletionTest, NoSaleFollowsTheClerksRight)
{
    // Nell is added without the No Sale hook, so she is the clerk who gets refused.
    AddClerk(6, "Nell", "STANDARD");
    const struct {
        const char *Code;
        const char *Title;
        const char *Value;
        const char *Box;
    } Cases[] = {
        {"6", "NO SALE NOT ALLOWED", "", "This clerk is not allowed to use No Sale."},
        {TRAINEE_CODE, "TRAINING NO SALE", "DRAWER NOT OPENED", nullptr},
        {CLERK_CODE, "NO SALE", "", nullptr},
    };
    // The case order is refusal, training, then the real No Sale. Only the last may pulse the
    // drawer or journal a No Sale line.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        SignOn(Case.Code);
        QString Box;
        if (Case.Box)
            FDriver.QueueMessageBox(&Box);
        Press("NO_SALE");
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), Case.Value);
        if (Case.Box) {
            EXPECT_EQ(Box.toStdString(), Case.Box);
        }
    }
    EXPECT_TRUE(
        Contains(Journal(), "2024-03-05 10:00:00  |  JOURNAL  |  NO SALE  |  CLERK Sam\r\n"));
    EXPECT_EQ(Journal().find("NO SALE  |  CLERK Nell"), std::string::npos);
    // A single connection carrying only the pulse: the refusal and the training case print
    // nothing.
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(1);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 1u);
    EXPECT_EQ(Jobs, std::vector<std::string>{DRAWER_PULSE});
}

// Cancelling needs a recorded tender and no special mode. Each time, a confirmation names the
// amount. No keeps the tender and the keyed entry, while Yes removes the tender, clears the entry,
// writes one audit row and journals the cancellation.
TEST_F(TTenderCompletionTest, CancellingAPartialTenderAsksThenStartsPaymentAgain)
{
    SignOn(CLERK_CODE);
    Press("NEW_BILL");
    // On a new bill with no tender there is nothing to cancel.
    PressCancelTender();
    EXPECT_EQ(Bar(), "NO PARTIAL TENDER TO CANCEL");

    const int32_t BillId = RingUpBill();
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    PressQuickCash(10);
    // Refund mode is turned on only to show the refusal, then turned off again before the real
    // attempts.
    Sale().Entry().SetRefundMode(true);
    PressCancelTender();
    EXPECT_EQ(Bar(), "FINISH OR CANCEL THE CURRENT MODE FIRST");
    Sale().Entry().SetRefundMode(false);

    for (const bool Yes : {false, true}) {
        SCOPED_TRACE(Yes);
        QString Title;
        QString Text;
        // The queued handler records the box and answers No on the first pass and Yes on the
        // second.
        FDriver.Queue([&](QWidget *AModal) {
            auto *Box = qobject_cast<QMessageBox *>(AModal);
            ASSERT_NE(Box, nullptr);
            Title = Box->windowTitle();
            Text = Box->text();
            Box->button(Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        Sale().Entry().ClearEntry();
        // A "5" keyed before cancelling shows whether the entry survives each answer.
        Sale().Entry().KeyIn("5");
        PressCancelTender();
        EXPECT_EQ(Title, "Cancel partial tender?");
        EXPECT_EQ(Text.toStdString(),
                  "Cancel the recorded cash/cheque tender of " + Money(Amount(10.00), "GBP") +
                      " and start payment again? Return any cash or cheque already received. "
                      "The bill items will stay in place.");
        EXPECT_EQ(StoredTenders(BillId).size(), Yes ? 0u : 1u);
        EXPECT_EQ(Sale().Keypad().Text(), Yes ? "" : "5");
    }
    EXPECT_EQ(Bar(), "TENDER CANCELLED");
    EXPECT_EQ(BarValue(), "PAYMENT CAN START AGAIN");
    // With the 10.00 tender gone, the full 17.50 is due again.
    EXPECT_EQ(Sale().Bill().Summary.BalanceDue, Amount(17.50));
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM tender_cancellation_audit;",
                                         {}, -1),
              1);
    EXPECT_TRUE(Contains(Journal(), "PARTIAL TENDER CANCELLED | Bill " + std::to_string(DisplayNo) +
                                        " | " + Money(Amount(10.00), "GBP") + "  |  CLERK Sam"));
}

// A 22.95 salad with 10 % staff off, paid with two sums. The screen, the receipt and the journal
// must show pennies that add up, while the store keeps the unrounded figures.
TEST_F(TTenderCompletionTest, TheDiscountedBillAddsUpOnScreenOnPaperAndInTheJournal)
{
    SignOn(CLERK_CODE);
    struct TCase {
        double Tendered;
        double Change;
        // As tapped on the cash keypad.
        const char *Keys;
    };
    // Change is the shown 20.66 taken from the tender: 70.50 - 20.66 = 49.84 and 50.00 - 20.66 =
    // 29.34.
    const TCase Cases[] = {{70.50, 49.84, "70.50"}, {50.00, 29.34, "50"}};
    // WaitForJobs is cumulative, so this counts the jobs of earlier cases to find this case's
    // three.
    size_t JobsSoFar = 0;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Tendered);
        Press("NEW_BILL");
        PressTile("Salad");
        const int32_t BillId = Sale().Bill().Id;
        // The staff discount of 10 % on the salad just rung up.
        Press("DISCOUNT:10.0");
        ASSERT_EQ(Bar(), "ITEM DISCOUNT");

        // 22.95 less 10 % is 20.655 in the store; the customer reads whole pence that add up.
        EXPECT_EQ(FForm->findChild<QLabel *>("lblDisplayTotal")->text().toStdString(),
                  "Total  " + Money(Amount(20.66), "GBP"));
        EXPECT_EQ(FForm->findChild<QLabel *>("lblSubTotal")->text().toStdString(),
                  "Subtotal  " + Money(Amount(17.22), "GBP"));
        EXPECT_EQ(FForm->findChild<QLabel *>("lblTax")->text().toStdString(),
                  "VAT  " + Money(Amount(3.44), "GBP"));
        ASSERT_EQ(Sale().Register().Rows.size(), 2u);
        EXPECT_EQ(Sale().Register().Rows[0].Col2, Money(Amount(20.66), "GBP"));
        EXPECT_EQ(Sale().Register().Rows[1].Col2, "-" + Money(Amount(2.29), "GBP"));
        SaveGrab("discounted-bill.png");

        PayCash(Case.Keys);
        EXPECT_EQ(Bar(), "CHANGE DUE");
        EXPECT_EQ(BarValue(), Money(Amount(Case.Change), "GBP"));
        EXPECT_EQ(Context(), "Change  " + Money(Amount(Case.Change), "GBP"));
        // The discount row keeps its 2.29 after the sale, while the register holds the bill.
        EXPECT_EQ(Sale().Register().Rows[1].Col2, "-" + Money(Amount(2.29), "GBP"));
        SaveGrab("discounted-bill-sold.png");

        // Drawer, receipt, kitchen ticket.
        const std::vector<std::string> Jobs = FPrinter.WaitForJobs(JobsSoFar + 3);
        ASSERT_EQ(Jobs.size(), JobsSoFar + 3);
        // The receipt is the middle job of the three: pulse, receipt, ticket.
        const std::string &Receipt = Jobs[JobsSoFar + 1];
        JobsSoFar = Jobs.size();
        char Paid[16];
        // "%.2f" writes 50 as "50.00", and the padding is worked out from its length. For example,
        // with "70.50" the cash line gets 37 spaces, giving 4 + 37 + 2 + 5 = 48 characters before
        // CRLF.
        std::snprintf(Paid, sizeof Paid, "%.2f", Case.Tendered);
        char Change[16];
        std::snprintf(Change, sizeof Change, "%.2f", Case.Change);
        for (const std::string &Line :
             {"1 x Salad" + std::string(33, ' ') +
                  "\x9C"
                  "22.95\r\n",
              " - Staff" + std::string(32, ' ') +
                  "-\x9C"
                  "2.29\r\n",
              "Subtotal" + std::string(34, ' ') +
                  "\x9C"
                  "17.22\r\n",
              "Tax" + std::string(40, ' ') +
                  "\x9C"
                  "3.44\r\n",
              "TOTAL" + std::string(37, ' ') +
                  "\x9C"
                  "20.66\r\n",
              "Cash" + std::string(42 - std::strlen(Paid), ' ') + "-\x9C" + Paid + "\r\n",
              "Change Due" + std::string(37 - std::strlen(Change), ' ') + "\x9C" + Change + "\r\n"})
            EXPECT_TRUE(Contains(Receipt, Line)) << Line << Receipt;

        const std::string Journal = this->Journal();
        // The block runs from the last bill header to the end. This keeps the first case's lines
        // from satisfying the second case's checks.
        const std::string Block = Journal.substr(Journal.rfind("|  BILL "));
        for (const std::string &Line : {"1 | Salad | " + Money(Amount(22.95), "GBP"),
                                        "ITEM DISCOUNT | Staff | -" + Money(Amount(2.29), "GBP"),
                                        "SUBTOTAL |  | " + Money(Amount(17.22), "GBP"),
                                        "TAX |  | " + Money(Amount(3.44), "GBP"),
                                        "BILL TOTAL |  | " + Money(Amount(20.66), "GBP"),
                                        "PAID |  | " + Money(Amount(Case.Tendered), "GBP"),
                                        "CHANGE DUE |  | " + Money(Amount(Case.Change), "GBP")})
            EXPECT_TRUE(Contains(Block, Line + "\r\n")) << Line;

        // What is stored keeps its four decimals.
        TPosBillSummary Stored;
        ASSERT_TRUE(FStore->Sales().LoadBillSummary(BillId, Stored));
        EXPECT_EQ(Stored.Status, "PAID");
        // 20.655 is 22.95 less 2.295, and 3.4425 is one sixth of it. Both are stored to four
        // decimals and are rounded only for display.
        EXPECT_EQ(Stored.Total, Amount(20.655));
        EXPECT_EQ(Stored.Tax, Amount(3.4425));
        EXPECT_EQ(Stored.Subtotal, Amount(17.2125));
        // The sale row is found through the bill's number, stored as the order number, and keeps
        // the unrounded total.
        EXPECT_EQ(FStore->Sql().QueryCurrency(SALES, "SELECT total FROM sales WHERE order_no=:p1;",
                                              {Stored.BillNo}, Currency()),
                  Amount(20.655));
    }
}

// A bill already PAID, either just sold and held on the register or settled in the store behind
// the screen, must refuse add-ons, discounts, error correction and backspace. Its lines and totals
// stay as rung up.
TEST_F(TTenderCompletionTest, ASoldBillHeldOnTheRegisterTakesNoChange)
{
    SignOn(CLERK_CODE);
    struct TCase {
        const char *Name;
        // Function codes, or the add-on's caption.
        std::vector<std::string> Presses;
        const char *Title;
    };
    const TCase Cases[] = {
        {"add-on", {"Cheese"}, "SELECT AN ITEM"},
        {"line discount", {"DISCOUNT:10"}, "OPEN A BILL FIRST"},
        {"bill discount", {"SUBTOTAL", "DISCOUNT:10"}, "OPEN A BILL FIRST"},
        {"error correction", {"ERROR_CORR"}, "OPEN A BILL FIRST"},
        {"backspace", {"KEY_BACKSPACE"}, "OPEN A BILL FIRST"},
    };
    // Each case taps the line first, then presses its keys. Afterwards every line must have the
    // same quantity and total, no modifiers and no discount, and the bill stays PAID at 17.50.
    const auto TryEach = [&](int32_t ABillId, int32_t ALineId) {
        const TPosBillLineArray Before = FStore->Sales().LoadBillLines(ABillId);
        for (const TCase &Case : Cases) {
            SCOPED_TRACE(Case.Name);
            TapRow(ALineId, 0);
            for (const std::string &Key : Case.Presses) {
                // The add-on is a product tile found by caption. The other entries are function
                // codes.
                if (Key == "Cheese")
                    PressTile(Key);
                else
                    Press(Key);
            }
            EXPECT_EQ(Bar(), Case.Title);
        }
        const TPosBillLineArray After = FStore->Sales().LoadBillLines(ABillId);
        ASSERT_EQ(After.size(), Before.size());
        for (size_t Index = 0; Index < After.size(); ++Index) {
            EXPECT_DOUBLE_EQ(After[Index].Qty, Before[Index].Qty);
            EXPECT_TRUE(After[Index].Modifiers.empty());
            EXPECT_EQ(After[Index].DiscountAmount, Currency());
            EXPECT_EQ(After[Index].LineTotal, Before[Index].LineTotal);
        }
        TPosBillSummary Bill;
        ASSERT_TRUE(FStore->Sales().LoadBillSummary(ABillId, Bill));
        EXPECT_EQ(Bill.Status, "PAID");
        EXPECT_EQ(Bill.Total, Amount(17.50));
        EXPECT_EQ(Bill.DiscountAmount, Currency());
    };

    // After the sale the register still shows the bill; a tap there selects nothing.
    const int32_t SoldBill = RingUpBill();
    const int32_t SoldLine = FStore->Sales().LoadBillLines(SoldBill)[0].Id;
    PressQuickCash(20);
    ASSERT_EQ(StoredStatus(SoldBill), "PAID");
    ASSERT_TRUE(Sale().Register().Held);
    // Tapping a row of the held sold bill selects nothing, so the add-on case is told to select an
    // item.
    TapRow(SoldLine, 0);
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    TryEach(SoldBill, SoldLine);

    // A bill on screen that was settled behind the screen's back is refused the same way.
    const int32_t OtherBill = RingUpBill();
    const int32_t OtherLine = FStore->Sales().LoadBillLines(OtherBill)[0].Id;
    // Marking the bill PAID behind the screen and rereading it puts a settled bill on screen
    // without the register's held state.
    FStore->Sql().ExecSQL(SALES, "UPDATE bills SET status='PAID' WHERE id=:p1;", {OtherBill});
    ReadBillAgain();
    TryEach(OtherBill, OtherLine);
}

// After a 20.00 quick-cash sale the change line stays while the register holds the bill. A keyed
// entry replaces it only while the entry lasts, and a new bill clears it.
TEST_F(TTenderCompletionTest, ContextLineClearsWhenItsCauseGoes)
{
    SignOn(CLERK_CODE);
    RingUpBill();
    PressQuickCash(20);
    const std::string Change = "Change  " + Money(Amount(2.50), "GBP");
    struct TStep {
        const char *Code;
        std::string Context;
    };
    // The sold bill's change stays while the register holds it; a keyed entry comes and goes.
    const TStep AfterSale[] = {
        {"HOME", Change},      {"KEY_5", "Entry  5"},     {"KEY_CLEAR", Change},
        {"KEY_1", "Entry  1"}, {"KEY_BACKSPACE", Change}, {"NEW_BILL", ""},
        {"HOME", ""},
    };
    for (const TStep &Step : AfterSale) {
        Press(Step.Code);
        EXPECT_EQ(Context(), Step.Context) << Step.Code;
    }

    // A part payment and an entry go with the order they belonged to.
    RingUpBill();
    PressQuickCash(10);
    EXPECT_EQ(Context(), "Remaining  " + Money(Amount(7.50), "GBP"));
    Press("KEY_5");
    EXPECT_EQ(Context(), "Entry  5");
    // The cancel key asks for confirmation, and the queued handler answers Yes.
    FDriver.Queue([](QWidget *AModal) {
        qobject_cast<QMessageBox *>(AModal)->button(QMessageBox::Yes)->click();
    });
    Press("CANCEL");
    EXPECT_EQ(Bar(), "ORDER CANCELLED");
    // Cancelling the order drops both the "Remaining" part payment and the keyed entry from the
    // context line, and neither comes back afterwards.
    EXPECT_EQ(Context(), "");
    for (const char *Code : {"KEY_CLEAR", "HOME"}) {
        Press(Code);
        EXPECT_EQ(Context(), "") << Code;
    }
}

} // namespace
