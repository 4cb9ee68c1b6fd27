// Refunds at the till, offscreen, against a real store and a TCP listener on 127.0.0.1 as the
// receipt printer with the cash drawer: a refund settled in cash or by cheque, the checks
// that keep refund mode shut, cancelling, the journal block, refunds the store did not
// settle, and refunds left unsettled by a till that stopped or was killed.
#include "uCatalogStore.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char NO_REFUNDS_CODE[] = "6";
const char REASON[] = "Quality issue";
const char *const MODE_KEY_TEXT = "USE CASH, CARD, CHEQUE OR CANCEL";

size_t Occurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

int GKillAtCommit = 0;
int GCommits = 0;

void KillAtCommit()
{
    if (++GCommits == GKillAtCommit)
        raise(SIGKILL);
}

// The raw waitpid status; a child still running after two minutes is killed and gives -1.
int WaitForChild(pid_t AChild)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int Status = 0;
    while (waitpid(AChild, &Status, WNOHANG) != AChild) {
        if (std::chrono::steady_clock::now() > Deadline) {
            kill(AChild, SIGKILL);
            waitpid(AChild, &Status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Status;
}

void MayRefund(TPosUser &AUser)
{
    AUser.AllowRefunds = true;
}

// The journal's lines, from the first that contains AStart up to the empty line that ends
// the block.
std::vector<std::string> JournalBlock(const std::string &AJournal, const std::string &AStart)
{
    std::vector<std::string> Lines;
    std::istringstream Stream(AJournal);
    std::string Line;
    bool Inside = false;
    while (std::getline(Stream, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Inside = Inside || Contains(Line, AStart);
        if (!Inside)
            continue;
        Lines.push_back(Line);
        if (Line.empty())
            break;
    }
    return Lines;
}

class TRefundModeTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        TReceiptSettings Settings = FStore->Printers().LoadReceiptSettings();
        Settings.PrinterType = "IP";
        Settings.NetworkHost = "127.0.0.1";
        Settings.NetworkPort = FPrinter.Port();
        Settings.CashDrawerEnabled = true;
        FStore->Printers().SaveReceiptSettings(Settings);
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        FClerkId = AddClerk(5, "Sam", "STANDARD", MayRefund);
        AddClerk(6, "Nia", "STANDARD");
        AddClerk(7, "Tina", "TRAINEE", MayRefund);
        FCoffeeId = AddProduct("COFFEE", "Coffee", 3.00, [](TPosProduct &AProduct) {
            AProduct.DeductStockWhenSold = true;
            AProduct.CurrentStock = 10;
        });
        FCakeId = AddProduct("CAKE", "Cake", 4.00);
        FSyrupId = AddModifier("ADDON", "SYRUP", "Syrup", 0.50);
        AddTiles({FunctionButton("REFUND"), FunctionButton("CHEQUE"), FunctionButton("PRICE_QUERY"),
                  FunctionButton("NEW_BILL"), FunctionButton("CASH_OFF"), ProductButton(FCoffeeId),
                  ProductButton(FCakeId)});
    }

    void Press(const std::string &ACode) { PressFunctionTile({ACode.c_str()}); }
    // Picks the reason on the refund reason picker, or closes it for nullptr; AThen queues
    // what opens after it.
    void QueueReason(const char *AReason, const std::function<void()> &AThen = {})
    {
        FDriver.Queue([this, AReason, AThen](QWidget *AModal) {
            EXPECT_EQ(AModal->windowTitle().toStdString(), "Refund Reason");
            SaveGrab(AModal, "refund-reason.png");
            if (!AReason) {
                DismissDialog(AModal);
                return;
            }
            auto *List = AModal->findChild<QListWidget *>("lstItems");
            ASSERT_NE(List, nullptr);
            for (int Row = 0; Row < List->count(); ++Row)
                if (List->item(Row)->text() == AReason)
                    List->setCurrentRow(Row);
            if (AThen)
                AThen();
            ClickWidget(AModal->findChild<QPushButton *>("btnChoose"));
        });
    }
    // Answers the next message box into AText.
    void QueueBox(QString *AText) { FDriver.QueueMessageBox(AText); }
    // Refund mode refuses every other key with its own words; outside it another key acts.
    bool InRefundMode()
    {
        FForm->ShowMessageBar("PROBE", "");
        Press("SUBTOTAL");
        return Bar() == "REFUND MODE ACTIVE" && BarValue() == MODE_KEY_TEXT;
    }
    std::string BillStatus(int32_t ABillId)
    {
        return FStore->Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;", {ABillId},
                                         "<none>");
    }
    int32_t SalesCount()
    {
        return FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sales;", {}, -1);
    }
    double CoffeeStock()
    {
        TPosProduct Product;
        FStore->Catalog().FindProduct(FCoffeeId, Product);
        return Product.CurrentStock;
    }
    static void SaveGrab(QWidget *AWidget, const std::string &AName)
    {
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (!Folder || !*Folder)
            return;
        QApplication::processEvents();
        AWidget->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
    }

    TTcpListener FPrinter;
    int32_t FClerkId = 0;
    int32_t FCoffeeId = 0;
    int32_t FCakeId = 0;
    int32_t FSyrupId = 0;
};

TEST_F(TRefundModeTest, ACashRefundPutsTheStockBackAndOpensTheDrawerAChequeRefundDoesNot)
{
    SignOn(CLERK_CODE);
    Press("REFUND");
    EXPECT_EQ(Bar(), "REFUND MODE");
    EXPECT_EQ(BarValue(), "SELECT ITEMS");
    const int32_t BillId = Sale().Bill().Id;
    ASSERT_NE(BillId, 0);
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;

    PressTile("Coffee");
    PressTile("Coffee");
    EXPECT_EQ(Bar(), "REFUND ITEM");
    EXPECT_EQ(BarValue(), "Coffee");
    EXPECT_EQ(Label("lblDisplayTotal")->text().toStdString(),
              "Refund  -" + Money(Amount(6.00), "GBP"));
    SaveGrab(FForm.get(), "refund-mode.png");

    QueueReason(REASON);
    Press("CASH_OFF");

    EXPECT_EQ(Bar(), "REFUND COMPLETE");
    EXPECT_EQ(BarValue(), "-" + Money(Amount(6.00), "GBP"));
    EXPECT_EQ(Context(), "Refunded  " + Money(Amount(6.00), "GBP"));
    EXPECT_EQ(Label("lblRegister")->text().toStdString(),
              "Bill " + std::to_string(DisplayNo) + " complete");
    SaveGrab(FForm.get(), "refund-complete.png");
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_EQ(Jobs[0], DRAWER_PULSE);

    EXPECT_EQ(QueryRows(*FStore, SALES, "SELECT total, status, notes FROM sales;"),
              std::vector<std::string>{"-6.0|REFUND|Refund bill #" + std::to_string(DisplayNo) +
                                       " by Sam (cash) reason: " + REASON});
    EXPECT_EQ(QueryRows(*FStore, SALES, "SELECT qty, unit_price, line_total FROM sale_lines;"),
              std::vector<std::string>{"-2.0|3.0|-6.0"});
    EXPECT_EQ(QueryRows(*FStore, SALES,
                        "SELECT status, payment_method, notes FROM bills WHERE id=:p1;", {BillId}),
              std::vector<std::string>{std::string("REFUND|REFUND_CASH|Reason: ") + REASON});
    EXPECT_DOUBLE_EQ(CoffeeStock(), 12.0);
    const std::vector<std::string> Block = JournalBlock(Journal(), "REFUND BILL");
    ASSERT_FALSE(Block.empty());
    EXPECT_EQ(Block[Block.size() - 3], "REFUND COMPLETE");

    // Refund mode is over: the key starts a new refund rather than refusing.
    Press("REFUND");
    EXPECT_EQ(Bar(), "REFUND MODE");
    EXPECT_NE(Sale().Bill().Id, BillId);
    PressTile("Coffee");
    QueueReason(REASON);
    Press("CHEQUE");
    EXPECT_EQ(Bar(), "REFUND COMPLETE");
    EXPECT_EQ(FStore->Sql().QueryString(SALES, "SELECT payment_method FROM bills ORDER BY id DESC;",
                                        {}, ""),
              "REFUND_CHEQUE");
    EXPECT_DOUBLE_EQ(CoffeeStock(), 13.0);
    // One connection in all: the cash refund's drawer.
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 1u);
}

TEST_F(TRefundModeTest, EachCheckKeepsRefundModeShutWithItsOwnWords)
{
    const struct {
        const char *Name;
        std::function<void()> Arrange;
        const char *Title;
        const char *Value;
        const char *Box; // nullptr: the bar alone
    } Cases[] = {
        {"a trainee", [this] { SignOn(TRAINEE_CODE); }, "REFUNDS DISABLED", "TRAINING MODE",
         "Refunds are unavailable in training mode."},
        {"a clerk without the right", [this] { SignOn(NO_REFUNDS_CODE); }, "REFUND NOT ALLOWED", "",
         "This clerk is not allowed to use refunds."},
        {"a price query",
         [this] {
             SignOn(CLERK_CODE);
             Press("PRICE_QUERY");
         },
         "PRICE QUERY ACTIVE", "PRESS CANCEL", nullptr},
        {"pressed twice",
         [this] {
             Press("CANCEL");
             Press("REFUND");
         },
         "REFUND MODE ACTIVE", "SELECT ITEMS", nullptr},
        {"a bill with lines",
         [this] {
             Press("CANCEL");
             PressTile("Cake");
         },
         "FINISH CURRENT BILL FIRST", "",
         "Complete or cancel the current sale before starting a refund."},
        {"a booking bill",
         [this] {
             FStore->Sql().ExecDirect(SALES,
                                      "CREATE TABLE booking_arrivals (id INTEGER PRIMARY KEY, "
                                      "bill_id INTEGER NOT NULL UNIQUE, state TEXT NOT NULL);");
             Press("NEW_BILL");
             FStore->Sql().ExecSQL(
                 SALES, "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,'PENDING');",
                 {Sale().Bill().Id});
         },
         "BEFORE", "",
         "Finish this booking bill before starting a separate refund. Booking deposits must be "
         "handled through the booking payment record."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Arrange();
        const int32_t BillBefore = Sale().Bill().Id;
        FForm->ShowMessageBar("BEFORE", "");
        QString Box;
        if (Case.Box)
            QueueBox(&Box);
        Press("REFUND");
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), Case.Value);
        EXPECT_EQ(Box.toStdString(), Case.Box ? Case.Box : "");
        EXPECT_EQ(Sale().Bill().Id, BillBefore);
    }
    EXPECT_EQ(SalesCount(), 0);
}

TEST_F(TRefundModeTest, CancellingOrNoReasonClosesTheRefundBillAndLeavesRefundMode)
{
    SignOn(CLERK_CODE);
    // An empty open bill becomes the refund bill.
    Press("NEW_BILL");
    const int32_t BillId = Sale().Bill().Id;
    Press("REFUND");
    EXPECT_EQ(Sale().Bill().Id, BillId);

    // Nothing to refund yet: the refund stays open for items.
    QString Box;
    QueueBox(&Box);
    Press("CHEQUE");
    EXPECT_EQ(Box.toStdString(), "This refund has no items.");
    EXPECT_EQ(Bar(), "THIS REFUND HAS NO ITEMS");
    EXPECT_TRUE(InRefundMode());

    // Closing the reason picker abandons the whole refund.
    PressTile("Coffee");
    QueueReason(nullptr);
    Press("CASH_OFF");
    EXPECT_EQ(Bar(), "REFUND CANCELLED");
    EXPECT_EQ(
        QueryRows(*FStore, SALES, "SELECT status, notes, total FROM bills WHERE id=:p1;", {BillId}),
        std::vector<std::string>{"CLOSED|REFUND CANCELLED|0.0"});
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_lines;", {}, -1), 0);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_FALSE(InRefundMode());

    // The cancel key does the same.
    Press("REFUND");
    const int32_t SecondId = Sale().Bill().Id;
    PressTile("Coffee");
    Press("CANCEL");
    EXPECT_EQ(Bar(), "REFUND CANCELLED");
    EXPECT_EQ(BillStatus(SecondId), "CLOSED");
    EXPECT_FALSE(InRefundMode());

    EXPECT_EQ(SalesCount(), 0);
    EXPECT_DOUBLE_EQ(CoffeeStock(), 10.0);
    EXPECT_FALSE(Contains(Journal(), "REFUND BILL"));
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 0u);
}

TEST_F(TRefundModeTest, TheJournalBlockNamesEveryItemAndAddOn)
{
    SignOn(CLERK_CODE);
    Press("REFUND");
    const int32_t BillId = Sale().Bill().Id;
    // One and a half cakes with syrup, put on the bill by the store, then a coffee pressed.
    const int32_t CakeLine =
        FStore->Sales().AddProductVariantToBill(BillId, FCakeId, "Cake", Amount(4.00), 1.0, 1.5);
    FStore->Sales().AddModifierToBillLine(CakeLine, FSyrupId, 1.0);
    PressTile("Coffee");
    TPosBillSummary Bill;
    ASSERT_TRUE(FStore->Sales().LoadBillSummary(BillId, Bill));
    const TPosBillLineArray Lines = FStore->Sales().LoadBillLines(BillId);
    ASSERT_EQ(Lines.size(), 2u);
    ASSERT_EQ(Lines[0].Modifiers.size(), 1u);

    QueueReason(REASON);
    Press("CHEQUE");
    ASSERT_EQ(Bar(), "REFUND COMPLETE");

    const std::vector<std::string> Block = JournalBlock(Journal(), "REFUND BILL");
    const std::vector<std::string> Expected = {
        "2024-03-05 10:00:00  |  REFUND BILL " + std::to_string(Bill.DisplayBillNo) +
            "  |  CLERK Sam  |  METHOD CHEQUE  |  REASON " + REASON,
        "REFUND ITEM | 2 x Cake | -" + Money(Amount(6.00), "GBP"),
        "REFUND MODIFIER | Syrup | -" + Money(Lines[0].Modifiers[0].LineTotal, "GBP"),
        "REFUND ITEM | 1 x Coffee | -" + Money(Amount(3.00), "GBP"),
        "REFUND SUBTOTAL |  | -" + Money(Bill.Subtotal, "GBP"),
        "REFUND TAX |  | -" + Money(Bill.Tax, "GBP"),
        "REFUND TOTAL |  | -" + Money(Bill.Total, "GBP"),
        "REFUND COMPLETE",
        std::string(64, '-'),
        ""};
    EXPECT_EQ(Block, Expected);
}

TEST_F(TRefundModeTest, ARefundTheStoreDidNotSettleStaysInRefundModeAndIsJournalled)
{
    const struct {
        const char *Name;
        std::function<void(int32_t)> Break;
        const char *Reason;
    } Cases[] = {
        {"the bill closed under it",
         [this](int32_t ABillId) {
             FStore->Sales().CloseBillWithReason(ABillId, 9, "Other till", "Closed elsewhere");
         },
         "The refund could not be settled because the bill is no longer open or has no items."},
        {"a write the database refuses",
         [this](int32_t) {
             FStore->Sql().ExecDirect(SALES,
                                      "CREATE TEMP TRIGGER refuse_refund BEFORE INSERT ON sales "
                                      "BEGIN SELECT RAISE(ABORT, 'Disk full.'); END;");
         },
         "Disk full."},
    };
    SignOn(CLERK_CODE);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Press("REFUND");
        const int32_t BillId = Sale().Bill().Id;
        const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
        PressTile("Coffee");
        Case.Break(BillId);

        QString Warning;
        QueueReason(REASON, [&] { QueueBox(&Warning); });
        Press("CASH_OFF");

        EXPECT_EQ(Bar(), "REFUND NOT SETTLED");
        EXPECT_TRUE(Contains(BarValue(), Case.Reason)) << BarValue();
        EXPECT_TRUE(Contains(Warning.toStdString(), Case.Reason)) << Warning.toStdString();
        EXPECT_EQ(Sale().Bill().Id, BillId);
        const std::string Journal = this->Journal();
        EXPECT_TRUE(Contains(Journal, "REFUND BILL " + DisplayNo));
        EXPECT_TRUE(Contains(Journal, "JOURNAL  |  REFUND NOT SETTLED | Bill " + DisplayNo + " | " +
                                          Case.Reason))
            << Journal;
        EXPECT_TRUE(InRefundMode());
        Press("CANCEL");
        FStore->Sql().ExecDirect(SALES, "DROP TRIGGER IF EXISTS refuse_refund;");
    }
    EXPECT_EQ(SalesCount(), 0);
    EXPECT_DOUBLE_EQ(CoffeeStock(), 10.0);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 0u);
}

} // namespace

namespace {

TEST_F(TRefundModeTest, TheCardKeyRefundsWithoutAskingTheCardReader)
{
    SaveActiveCardPaymentProvider(FStore.get(), cppSumUp);
    SignOn(CLERK_CODE);
    Press("REFUND");
    const int32_t BillId = Sale().Bill().Id;
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    PressTile("Coffee");
    QueueReason(REASON);
    Press("CARD");
    EXPECT_EQ(Bar(), "REFUND COMPLETE");
    EXPECT_EQ(BillStatus(BillId), "REFUND");
    EXPECT_EQ(QueryRows(*FStore, SALES, "SELECT notes FROM sales;"),
              std::vector<std::string>{"Refund bill #" + std::to_string(DisplayNo) +
                                       " by Sam (credit card) reason: " + REASON});
}

// What a restart makes of a refund that was rung up and never settled: the bill is cancelled
// before the screen shows, with a journal line, and nothing offers it for payment.
TEST_F(TRefundModeTest, ARefundLeftUnsettledIsCancelledAtTheNextStartWithAJournalLine)
{
    SignOn(CLERK_CODE);
    Press("REFUND");
    const int32_t BillId = Sale().Bill().Id;
    const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    // Marked before the first line goes on.
    EXPECT_EQ(
        FStore->Sql().QueryString(SALES, "SELECT notes FROM bills WHERE id=:p1;", {BillId}, ""),
        REFUND_BILL_NOTES);
    PressTile("Coffee");
    PressTile("Coffee");

    CloseScreen();
    OpenScreen();
    EXPECT_EQ(QueryRows(*FStore, SALES,
                        "SELECT status, notes, total, user_name FROM bills WHERE id=:p1;",
                        {BillId}),
              std::vector<std::string>{"CLOSED|REFUND CANCELLED|0.0|Sam"});
    const std::string Line = "  |  JOURNAL  |  REFUND CANCELLED AT START | Bill " + DisplayNo +
                             " | -" + Money(Amount(6.00), "GBP") +
                             " | Not settled before the till stopped  |  CLERK Not signed on";
    EXPECT_EQ(Occurrences(Journal(), Line), 1u) << Journal();

    SignOn(CLERK_CODE);
    QString Box;
    QueueBox(&Box);
    Press("OPEN_BILLS");
    EXPECT_EQ(Box.toStdString(), "There are no open bills.");
    EXPECT_EQ(Bar(), "NO OPEN BILLS");
    // Reached by its id all the same, it has nothing left to pay for.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    QueueBox(&Box);
    Press("CASH_OFF");
    EXPECT_EQ(Box.toStdString(), "This bill has no items.");
    EXPECT_EQ(SalesCount(), 0);
    EXPECT_DOUBLE_EQ(CoffeeStock(), 10.0);

    // Another start finds nothing more to cancel.
    CloseScreen();
    OpenScreen();
    EXPECT_EQ(Occurrences(Journal(), "REFUND CANCELLED AT START"), 1u);

    // A journal that cannot be written neither stops the start nor keeps the refund open.
    const int32_t Unwritten = FStore->Sales().CreateBill(FClerkId, "Sam", false);
    ASSERT_TRUE(FStore->Sales().MarkBillForRefund(Unwritten));
    FStore->Sales().AddProductVariantToBill(Unwritten, FCoffeeId, "Coffee", Amount(3.00), 1.0, 1.0);
    CloseScreen();
    std::filesystem::rename(FDir.Path() + "sales", FDir.Path() + "journal");
    WriteFileText(FDir.Path() + "sales", "not a folder");
    OpenScreen();
    EXPECT_EQ(BillStatus(Unwritten), "CLOSED");
    EXPECT_FALSE(FStore->Sales().BillHasLines(Unwritten));
}

// A refund left open, and a start whose journal refuses lines: the refund is cancelled all the
// same, the start's notice names it, and the till trades on. The line is told, never written
// later.
TEST_F(TRefundModeTest, ARefundCancelTheStartsJournalRefusesIsToldAndTheTillTradesOn)
{
    SignOn(CLERK_CODE);
    Press("REFUND");
    const int32_t BillId = Sale().Bill().Id;
    const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    PressTile("Coffee");
    CloseScreen();
    const std::string DayFile = FDir.Path() + "sales/2024-03-05.txt";
    SetJournalRefusing(DayFile, true);
    OpenScreen();
    EXPECT_EQ(BillStatus(BillId), "CLOSED");
    ASSERT_TRUE(ProcessEventsUntil([this] { return Services().Notices().Box() != nullptr; },
                                   "the start's notice"));
    QMessageBox *Notice = Services().Notices().Box();
    EXPECT_EQ(Notice->windowTitle().toStdString(), "Sales journal not written");
    const std::string Told = Notice->text().toStdString();
    EXPECT_EQ(Told.rfind("The sales journal could not be written, so the cancel of refund bill " +
                             DisplayNo + " at start was not journalled: The sales journal " +
                             DayFile,
                         0),
              0u)
        << Told;
    Notice->close();

    // A sale rung up while the journal still refuses, and paid once it takes lines again.
    QString Box;
    QueueSignOn(CLERK_CODE, [&] { QueueBox(&Box); });
    Press("SIGN_ON");
    ASSERT_TRUE(Sale().SignedOn());
    PressTile("Coffee");
    const int32_t Sold = Sale().Bill().Id;
    EXPECT_NE(Sold, BillId);
    SetJournalRefusing(DayFile, false);
    PayCash("3");
    EXPECT_EQ(BillStatus(Sold), "PAID");
    EXPECT_EQ(SalesCount(), 1);
    CloseScreen();
    OpenScreen();
    EXPECT_EQ(Services().Notices().Box(), nullptr);
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED")) << Journal();
    EXPECT_EQ(Occurrences(Journal(), "REFUND CANCELLED AT START"), 0u) << Journal();
}

// A till killed at each commit of ringing up a refund, then started again on the same folder:
// every bill it opened is either cancelled with its journal line or an empty bill that never
// carried the mark, and none can be paid as a sale.
TEST_F(TRefundModeTest, ARefundKilledAtAnyCommitIsNeverTakenAsASaleAfterTheRestart)
{
    bool RanToTheEnd = false;
    for (int KillAt = 1; !RanToTheEnd; ++KillAt) {
        ASSERT_LT(KillAt, 200) << "the refund never ran to its end";
        SCOPED_TRACE("killed at commit " + std::to_string(KillAt));
        const int32_t FirstBill =
            FStore->Sql().QueryInteger(SALES, "SELECT COALESCE(MAX(id),0)+1 FROM bills;", {}, -1);
        CloseScreen();
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            // Counted from the refund key on; nothing is killed before.
            FStoreConnections.CommitHook = KillAtCommit;
            OpenScreen();
            SignOn(CLERK_CODE);
            GCommits = 0;
            GKillAtCommit = KillAt;
            Press("REFUND");
            PressTile("Coffee");
            _exit(Sale().Bill().Lines.size() == 1 ? 0 : 3);
        }
        const int Status = WaitForChild(Child);
        if (WIFEXITED(Status)) {
            ASSERT_EQ(WEXITSTATUS(Status), 0);
            RanToTheEnd = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;
        }

        OpenScreen();
        const std::string Journal = this->Journal();
        int32_t WithLines = 0;
        for (const std::string &Row :
             QueryRows(*FStore, SALES,
                       "SELECT id, display_bill_no, status, notes FROM bills WHERE id>=:p1;",
                       {FirstBill})) {
            SCOPED_TRACE(Row);
            std::vector<std::string> Fields;
            // The notes come last and may be empty.
            std::istringstream Stream(Row + "|");
            for (std::string Field; std::getline(Stream, Field, '|');)
                Fields.push_back(Field);
            ASSERT_EQ(Fields.size(), 4u);
            const int32_t BillId = std::stoi(Fields[0]);
            WithLines += FStore->Sales().BillHasLines(BillId) ? 1 : 0;
            if (Fields[2] == "CLOSED") {
                EXPECT_EQ(Fields[3], "REFUND CANCELLED");
                EXPECT_FALSE(FStore->Sales().BillHasLines(BillId));
                EXPECT_TRUE(
                    Contains(Journal, "REFUND CANCELLED AT START | Bill " + Fields[1] + " | "));
            } else {
                // Killed before the mark: an empty bill with nothing to pay.
                EXPECT_EQ(Fields[2], "OPEN");
                EXPECT_EQ(Fields[3], "");
                EXPECT_FALSE(FStore->Sales().BillHasLines(BillId));
            }
        }
        EXPECT_EQ(WithLines, 0);
        for (const TPosBillSummary &Open : FStore->Sales().LoadOpenBills())
            EXPECT_EQ(Open.Total, Currency()) << "bill " << Open.Id;
        EXPECT_EQ(SalesCount(), 0);
        EXPECT_DOUBLE_EQ(CoffeeStock(), 10.0);
        if (RanToTheEnd) {
            EXPECT_TRUE(Contains(Journal, " | -" + Money(Amount(3.00), "GBP") +
                                              " | Not settled before the till stopped"));
        }
    }
}

// A manager who must clock in and is clocked out signs on over a refund: the refund bill
// goes with refund mode, as it could not be taken up again.
TEST_F(TRefundModeTest, ARefundLeftForEndOfDayAccessIsCancelled)
{
    AddClerk(9, "Mia", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.AllowRefunds = true;
    });
    SignOn(CLERK_CODE);
    Press("REFUND");
    const int32_t BillId = Sale().Bill().Id;
    PressTile("Coffee");
    SignOn("9");
    ASSERT_EQ(Bar(), "END OF DAY ACCESS ONLY");
    EXPECT_EQ(BillStatus(BillId), "CLOSED");
    EXPECT_FALSE(FStore->Sales().BillHasLines(BillId));
    EXPECT_FALSE(Sale().Modes().Refund);
}

} // namespace
