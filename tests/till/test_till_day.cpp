// The till day at the till, offscreen, against a real store and a TCP listener on 127.0.0.1 as
// the receipt printer: opening with a float, cash in and out, the X read, the reconciled and
// the standard Z read with their printouts, clerks still clocked in, an opening undone, and
// the copy of the last receipt.
#include "uAttendanceStore.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fields of the pound count, largest first.
constexpr int POUND_50 = 0;
constexpr int POUND_20 = 1;
constexpr int POUND_10 = 2;
constexpr int POUND_5 = 3;
// Indices 4, 5 and 7 are fields these tests never fill; each index is used both as the edtAmount
// suffix on the count form and as the slot in TCashCount::AmountsPence, so it must follow the
// form's own field order.
constexpr int PENCE_50 = 6;
constexpr int PENCE_10 = 8;

using TThen = std::function<void()>;
using TFields = std::vector<std::pair<int, QString>>;

// With ZELKO_TEST_GRAB_DIR set, each window the test answers is saved there as a picture.
void SaveGrab(QWidget *AWidget)
{
    // One counter for the whole process, so every picture gets a new name; the pre-increment makes
    // the first file till-day-1.png, the third till-day-3.png.
    static int Number = 0;
    const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
    // An unset or empty variable turns grabbing off, and then no events are processed either.
    if (!Folder || !*Folder)
        return;
    // Lets pending paints land so the picture shows the amounts just typed.
    QApplication::processEvents();
    AWidget->grab().save(QString::fromStdString(std::string(Folder) + "/till-day-" +
                                                std::to_string(++Number) + ".png"));
}

// An empty std::function is skipped, so the default {} arguments of the Queue helpers mean
// "nothing follows".
void RunNext(const TThen &AThen)
{
    if (AThen)
        AThen();
}

// Fixture for a whole till day: a real store, the receipt printer pointed at an in-process TCP
// listener, and a signed-on manager. Each dialog is answered by a handler queued on FDriver before
// the action that opens it, and FJobCount tracks how many printer jobs should have arrived so far.
class TTillDayTest : public TTillScreenTest {
protected:
    // Sets up in a fixed order: the base fixture first, then the printer and preferences, then the
    // clerk and product, and sign-on last so the manager menu is available to every test.
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        // Points the receipt printer at this fixture's listener, so drawer pulses, receipts,
        // kitchen tickets and Z reads all arrive in FPrinter.
        UseNetworkReceiptPrinter(FPrinter.Port(), true);
        // Reconciliation is on by default here; the tests of the standard Z read switch it off
        // again with their own SetPreferences call.
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
            APreferences.DailyReconciliationEnabled = true;
        });
        // Clerk number 9 is the manager whose name the store writes as user_name in movement and Z
        // read rows.
        AddClerk(9, "Mia", "MANAGER");
        FLatteId = AddProduct("LATTE", "Latte", 12.30);
        // The assert stops the test at once if sign-on failed, since every later step goes through
        // the manager menu.
        SignOn(MANAGER_CODE);
        ASSERT_TRUE(Sale().Clerk().SignedOn());
    }

    // The manager menu: touches ACaption; AThen queues what the action opens.
    void RunManagerAction(const std::string &ACaption, const TThen &AThen = {})
    {
        // Queued before the tile press because the menu opens modally inside PressFunctionTile;
        // AThen runs before the click so the action's own dialog already has a handler when it
        // opens.
        FDriver.Queue([ACaption, AThen](QWidget *AMenu) {
            EXPECT_EQ(AMenu->windowTitle().toStdString(), "Manager Menu");
            RunNext(AThen);
            ClickCaption(AMenu, QString::fromStdString(ACaption));
        });
        PressFunctionTile({"MANAGER_MENU"});
    }
    // Types the amounts into the cash count titled ATitle and confirms the review.
    void QueueCount(const std::string &ATitle, const TFields &AFields, const TThen &AThen = {},
                    QString *AIntroduction = nullptr)
    {
        // AIntroduction is read before any field is typed, so it holds the text the form opened
        // with.
        FDriver.Queue([this, ATitle, AFields, AThen, AIntroduction](QWidget *ACount) {
            EXPECT_EQ(ACount->objectName(), "frmCashCount");
            EXPECT_EQ(ACount->windowTitle().toStdString(), ATitle);
            SaveGrab(ACount);
            if (AIntroduction)
                *AIntroduction = ACount->findChild<QLabel *>("lblIntroduction")->text();
            // Each pair sets edtAmountN; e.g. {POUND_10, "100.00"} fills edtAmount2.
            for (const auto &[Index, Text] : AFields)
                ACount->findChild<QLineEdit *>("edtAmount" + QString::number(Index))->setText(Text);
            // The review handler must be queued before btnEnter is clicked, because that click
            // opens the review modally.
            FDriver.Queue([AThen](QWidget *AReview) {
                EXPECT_EQ(AReview->objectName(), "frmCashCountReview");
                SaveGrab(AReview);
                // Whatever Confirm opens next, such as a reason prompt or a second count, gets its
                // handler here.
                RunNext(AThen);
                ClickCaption(AReview, "Confirm");
            });
            ClickWidget(ACount->findChild<QPushButton *>("btnEnter"));
        });
    }
    // Checks the prompt's title and wording, then answers with AText exactly as given, spaces
    // included.
    void QueueReason(const std::string &ATitle, const std::string &APrompt, const QString &AText)
    {
        FDriver.Queue([ATitle, APrompt, AText](QWidget *AModal) {
            const TTouchPromptShown Shown = ReadTouchPrompt(AModal);
            EXPECT_EQ(Shown.Title.toStdString(), ATitle);
            EXPECT_EQ(Shown.Prompt.toStdString(), APrompt);
            AnswerTouchPrompt(AModal, AText.toStdString().c_str());
        });
    }
    // Answers the message box on top Yes (or OK) or No, keeping its text.
    void QueueAnswer(QString *AText, bool AYes, const TThen &AThen = {})
    {
        FDriver.Queue([AText, AYes, AThen](QWidget *AModal) {
            auto *Box = qobject_cast<QMessageBox *>(AModal);
            // ASSERT_NE leaves only this handler, so the box stays open and the failure names the
            // window that was on top instead.
            ASSERT_NE(Box, nullptr) << AModal->windowTitle().toStdString();
            *AText = Box->text();
            SaveGrab(Box);
            RunNext(AThen);
            // No dismisses the box; Yes clicks the Yes button when there is one, otherwise the
            // first button, which covers boxes that offer only OK.
            if (!AYes)
                DismissDialog(Box);
            else if (QAbstractButton *Yes = Box->button(QMessageBox::Yes))
                Yes->click();
            else
                Box->buttons().first()->click();
        });
    }
    // Closes the read summary titled ATitle, keeping its lines.
    void QueueSummary(const std::string &ATitle, QString *ALines, const TThen &AThen = {})
    {
        // The summary lines are copied from memSummary before btnClose destroys the dialog.
        FDriver.Queue([ATitle, ALines, AThen](QWidget *AModal) {
            EXPECT_EQ(AModal->objectName(), "frmReadSummary");
            EXPECT_EQ(AModal->windowTitle().toStdString(), ATitle);
            *ALines = AModal->findChild<QPlainTextEdit *>("memSummary")->toPlainText();
            SaveGrab(AModal);
            RunNext(AThen);
            ClickWidget(AModal->findChild<QPushButton *>("btnClose"));
        });
    }
    // A latte of 12.30 paid with 20.00 in cash: drawer, receipt and kitchen ticket.
    void SellLatteForCash()
    {
        // Tapping 2, 0 and Enter tenders 20.00 against 12.30, so the bar then shows the change
        // due.
        SellForCash(FLatteId, "Latte", Amount(12.30), {"2", "0", "Enter"});
        ASSERT_EQ(Bar(), "CHANGE DUE");
        // The sale's three jobs are added to the running total without waiting for them; the next
        // Jobs call waits for them along with its own.
        FJobCount += 3;
    }
    // Every job the printer has had, once AMore more have come in.
    std::vector<std::string> Jobs(size_t AMore)
    {
        // FJobCount is cumulative, so the result holds every job since set-up and the newest is at
        // FJobCount - 1; Jobs(0) only waits for jobs already counted.
        FJobCount += AMore;
        std::vector<std::string> Result = FPrinter.WaitForJobs(FJobCount);
        EXPECT_EQ(Result.size(), FJobCount);
        return Result;
    }
    std::string StoredText(const std::string &ASql)
    {
        return FStore->Sql().QueryString(SALES, ASql, {}, "<none>");
    }
    // The listener that stands in for the receipt printer; its port is given to the till in SetUp.
    TTcpListener FPrinter;
    // Running total of printer jobs the test expects, raised by SellLatteForCash and by each Jobs
    // call.
    size_t FJobCount = 0;
    int32_t FLatteId = 0;
};

TEST_F(TTillDayTest, AReconciledDayFromTheFloatToTheZRead)
{
    // The float of 100.00 goes into the £10 field; no reason prompt follows an opening.
    RunManagerAction("Open Till", [&] {
        QueueCount("Start Of Day Till Float", {{POUND_10, "100.00"}});
    });
    EXPECT_EQ(Bar(), "TILL OPEN");
    EXPECT_EQ(BarValue(), Money(Amount(100.00), "GBP"));
    // Opening the till pulses the drawer, which is the one new job.
    EXPECT_EQ(Jobs(1).back(), DRAWER_PULSE);

    SellLatteForCash();
    RunManagerAction("Cash In", [&] {
        QueueCount("Cash In", {{POUND_20, "20.00"}}, [&] {
            // The reason is typed with spaces at both ends; the query below expects it stored
            // trimmed.
            QueueReason("Cash In Reason", "Reason for cash in:", " Change from the bank ");
        });
    });
    EXPECT_EQ(Bar(), "CASH IN RECORDED");
    EXPECT_EQ(BarValue(), Money(Amount(20.00), "GBP"));
    RunManagerAction("Cash Out", [&] {
        QueueCount("Cash Out", {{POUND_5, "15.00"}}, [&] {
            QueueReason("Cash Out Reason", "Safe, bank, offsite or other reason:", "Safe");
        });
    });
    EXPECT_EQ(Bar(), "CASH OUT RECORDED");
    EXPECT_EQ(BarValue(), Money(Amount(15.00), "GBP"));
    // Amounts are stored in pence, 20.00 as 2000 and 15.00 as 1500, in the order the movements
    // were made.
    EXPECT_EQ(QueryRows(*FStore, SALES,
                        "SELECT movement_type, amount_pence, reason, user_name "
                        "FROM cash_reconciliation_movements ORDER BY id;"),
              (std::vector<std::string>{"CASH_IN|2000|Change from the bank|Mia",
                                        "CASH_OUT|1500|Safe|Mia"}));
    // Cash in and cash out each pulse the drawer, so two more jobs arrive and the last of them is
    // a pulse.
    std::vector<std::string> Printed = Jobs(2);
    EXPECT_EQ(Printed[FJobCount - 1], DRAWER_PULSE);

    // The X read shows the period and the drawer, and neither stores nor prints anything.
    QString SummaryLines;
    QString DrawerBox;
    // The X read shows its summary first; the drawer breakdown box follows once the summary is
    // closed.
    RunManagerAction("X Read", [&] {
        QueueSummary("X Read", &SummaryLines, [&] { QueueAnswer(&DrawerBox, true); });
    });
    EXPECT_TRUE(
        Contains(SummaryLines.toStdString(), "Net Sales    : " + Money(Amount(12.30), "GBP")))
        << SummaryLines.toStdString();
    // Expected drawer is float plus net cash sales plus cash in minus cash out: 100.00 + 12.30 +
    // 20.00 - 15.00 = 117.30.
    EXPECT_EQ(DrawerBox.toStdString(),
              "Opening float: " + Money(Amount(100.00), "GBP") + "\r\nNet cash sales/refunds: " +
                  Money(Amount(12.30), "GBP") + "\r\nCash in: " + Money(Amount(20.00), "GBP") +
                  "\r\nCash out: " + Money(Amount(15.00), "GBP") +
                  "\r\nExpected drawer: " + Money(Amount(117.30), "GBP"));
    EXPECT_EQ(Bar(), "X READ COMPLETE");
    EXPECT_EQ(BarValue(), Money(Amount(12.30), "GBP"));
    // No z_reads row is written by an X read.
    EXPECT_EQ(StoredText("SELECT COUNT(*) FROM z_reads;"), "0");

    // The Z read: the drawer opens to be counted, then the count, the float and the figures.
    QString Question;
    QString Figures;
    // The Z read runs as a chain: the question, the drawer count, the float for the next day, then
    // the figures to confirm; each step queues the next before its own closing click.
    RunManagerAction("Z Read", [&] {
        QueueAnswer(&Question, true, [&] {
            // The count adds up to 110.00 + 7.00 + 0.30 = 117.30, the expected drawer, so the
            // variance below is zero.
            QueueCount("End Of Day Drawer Count",
                       {{POUND_10, "110.00"}, {PENCE_50, "7.00"}, {PENCE_10, "0.30"}}, [&] {
                           // Leaving 100.00 as the float means 117.30 - 100.00 = 17.30 is removed
                           // and nothing is added to the float.
                           QueueCount("Float For Next Day", {{POUND_10, "100.00"}},
                                      [&] { QueueAnswer(&Figures, true); });
                       });
        });
    });
    // rfind with position 0 only matches at the start, so this checks that the question begins
    // with this text.
    EXPECT_EQ(Question.toStdString().rfind("Run the end of day Z read?\r\n\r\n", 0), 0u);
    EXPECT_TRUE(
        Contains(Figures.toStdString(),
                 "Expected drawer: " + Money(Amount(117.30), "GBP") + "\r\nCounted drawer: " +
                     Money(Amount(117.30), "GBP") + "\r\nVariance: " + Money(Amount(0), "GBP") +
                     "\r\n\r\nFloat for next day: " + Money(Amount(100.00), "GBP") +
                     "\r\nRemoved to safe, bank or offsite: " + Money(Amount(17.30), "GBP") +
                     "\r\nCash added to float: " + Money(Amount(0), "GBP") +
                     "\r\n\r\nConfirm Z read and close the till?"))
        << Figures.toStdString();
    EXPECT_EQ(Bar(), "Z READ COMPLETE");
    EXPECT_EQ(BarValue(), "TILL CLOSED");
    // Closing the day leaves no bill and the register not held.
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Label("lblRegister")->text().toStdString(), "No bill");
    // The query joins every session with every Z read, so the single result "CLOSED|1" also shows
    // that there is exactly one of each and that the session points at that Z read.
    EXPECT_EQ(StoredText("SELECT s.status || '|' || (s.z_read_id=z.id) FROM "
                         "cash_reconciliation_sessions s, z_reads z;"),
              "CLOSED|1");

    // The Z read pulses the drawer for the count and then prints, so the pulse comes second to
    // last.
    Printed = Jobs(2);
    EXPECT_EQ(Printed[FJobCount - 2], DRAWER_PULSE);
    const std::string &Z = Printed[FJobCount - 1];
    const std::string Pound = "\x9C";
    // opened_at is stored as UTC text, and the printout shows it in local time.
    const std::string OpenedAt = StoredText("SELECT opened_at FROM cash_reconciliation_sessions;");
    for (const std::string &Line :
         {std::string("Z Read - Daily Reconciliation\r\n"),
          "Opened: " + LocalTextFromUtcText(OpenedAt) + "\r\nOpened by: Mia\r\nClosed by: Mia\r\n",
          "Transactions: 1\r\nCash taken after refunds: " + Pound + "12.30\r\n",
          "Net sales total: " + Pound + "12.30\r\n",
          "Expected drawer: " + Pound + "117.30\r\nCounted drawer: " + Pound +
              "117.30\r\nVariance: " + Pound + "0.00\r\n",
          "CLOSING DRAWER COUNT\r\n" + Pound + "10: " + Pound + "110.00\r\n50p: " + Pound +
              "7.00\r\n10p: " + Pound + "0.30\r\n",
          "FLOAT LEFT FOR NEXT DAY\r\n" + Pound + "10: " + Pound + "100.00\r\n",
          "Removed to safe/bank/offsite: " + Pound + "17.30\r\nFloat for next day: " + Pound +
              "100.00\r\n"})
        EXPECT_TRUE(Contains(Z, Line)) << Line << "\n" << Z;
    // A zero "Cash added to float" line is shown on screen but left off the printout.
    EXPECT_FALSE(Contains(Z, "Cash added to float"));
    // The screen figures end with a question, but the printout carries no question mark at all.
    EXPECT_FALSE(Contains(Z, "?")) << Z;

    // Trading waits for the next opening.
    PressFunctionTile({"SUBTOTAL"});
    // After the Z read, a subtotal is refused on the bar and its discount mode is not entered.
    EXPECT_EQ(Bar(), "TILL CLOSED");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
}

TEST_F(TTillDayTest, WithoutReconciliationTheZReadCountsNothingAndPrintsZRead)
{
    // With reconciliation off, the Z read asks only the one question: no drawer count and no
    // float.
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.DailyReconciliationEnabled = false; });
    SellLatteForCash();
    QString Question;
    QString SummaryLines;
    RunManagerAction("Z Read", [&] {
        QueueAnswer(&Question, true, [&] { QueueSummary("Z Read", &SummaryLines); });
    });
    // Without reconciliation the question also warns that the enabled cash drawer will open.
    EXPECT_EQ(Question.toStdString(), "Run the Z read and close sales for the current period?"
                                      "\r\n\r\nThe enabled cash drawer will open.");
    EXPECT_TRUE(Contains(SummaryLines.toStdString(), "Transactions : 1"));
    EXPECT_EQ(Bar(), "Z READ COMPLETE");
    EXPECT_EQ(BarValue(), Money(Amount(12.30), "GBP"));
    // The total is stored as a real number, 12.3, with the count and the clerk who ran the read.
    EXPECT_EQ(StoredText("SELECT transaction_count || '|' || total_sales || '|' || user_name "
                         "FROM z_reads;"),
              "1|12.3|Mia");
    // No reconciliation session is created on this path.
    EXPECT_EQ(StoredText("SELECT COUNT(*) FROM cash_reconciliation_sessions;"), "0");

    const std::vector<std::string> Printed = Jobs(2);
    EXPECT_EQ(Printed[FJobCount - 2], DRAWER_PULSE);
    const std::string &Z = Printed[FJobCount - 1];
    EXPECT_TRUE(Contains(Z, "Z Read\r\n")) << Z;
    // A rule of 48 dashes comes directly before the transaction count.
    EXPECT_TRUE(Contains(Z, std::string(48, '-') + "\r\nTransactions: 1\r\n")) << Z;
    EXPECT_TRUE(Contains(Z, "Net sales total: \x9C"
                            "12.30\r\n"))
        << Z;
    EXPECT_FALSE(Contains(Z, "Daily Reconciliation"));
    EXPECT_FALSE(Contains(Z, "?")) << Z;

    // The next period is empty.
    SummaryLines.clear();
    // After the Z read a new period begins, so the X read counts no transactions.
    RunManagerAction("X Read", [&] { QueueSummary("X Read", &SummaryLines); });
    EXPECT_TRUE(Contains(SummaryLines.toStdString(), "Transactions : 0"));
}

TEST_F(TTillDayTest, AZReadInEurosPrintsInTheEuroCodePage)
{
    // The same Z read as above, but with the till set to euros.
    SetPreferences([](TAppPreferences &APreferences) {
        APreferences.DailyReconciliationEnabled = false;
        APreferences.CurrencyCode = "EUR";
    });
    SellLatteForCash();
    QString Question;
    QString SummaryLines;
    RunManagerAction("Z Read", [&] {
        QueueAnswer(&Question, true, [&] { QueueSummary("Z Read", &SummaryLines); });
    });
    // On screen the amount carries the euro sign as Unicode text.
    EXPECT_TRUE(Contains(SummaryLines.toStdString(), "Net Sales    : \u20AC12.30"));
    const std::string Z = Jobs(2).back();
    // The length 8 is passed explicitly because the literal contains a zero byte, which would
    // otherwise end the string early.
    EXPECT_EQ(Z.substr(0, 8), std::string("\x1B\x40\x1B\x74\x13\x1B\x52\x00", 8));
    // The printed amount is preceded by a byte different from the one in the GBP printout.
    EXPECT_TRUE(Contains(Z, "Net sales total: \xD5"
                            "12.30\r\n"))
        << Z;
    EXPECT_FALSE(Contains(Z, "?")) << Z;
}

TEST_F(TTillDayTest, AZReadStaysStoredWhenThePrinterIsOff)
{
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.DailyReconciliationEnabled = false; });
    SellLatteForCash();
    // Waits for the sale's jobs before the printer setting changes, so none of them is left
    // pending on the old port.
    Jobs(0);
    TReceiptSettings Settings = FStore->Printers().LoadReceiptSettings();
    // The receipt printer is moved to ClosedLocalPort(), so both the drawer pulse and the Z read
    // print fail.
    Settings.NetworkPort = ClosedLocalPort();
    FStore->Printers().SaveReceiptSettings(Settings);

    QString Question;
    QString Drawer;
    QString SummaryLines;
    QString PrintFailure;
    // The order of dialogs is the question, the drawer failure, the summary and then the print
    // failure; each handler queues the next.
    RunManagerAction("Z Read", [&] {
        QueueAnswer(&Question, true, [&] {
            QueueAnswer(&Drawer, true, [&] {
                QueueSummary("Z Read", &SummaryLines, [&] { QueueAnswer(&PrintFailure, true); });
            });
        });
    });
    EXPECT_EQ(Drawer.toStdString().rfind("The cash drawer could not be opened.", 0), 0u);
    EXPECT_EQ(PrintFailure.toStdString().rfind("The Z read was saved, but the print failed: ", 0),
              0u)
        << PrintFailure.toStdString();
    // The Z read is stored even though it could not be printed.
    EXPECT_EQ(StoredText("SELECT COUNT(*) FROM z_reads;"), "1");
    EXPECT_EQ(Bar(), "Z READ COMPLETE");
}

TEST_F(TTillDayTest, ReadsRefusedBeforeTheyStartSayWhy)
{
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.DailyReconciliationEnabled = false; });
    SellLatteForCash();
    // Rewriting the period's sales to EUR on a GBP till makes the currency check refuse the read
    // before it starts.
    FStore->Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='EUR';");
    QString Warning;
    RunManagerAction("X Read", [&] { QueueAnswer(&Warning, true); });
    EXPECT_EQ(Warning.toStdString(), "The current sales period is in EUR but this till is "
                                     "configured for GBP. The X or Z read was not created.");
    EXPECT_EQ(Bar(), "CURRENCY CHECK FAILED");

    // An open bill blocks the Z read before its question is ever asked.
    Sale().CurrentBill().CreateBill();
    RunManagerAction("Z Read", [&] { QueueAnswer(&Warning, true); });
    EXPECT_EQ(Warning.toStdString(), "All bills must be closed before a Z read.");
    EXPECT_EQ(Bar(), "CLOSE ALL BILLS BEFORE Z READ");
    // Neither refused attempt left a z_reads row.
    EXPECT_EQ(StoredText("SELECT COUNT(*) FROM z_reads;"), "0");
}

TEST_F(TTillDayTest, ClerksStillClockedInHoldTheZReadUntilForcedOff)
{
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.DailyReconciliationEnabled = false; });
    // Clerk 5 is a standard clerk; both toggles below clock a user in, writing into Name and
    // ClockedIn.
    AddClerk(5, "Sam", "STANDARD");
    std::string Name;
    bool ClockedIn = false;
    ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    // User 1 is clocked in as well; the warning below names only clerk 5, so user 1 does not block
    // the Z read.
    ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(1, Name, ClockedIn));

    QString Warning;
    RunManagerAction("Z Read", [&] { QueueAnswer(&Warning, true); });
    EXPECT_EQ(Warning.toStdString(),
              "Every user in till group 1 must be clocked out before the Z read.\r\n\r\n"
              "Currently clocked in: Sam\r\n\r\n"
              "Use Manager Menu > Clocked In Users to force a clock off if required.");
    EXPECT_EQ(Bar(), "CLOCK OUT ALL USERS BEFORE Z READ");

    // The list shows the administrator too; forcing Sam off leaves the administrator.
    QStringList Listed;
    QString Confirm;
    RunManagerAction("Clocked In Users", [&] {
        // The list's handler reads every row, selects the one for clerk 5, and queues the
        // confirmation before btnChoose opens it.
        FDriver.Queue([&](QWidget *AList) {
            auto *Items = AList->findChild<QListWidget *>("lstItems");
            for (int Row = 0; Row < Items->count(); ++Row)
                Listed << Items->item(Row)->text();
            // indexOf gives -1 when no row matches, which leaves no row selected.
            Items->setCurrentRow(Listed.indexOf(QRegularExpression("^5 - Sam.*")));
            // After the confirmation, the next window to open is dismissed by the handler queued
            // in the continuation.
            QueueAnswer(&Confirm, true,
                        [&] { FDriver.Queue([](QWidget *AAgain) { DismissDialog(AAgain); }); });
            ClickWidget(AList->findChild<QPushButton *>("btnChoose"));
        });
    });
    // Two rows: clerk 5 and user 1.
    EXPECT_EQ(Listed.size(), 2);
    EXPECT_EQ(Confirm.toStdString(), "Force Sam to clock off?");
    EXPECT_EQ(Bar(), "USER CLOCKED OFF");
    EXPECT_EQ(BarValue(), "Sam");
    EXPECT_TRUE(Contains(Journal(), "JOURNAL  |  FORCE CLOCK OFF | Sam  |  CLERK Mia"))
        << Journal();
    // Only user 1 is still clocked in, and that no longer blocks the read.
    EXPECT_EQ(FStore->Attendance().LoadClockedInUsers(1).size(), 1u);

    QString Question;
    // The Z read now gets as far as its question; answering No stores nothing.
    RunManagerAction("Z Read", [&] { QueueAnswer(&Question, false); });
    EXPECT_EQ(Question.toStdString().rfind("Run the Z read", 0), 0u) << Question.toStdString();
    EXPECT_EQ(StoredText("SELECT COUNT(*) FROM z_reads;"), "0");
}

TEST_F(TTillDayTest, TheNextOpeningNamesTheFloatKeptAndAWrongOpeningCanBeUndone)
{
    // No dialog is queued: with the till closed, the cash out is refused on the bar.
    RunManagerAction("Cash Out");
    EXPECT_EQ(Bar(), "TILL CLOSED");
    EXPECT_EQ(BarValue(), "OPEN TILL BEFORE CASH MOVEMENTS");

    // A count of 15000 pence in the £50 field, opened and closed straight through the store with
    // Kept passed for each count, so the previous float is 150.00.
    TCashCount Kept;
    Kept.AmountsPence[POUND_50] = 15000;
    TPosTillSession Session;
    TPosReconciliationSummary Closed;
    FStore->Sales().OpenTillSession(9, "Mia", Kept, Session);
    FStore->Sales().CloseTillSession(9, "Mia", Kept, Kept, Closed);

    QString Introduction;
    // No fields are typed, so the till opens with a float of zero; the form's introduction names
    // the previous float.
    RunManagerAction("Open Till",
                     [&] { QueueCount("Start Of Day Till Float", {}, {}, &Introduction); });
    // The opening pulses the drawer.
    Jobs(1);
    EXPECT_TRUE(
        Contains(Introduction.toStdString(), "for each denomination. The previous float was " +
                                                 Money(Amount(150.00), "GBP") + ". Enter total"))
        << Introduction.toStdString();
    EXPECT_EQ(Bar(), "TILL OPEN");
    EXPECT_EQ(BarValue(), Money(Amount(0), "GBP"));

    QString Question;
    // Close Till undoes an opening that has had no trading, and marks the session CANCELLED.
    RunManagerAction("Close Till", [&] { QueueAnswer(&Question, true); });
    EXPECT_EQ(Question.toStdString().rfind("Use this only when the opening count", 0), 0u);
    EXPECT_EQ(Bar(), "TILL CLOSED");
    EXPECT_EQ(BarValue(), "USE OPEN TILL TO START AGAIN");
    // Sorting by id descending puts the newest session first.
    EXPECT_EQ(StoredText("SELECT status FROM cash_reconciliation_sessions ORDER BY id DESC;"),
              "CANCELLED");

    // Once a sale is made the opening stands; the store's refusal shows in a warning box.
    RunManagerAction("Open Till", [&] { QueueCount("Start Of Day Till Float", {}); });
    Jobs(1);
    SellLatteForCash();
    QString Warning;
    // After the question is answered Yes, the store refuses, and its reason shows in a second box.
    RunManagerAction("Close Till",
                     [&] { QueueAnswer(&Question, true, [&] { QueueAnswer(&Warning, true); }); });
    EXPECT_EQ(Warning.toStdString(),
              "This till has trading activity. Close it through the Z read instead.");
    // The refused undo leaves the newest session open.
    EXPECT_EQ(StoredText("SELECT status FROM cash_reconciliation_sessions ORDER BY id DESC;"),
              "OPEN");
    // No dialog is queued: a till that is already open is refused on the bar.
    RunManagerAction("Open Till");
    EXPECT_EQ(Bar(), "TILL ALREADY OPEN");
}

TEST_F(TTillDayTest, TheLastReceiptPrintsAgainAsACopy)
{
    // Adds the reprint tile, then signs on again with the manager code before using it.
    AddFunctionTiles({{"REPRINT", "PRINT_PREVIOUS_RECEIPT"}});
    SignOn(MANAGER_CODE);
    QString Box;
    // Captures the text of the next message box that opens.
    FDriver.QueueMessageBox(&Box);
    PressFunctionTile({"PRINT_PREVIOUS_RECEIPT"});
    // Before any sale there is no receipt to copy.
    EXPECT_EQ(Box.toStdString(), "There is no completed receipt to print.");
    EXPECT_EQ(Bar(), "NO PREVIOUS RECEIPT");

    RunManagerAction("Open Till", [&] { QueueCount("Start Of Day Till Float", {}); });
    Jobs(1);
    SellLatteForCash();
    // The newest bill's display number, with 0 as the fallback.
    const int32_t DisplayNo = FStore->Sql().QueryInteger(
        SALES, "SELECT display_bill_no FROM bills ORDER BY id DESC LIMIT 1;", {}, 0);
    PressFunctionTile({"PRINT_PREVIOUS_RECEIPT"});
    EXPECT_EQ(Bar(), "COPY RECEIPT PRINTED");
    EXPECT_EQ(BarValue(), "BILL " + std::to_string(DisplayNo));
    // The copy is one print job, with no drawer pulse.
    const std::string Copy = Jobs(1).back();
    EXPECT_TRUE(Contains(Copy, "COPY RECEIPT") && Contains(Copy, "Latte")) << Copy;
    EXPECT_TRUE(Contains(Journal(), "PRINT PREVIOUS RECEIPT | Bill " + std::to_string(DisplayNo)));
}

} // namespace
