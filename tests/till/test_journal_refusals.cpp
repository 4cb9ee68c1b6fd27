// Operations the store makes before their journal line, driven through the till screen with the
// day's journal refusing lines: each operation stands as the store holds it, the bar says so
// beside "JOURNAL NOT WRITTEN", one box says what was not journalled and why, and the register
// shows the bill as stored. A sign-on or sign-off keeps its own words on the bar. No Sale,
// whose line comes before the drawer, opens nothing.
#include "uAttendanceStore.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include <functional>
#include <string>

namespace {

const char DAY_FILE[] = "sales/2024-03-05.txt";

class TJournalRefusalTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        UseNetworkReceiptPrinter(FPrinter.Port(), true);
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
            APreferences.DailyReconciliationEnabled = false;
        });
        FBeaId = AddClerk(5, "Bea", "STANDARD");
        FColaId = AddProduct("COLA", "Cola", 21.00,
                             [](TPosProduct &AProduct) { AProduct.AllowDiscount = true; });
        AddTiles({FunctionButton("PRINT_PREVIOUS_RECEIPT"), ProductButton(FColaId)});
        SignOn(ADMIN_LOGIN_CODE);
        ASSERT_TRUE(Sale().SignedOn());
    }

    void Press(const char *ACode) { PressFunctionTile({ACode}); }
    void Click(const char *AName) { ClickWidget(FForm->findChild<QWidget *>(AName)); }
    // The clock-in/out key with the clerk number typed; ABox gets the box it shows after.
    void ClockInOut(const char *ANumber, QString *ABox)
    {
        FDriver.Queue([this, ANumber, ABox](QWidget *AModal) {
            if (ABox)
                FDriver.QueueMessageBox(ABox);
            AnswerTouchPrompt(AModal, ANumber);
        });
        Press("CLOCK_IN_OUT");
    }
    bool BeaClockedIn() { return FStore->Attendance().IsUserClockedIn(FBeaId, 1); }
    // The sign-on key with the clerk's code; ABox gets the box it shows after.
    void SignOnWithBox(const char *ACode, QString *ABox)
    {
        QueueSignOn(ACode, [this, ABox] { FDriver.QueueMessageBox(ABox); });
        Press("SIGN_ON");
    }
    bool SignedOnAs(const std::string &AName) const
    {
        return FForm->Session().Clerk().UserName == AName;
    }
    TPosBillSummary StoredBill()
    {
        TPosBillSummary Bill;
        EXPECT_TRUE(FStore->Sales().LoadBillSummary(Sale().Bill().Id, Bill));
        return Bill;
    }
    // The register's paid line and the context line's balance, as the clerk reads them.
    std::string ShownPaid() const
    {
        return Label("lblTotal")->isHidden() ? "" : Label("lblTotal")->text().toStdString();
    }

    TTcpListener FPrinter;
    int32_t FBeaId = 0;
    int32_t FColaId = 0;
};

TEST_F(TJournalRefusalTest, AnOperationTheStoreMadeIsShownAsMadeAndItsLineToldOnce)
{
    // A bill to copy, and one of £21.00 with £5.00 tendered.
    SellForCash(FColaId, "Cola", Amount(21.00), {"2", "5", "Enter"});
    const int32_t CopiedNo = FStore->Sql().QueryInteger(
        SALES, "SELECT display_bill_no FROM bills ORDER BY id DESC LIMIT 1;", {}, 0);
    PressTile("Cola");
    const int32_t BillId = Sale().Bill().Id;
    const std::string BillNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    Press("QUICK_5");
    ASSERT_EQ(StoredBill().PaidAmount, Amount(5.00));
    // The sale's drawer, receipt and kitchen ticket, and the tender's drawer.
    const size_t JobsBefore = FPrinter.WaitForJobs(4).size();

    // A manager who must clock in and never has, and a trainee.
    AddClerk(8, "Mia", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.IsManager = true;
    });
    AddClerk(9, "Tia", "TRAINEE");

    SetJournalRefusing(FDir.Path() + DAY_FILE, true);
    QString Box;
    QString BoxTitle;
    struct TCase {
        const char *Name;
        std::function<void()> Press;
        // Beside "JOURNAL NOT WRITTEN": the operation's own word.
        std::string Done;
        // What the box says was not journalled.
        std::string What;
        // What the store holds after it.
        std::function<bool()> Stored;
        // No bill is on show after: a clocked-out manager's sign-on takes it off the screen.
        bool NoBill = false;
    };
    const TCase Cases[] = {
        {"clock in", [&] { ClockInOut("5", &Box); }, "BEA CLOCKED IN", "Bea's clock-in",
         [&] { return BeaClockedIn(); }},
        // Told Bea is in, the next press is the clock-out she chose.
        {"clock out", [&] { ClockInOut("5", &Box); }, "BEA CLOCKED OUT", "Bea's clock-out",
         [&] { return !BeaClockedIn(); }},
        {"cancel tender",
         [&] {
             FDriver.Queue([&](QWidget *AModal) {
                 FDriver.QueueMessageBox(&Box);
                 ClickCaption(AModal, "Yes");
             });
             Click("btnCancelTender");
         },
         "TENDER CANCELLED",
         "the cancelled tender of " + Money(Amount(5.00), "GBP") + " on bill " + BillNo,
         [&] { return FStore->Sales().LoadBillTenders(BillId).empty(); }},
        {"kitchen message",
         [&] {
             FDriver.Queue([&](QWidget *AModal) {
                 AModal->findChild<QLineEdit *>("FEdit")->setText("No ice");
                 FDriver.QueueMessageBox(&Box);
                 ClickCaption(AModal, "ENTER");
             });
             Press("KITCHEN_MESSAGE");
         },
         "KITCHEN MESSAGE ADDED", "the kitchen message on bill " + BillNo,
         [&] { return FStore->Sales().LoadBillKitchenMessages(BillId).size() == 1; }},
        {"item discount",
         [&] {
             TapRow(FStore->Sales().LoadBillLines(BillId).at(0).Id, 0);
             FDriver.QueueMessageBox(&Box);
             Press("DISCOUNT:10");
         },
         "ITEM DISCOUNT", "the item discount on bill " + BillNo,
         [&] { return FStore->Sales().LoadBillLines(BillId).at(0).DiscountAmount > Currency(); }},
        {"bill discount",
         [&] {
             Press("SUBTOTAL");
             FDriver.QueueMessageBox(&Box);
             Press("DISCOUNT:10");
         },
         "BILL DISCOUNT", "the bill discount on bill " + BillNo,
         [&] { return StoredBill().DiscountAmount > Currency(); }},
        {"age check",
         [&] {
             FDriver.Queue([&](QWidget *AModal) {
                 AModal->findChild<QLineEdit *>("edtDob")->setText("10032008");
                 AModal->findChild<QComboBox *>("cmbIdSeen")->setCurrentIndex(2);
                 FDriver.QueueMessageBox(&Box);
                 ClickCaption(AModal, "Service approved");
             });
             Click("btnAgeCheck");
         },
         "AGE CHECK SAVED", "the age check saved as record 1",
         [&] {
             return FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM age_checks;", {}, 0) ==
                    1;
         }},
        {"copy receipt",
         [&] {
             FDriver.QueueMessageBox(&Box);
             Press("PRINT_PREVIOUS_RECEIPT");
         },
         "COPY RECEIPT PRINTED", "the copy receipt of bill " + std::to_string(CopiedNo),
         [&] { return Contains(FPrinter.WaitForJobs(JobsBefore + 1).back(), "COPY RECEIPT"); }},
        {"force clock off",
         [&] {
             std::string Name;
             bool In = false;
             ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(5, Name, In) && In);
             ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(1, Name, In) && In);
             FDriver.Queue([&](QWidget *AMenu) {
                 QueueListChoice(FDriver, "5 - Bea", [&] {
                     FDriver.Queue([&](QWidget *AConfirm) {
                         // The list of those still clocked in comes back; it is closed.
                         QueueBoxAnswer(FDriver, BoxTitle, Box, "OK", "", [&] {
                             FDriver.Queue([](QWidget *AList) { DismissDialog(AList); });
                         });
                         ClickCaption(AConfirm, "Yes");
                     });
                 });
                 ClickCaption(AMenu, "Clocked In Users");
             });
             Press("MANAGER_MENU");
         },
         "USER CLOCKED OFF", "the forced clock-off of Bea", [&] { return !BeaClockedIn(); }},
        // The clerk's own words stay on the bar, the name in the box.
        {"end of day access", [&] { SignOnWithBox("8", &Box); }, "END OF DAY ACCESS ONLY",
         "Admin's sign-off and Mia's sign-on",
         [&] { return SignedOnAs("Mia") && Sale().Clerk().RestrictedEndOfDayManager; }, true},
        {"training mode", [&] { SignOnWithBox("9", &Box); }, "TRAINING MODE",
         "Mia's sign-off and Tia's sign-on",
         [&] { return SignedOnAs("Tia") && Sale().Staff().ClerkIsTrainee(); }, true},
        {"idle sign-off",
         [&] {
             SetPreferences(
                 [](TAppPreferences &APreferences) { APreferences.ClerkIdleLogoutSeconds = 30; });
             QKeyEvent Key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
             QApplication::sendEvent(FForm.get(), &Key);
             FClock.Tick += 30000;
             FDriver.QueueMessageBox(&Box);
             auto *Timer = FForm->findChild<QTimer *>("IdleLogoutTimer");
             QTimerEvent Tick(Timer->timerId());
             QApplication::sendEvent(Timer, &Tick);
         },
         "30 SECONDS WITHOUT ACTIVITY", "Tia's sign-off after 30 seconds without activity",
         [&] { return !Sale().SignedOn(); }, true},
        // Any other sign-on keeps its words; the admin is back for what follows.
        {"sign on", [&] { SignOnWithBox(ADMIN_LOGIN_CODE, &Box); }, "CLERK SIGNED ON",
         "Admin's sign-on", [&] { return SignedOnAs("Admin"); }, true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Box.clear();
        Case.Press();
        EXPECT_TRUE(Case.Stored());
        EXPECT_EQ(Bar(), "JOURNAL NOT WRITTEN");
        EXPECT_EQ(BarValue(), Case.Done);
        const std::string Told = Box.toStdString();
        // A sign-on over another clerk tells both clerks' lines at once.
        const char *Verb = Contains(Case.What, " and ") ? " were" : " was";
        EXPECT_EQ(Told.rfind("The sales journal could not be written, so " + Case.What + Verb +
                                 " not journalled: ",
                             0),
                  0u)
            << Told;
        EXPECT_TRUE(Contains(Told, DAY_FILE)) << Told;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (Case.NoBill) {
            EXPECT_EQ(Sale().Bill().Id, 0);
            continue;
        }
        // The register shows the bill as the store holds it.
        const TPosBillSummary Stored = StoredBill();
        EXPECT_EQ(ShownPaid(),
                  Stored.PaidAmount > Currency() ? "Paid  " + Money(Stored.PaidAmount, "GBP") : "");
        EXPECT_EQ(Label("lblDisplayTotal")->text().toStdString(),
                  "Total  " + Money(Stored.Total, "GBP"));
        EXPECT_EQ(Contains(Context(), "Remaining  " + Money(Stored.BalanceDue, "GBP")),
                  Stored.PaidAmount > Currency())
            << Context();
    }

    // No Sale's line comes before the drawer: refused, the drawer stays shut and the clerk is
    // told so in the same words.
    Box.clear();
    FDriver.QueueMessageBox(&Box);
    Press("NO_SALE");
    EXPECT_EQ(Bar(), "JOURNAL NOT WRITTEN");
    EXPECT_EQ(BarValue(), "DRAWER NOT OPENED");
    EXPECT_EQ(Box.toStdString().rfind(
                  "The sales journal could not be written, so the drawer was not opened: ", 0),
              0u)
        << Box.toStdString();

    // A refused line is told, never written later: the journal, once it takes lines again,
    // holds only what came after.
    SetJournalRefusing(FDir.Path() + DAY_FILE, false);
    ClockInOut("5", nullptr);
    EXPECT_EQ(Bar(), "BEA CLOCKED IN");
    EXPECT_TRUE(Contains(Journal(), "JOURNAL  |  CLOCK IN | Bea  |  CLERK Admin\r\n"));
    EXPECT_FALSE(Contains(Journal(), "DISCOUNT"));
    EXPECT_FALSE(Contains(Journal(), "NO SALE"));
    // Only the copy's print reached the printer after the refusal: no drawer pulse.
    EXPECT_EQ(FPrinter.StopAndCountConnections(), JobsBefore + 1);
}

} // namespace
