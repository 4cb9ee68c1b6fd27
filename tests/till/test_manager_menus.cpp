// The manager and admin keys on the till screen, offscreen on a real store: the sign-on and
// access guards, which menu opens for whom, and where the chosen action goes.
#include "uTillTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

#include <string>

namespace {

const char CLOCKED_OUT_TEXT[] = "Mia is clocked out and cannot use normal till functions.\r\n\r\n"
                                "Manager > Clocked In Users and Z Read remain available so the "
                                "end of day can be completed.";

class TManagerMenusTest : public TTillScreenTest {
protected:
    // Touches the template's key with the code.
    void Press(const char *ACode) { PressFunctionTile({ACode}); }
    // Queues a step that checks the menu on top and touches ACaption; the box that follows
    // the action is answered with its first button into ABox.
    void QueueMenu(const std::string &ATitle, const std::string &ACaption, QString *ABox)
    {
        QueueMenuThen(ATitle, ACaption, [this, ABox] {
            if (ABox)
                FDriver.QueueMessageBox(ABox);
        });
    }
    // The same, with AThen queueing what the action opens.
    void QueueMenuThen(const std::string &ATitle, const std::string &ACaption,
                       const std::function<void()> &AThen)
    {
        FDriver.Queue([ATitle, ACaption, AThen](QWidget *AMenu) {
            EXPECT_EQ(AMenu->windowTitle().toStdString(), ATitle);
            AThen();
            ClickCaption(AMenu, QString::fromStdString(ACaption));
        });
    }
    // Closes the window on top with its "reject" answer, keeping its title or box text.
    void QueueDismiss(QString *AText)
    {
        FDriver.Queue([AText](QWidget *AModal) {
            const auto *Box = qobject_cast<QMessageBox *>(AModal);
            *AText = Box ? Box->text() : AModal->windowTitle();
            DismissDialog(AModal);
        });
    }
    // Answers the warning box on top into AText; AThen queues what opens after it.
    void QueueWarning(QString *AText, const std::function<void()> &AThen)
    {
        FDriver.Queue([AText, AThen](QWidget *ABox) {
            auto *Box = qobject_cast<QMessageBox *>(ABox);
            ASSERT_NE(Box, nullptr);
            *AText = Box->text();
            if (AThen)
                AThen();
            Box->buttons().first()->click();
        });
    }
};

TEST_F(TManagerMenusTest, AStandardClerkGetsNeitherMenu)
{
    AddClerk(7, "Sam", "STANDARD");
    SignOn("7");
    const struct {
        const char *Code;
        const char *Bar;
    } Cases[] = {{"MANAGER_MENU", "MANAGER ACCESS REQUIRED"},
                 {"CONFIG_MENU", "ADMIN ACCESS REQUIRED"}};
    for (const auto &Case : Cases) {
        Press(Case.Code);
        EXPECT_EQ(Bar(), Case.Bar) << Case.Code;
        EXPECT_EQ(BarValue(), "") << Case.Code;
    }
}

TEST_F(TManagerMenusTest, AManagerGetsBothMenusAndTheChosenActionGoesOn)
{
    AddClerk(9, "Mia", "MANAGER");
    SignOn("9");
    const struct {
        bool Reconciliation;
        const char *Code;
        const char *Menu;
        const char *Touch;
        const char *Box;    // nullptr: closed without a choice
        const char *Window; // a window the action opens, closed unanswered
        const char *Bar;
    } Cases[] = {
        {true, "MANAGER_MENU", "Manager Menu", "Open Till", nullptr, "Start Of Day Till Float",
         "BEFORE"},
        {false, "MANAGER_MENU", "Manager Menu", "Reports", nullptr, "Reports", "REPORTS CLOSED"},
        {false, "MANAGER_MENU", "Manager Menu", "Close", nullptr, nullptr, "BEFORE"},
        {false, "CONFIG_MENU", "Admin Menu", "Edit Layout", nullptr, "Layout Editor", "BEFORE"},
        {false, "CONFIG_MENU", "Admin Menu", "Stock In", nullptr, "Stock In", "BEFORE"},
        {false, "CONFIG_MENU", "Admin Menu", "Close", nullptr, nullptr, "BEFORE"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Code) + " " + Case.Touch);
        SetPreferences([&Case](TAppPreferences &APreferences) {
            APreferences.DailyReconciliationEnabled = Case.Reconciliation;
        });
        FForm->ShowMessageBar("BEFORE", "");
        QString Box;
        QString Window;
        QueueMenuThen(Case.Menu, Case.Touch, [&] {
            if (Case.Box)
                FDriver.QueueMessageBox(&Box);
            if (Case.Window)
                QueueDismiss(&Window);
        });
        Press(Case.Code);
        EXPECT_EQ(Box.toStdString(), Case.Box ? Case.Box : "");
        EXPECT_EQ(Window.toStdString(), Case.Window ? Case.Window : "");
        EXPECT_EQ(Bar(), Case.Bar);
    }
}

TEST_F(TManagerMenusTest, CardPaymentsSavedRefreshTheFooterLine)
{
    AddClerk(9, "Mia", "MANAGER");
    SignOn("9");
    const auto QueueCardPayments = [this](const std::function<void(QWidget *)> &AEdit) {
        FDriver.Queue([this, AEdit](QWidget *AMenu) {
            FDriver.Queue(AEdit);
            ClickCaption(AMenu, "Card Payments");
        });
    };
    FForm->ShowMessageBar("BEFORE", "");
    QueueCardPayments([](QWidget *AEditor) { ClickCaption(AEditor, "Close"); });
    Press("CONFIG_MENU");
    EXPECT_EQ(Bar(), "BEFORE");
    EXPECT_EQ(Label("lblFooterLeft")->text(), "CARD READER: EXTERNAL TERMINAL");

    QString Saved;
    QueueCardPayments([this, &Saved](QWidget *AEditor) {
        AEditor->findChild<QComboBox *>("cbProvider")->setCurrentIndex(3);
        FDriver.QueueMessageBox(&Saved);
        ClickCaption(AEditor, "Save Settings");
        ClickCaption(AEditor, "Close");
    });
    Press("CONFIG_MENU");
    EXPECT_EQ(Saved.toStdString(),
              "Settings saved. Dojo is planned and card payments will be refused in this build.");
    EXPECT_EQ(Bar(), "CARD PAYMENT SETTINGS SAVED");
    EXPECT_EQ(Label("lblFooterLeft")->text(), "CARD READER: DOJO (PLANNED)");
}

TEST_F(TManagerMenusTest, TheManagerKeyAsksForASignOnFirst)
{
    QueueSignOn(ADMIN_LOGIN_CODE, [this] { QueueMenu("Manager Menu", "Close", nullptr); });
    Press("MANAGER_MENU");
    EXPECT_EQ(Sale().Clerk().UserName, "Admin");

    // Nobody signing on opens no menu.
    Sale().Staff().SignOff();
    FDriver.Queue(
        [](QWidget *AKeypad) { ClickWidget(AKeypad->findChild<QWidget *>("btnCancel")); });
    Press("CONFIG_MENU");
    EXPECT_EQ(Bar(), "CLERK NOT SIGNED ON");
}

TEST_F(TManagerMenusTest, AClockedOutManagerGetsTheEndOfDayMenuOnly)
{
    AddClerk(9, "Mia", "MANAGER", [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; });
    SignOn("9");
    ASSERT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);

    QString Warning;
    QString Box;
    QueueWarning(&Warning, [&] {
        QueueMenuThen("End Of Day Manager Access", "Z Read", [&] { QueueDismiss(&Box); });
    });
    Press("MANAGER_MENU");
    EXPECT_EQ(Warning.toStdString(), CLOCKED_OUT_TEXT);
    EXPECT_EQ(Box.toStdString(), "Run the Z read and close sales for the current period?\r\n\r\n"
                                 "The enabled cash drawer will open.");

    QueueWarning(&Warning, [&] { QueueMenu("End Of Day Manager Access", "Close", nullptr); });
    Press("MANAGER_MENU");
    EXPECT_EQ(Bar(), "END OF DAY ACCESS ONLY");

    // The admin menu stays shut to a clocked-out manager.
    Warning.clear();
    QueueWarning(&Warning, {});
    Press("CONFIG_MENU");
    EXPECT_EQ(Warning.toStdString(), CLOCKED_OUT_TEXT);
    EXPECT_EQ(Bar(), "END OF DAY ACCESS ONLY");

    // Signing on through the manager key goes straight to the end-of-day menu.
    Sale().Staff().SignOff();
    QueueSignOn("9", [&] { QueueMenu("End Of Day Manager Access", "Clocked In Users", &Box); });
    Press("MANAGER_MENU");
    EXPECT_EQ(Box.toStdString(), "No users are clocked in for till group 1.");
}

} // namespace
