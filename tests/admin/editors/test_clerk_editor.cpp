// The clerk editor offscreen: the login code rules, the last administrator, compulsory
// clock-in for administrators, deleting a clerk who is clocked in, new clerk numbers, a store
// failure leaving the editor's copy alone, the masked login code and the entry procedure.
#include "uAttendanceStore.h"
#include "uClerkEditor.h"
#include "uEditorDialogs.h"
#include "uEditorFormTest.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uResponsiveUi.h"
#include "uStaffStore.h"
#include "uTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace {

class TClerkEditorTest : public TEditorFormTest<TfrmClerkEditor> {
protected:
    void ChooseType(const QString &AType) { Child<QComboBox>("cbUserType")->setCurrentText(AType); }
    // Deletes the clerk shown, answering Yes, and hands back the message that followed (empty
    // when none came).
    QString DeleteShown(QString *AAfter = nullptr)
    {
        QString Question;
        // The handler has to be queued before the click, because the click opens the confirmation
        // modally and does not return until it closes. Inside the handler, the box after Yes is
        // queued before Yes is clicked, so the two boxes are handled in the order they appear.
        FDriver.Queue([&Question, AAfter, this](QWidget *AModal) {
            Question = qobject_cast<QMessageBox *>(AModal)->text();
            if (AAfter)
                FDriver.QueueMessageBox(AAfter);
            ClickWidget(FindButton(AModal, "Yes"));
        });
        ClickWidget(Child<QPushButton>("btnDelete"));
        // The value returned is the text of the confirmation question. Whatever box follows Yes is
        // written to *AAfter, and only when a pointer is passed.
        return Question;
    }
    // Writes the clerk straight to the staff store, without going through the editor, so it must
    // run before Open() for the editor to load it. IsManager compares exactly against "STANDARD",
    // so both "ADMIN" and "TRAINEE" are stored with is_manager 1.
    int32_t AddStoredClerk(int32_t ANumber, const std::string &ACode, const std::string &AType)
    {
        TPosUser User;
        User.UserNumber = ANumber;
        User.LoginCode = ACode;
        User.DisplayName = "Clerk " + std::to_string(ANumber);
        User.UserType = AType;
        User.IsManager = AType != "STANDARD";
        User.IsActive = true;
        return Store().Staff().CreateUser(User);
    }
    // Returns one '|'-joined row in the order
    // login_code|display_name|user_type|is_manager|compulsory_clock_in, for example "22|Clerk
    // 2|ADMIN|1|0". The vector is empty when that number has no stored row.
    std::vector<std::string> UserRow(int32_t ANumber)
    {
        return QueryRows(Store(), USERS,
                         "SELECT login_code, display_name, user_type, is_manager, "
                         "compulsory_clock_in FROM users WHERE user_number=:p1;",
                         {ANumber});
    }
};

// Type names are trimmed and matched without regard to case, and an unknown type such as "CHEF"
// falls back to "Standard". The admin test needs the whole word, so "ADMINS" fails. Digit checks
// reject the empty string and a space or sign anywhere.
TEST(ClerkEditorText, TypeNamesAndDigits)
{
    EXPECT_EQ(UserTypeDisplayName(" admin "), "Admin");
    EXPECT_EQ(UserTypeDisplayName("Manager"), "Manager");
    EXPECT_EQ(UserTypeDisplayName("TRAINEE"), "Trainee");
    EXPECT_EQ(UserTypeDisplayName("CHEF"), "Standard");
    EXPECT_TRUE(UserTypeIsAdmin(" Admin"));
    EXPECT_FALSE(UserTypeIsAdmin("ADMINS"));
    EXPECT_TRUE(IsDigitsOnly("0042"));
    for (const char *Bad : {"", "  ", " 12", "1 2", "12a", "-1"})
        EXPECT_FALSE(IsDigitsOnly(Bad)) << Bad;
}

// An empty code takes the clerk number, here "2". A padded code is trimmed before it is stored.
// The duplicate check also covers the unsaved clerk 3.
TEST_F(TClerkEditorTest, LoginCodeRulesOnANewClerk)
{
    const struct {
        const char *Typed;
        const char *Message;
        const char *Stored;
    } Cases[] = {
        {"", "Clerk saved.", "2"},
        {" 12 ", "Clerk saved.", "12"},
        {"1 2", "Login code must contain digits only.", nullptr},
        {"12a", "Login code must contain digits only.", nullptr},
        {" 3", "That login code is already in use.", nullptr},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        // Every case starts again from the stored admin, clerk 1, alone, so no case can see a
        // clerk saved by an earlier one.
        Store().Sql().ExecSQL(USERS, "DELETE FROM users WHERE user_number<>1;");
        TfrmClerkEditor &Form = Open();
        // Two adds make clerks 2 and 3 in the editor only. Each new clerk's code defaults to its
        // own number.
        ClickWidget(Child<QPushButton>("btnAdd"));
        ClickWidget(Child<QPushButton>("btnAdd"));
        // The second new clerk, never saved, holds the code 3.
        Form.RebuildClerkList(1);
        SetText("edtName", " Sam ");
        SetText("edtLoginCode", Case.Typed);
        EXPECT_EQ(PressForMessage("btnSave"), Case.Message);
        // After a successful save the name is stored trimmed as "Sam", as a standard clerk with
        // both flags 0, and Modified turns true. After a rejection nothing is written and Modified
        // stays false.
        if (Case.Stored) {
            EXPECT_EQ(UserRow(2),
                      std::vector<std::string>{std::string(Case.Stored) + "|Sam|STANDARD|0|0"});
            EXPECT_TRUE(Form.Modified());
        } else {
            EXPECT_TRUE(UserRow(2).empty());
            EXPECT_FALSE(Form.Modified());
        }
    }
}

TEST_F(TClerkEditorTest, TheLastAdministratorCanBeNeitherDemotedNorDeleted)
{
    Open();
    ChooseType("Manager");
    // With only one admin, both demoting and deleting fail with the same message, and the stored
    // row is left alone.
    EXPECT_EQ(PressForMessage("btnSave"), "At least 1 admin user required.");
    EXPECT_EQ(PressForMessage("btnDelete"), "At least 1 admin user required.");
    // The part before the first '|' is dropped, so only name, type and flags are compared and the
    // login code is ignored.
    EXPECT_EQ(UserRow(1)[0].substr(UserRow(1)[0].find('|')), "|Admin|ADMIN|1|0");

    // With a second administrator one change is allowed, then the other is the last.
    AddStoredClerk(2, "22", "ADMIN");
    TfrmClerkEditor &Form = Open();
    ChooseType("Manager");
    // Demoting admin 1 is allowed because clerk 2 is still an admin. After the save AdminUserCount
    // counts only clerk 2.
    EXPECT_EQ(PressForMessage("btnSave"), "Clerk saved.");
    EXPECT_EQ(Form.AdminUserCount(), 1);
    Form.RebuildClerkList(1);
    ChooseType("Trainee");
    EXPECT_EQ(PressForMessage("btnSave"), "At least 1 admin user required.");
    EXPECT_EQ(PressForMessage("btnDelete"), "At least 1 admin user required.");
    // Clerk 2 is now the last admin, so neither the refused demotion nor the refused deletion has
    // touched its row.
    EXPECT_EQ(UserRow(2)[0], "22|Clerk 2|ADMIN|1|0");
}

TEST_F(TClerkEditorTest, AnAdministratorIsStoredWithoutCompulsoryClockIn)
{
    TfrmClerkEditor &Form = Open();
    QCheckBox *Box = Child<QCheckBox>("chkCompulsoryClockIn");
    // The caption is tapped, as a finger would.
    ClickWidget(Child<QLabel>("lblCompulsoryClockIn"));
    // Tapping the caption toggled the box on.
    ASSERT_TRUE(Box->isChecked());
    EXPECT_EQ(PressForMessage("btnSave"), "Clerk saved.");
    // The part after the last '|' is the compulsory_clock_in column. It is stored as 0 for an
    // admin even though the box was ticked.
    EXPECT_EQ(UserRow(1).at(0).substr(UserRow(1)[0].rfind('|')), "|0");
    // The form keeps showing the tick until PopulateUserControls reloads the controls from the
    // editor's copy, and that reload clears it.
    EXPECT_TRUE(Box->isChecked());
    Form.PopulateUserControls();
    EXPECT_FALSE(Box->isChecked());
}

TEST_F(TClerkEditorTest, AClockedInClerkStaysAndOthersAreDeleted)
{
    AddStoredClerk(2, "22", "STANDARD");
    AddStoredClerk(3, "33", "STANDARD");
    std::string Name;
    bool ClockedIn = false;
    // Clocks clerk 2 in by toggling attendance. If the toggle fails or leaves the clerk clocked
    // out, the test stops here.
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(2, Name, ClockedIn));
    ASSERT_TRUE(ClockedIn);

    TfrmClerkEditor &Form = Open();
    Form.RebuildClerkList(1);
    QString After;
    // The confirmation comes first, and the refusal follows only after Yes.
    EXPECT_EQ(DeleteShown(&After), "Delete this clerk?");
    EXPECT_EQ(After, "Clock this user out before deleting the clerk.");
    // The refused deletion leaves all three clerks listed and writes nothing.
    EXPECT_EQ(Form.Users().size(), 3u);
    EXPECT_FALSE(Form.Modified());

    // Index 2 selects clerk 3, who is not clocked in.
    Form.RebuildClerkList(2);
    DeleteShown();
    EXPECT_TRUE(UserRow(3).empty());
    ASSERT_EQ(Form.Users().size(), 2u);
    // Once clerk 3 is removed, the selection falls back to the entry before it.
    EXPECT_EQ(Child<QComboBox>("cbClerk")->currentText(), "2 - Clerk 2");
    EXPECT_TRUE(Form.Modified());
}

TEST_F(TClerkEditorTest, NewClerksAreNumberedAfterUnsavedOnesAndVanishUnsaved)
{
    AddStoredClerk(7, "77", "STANDARD");
    TfrmClerkEditor &Form = Open();
    ClickWidget(Child<QPushButton>("btnAdd"));
    ClickWidget(Child<QPushButton>("btnAdd"));
    // The numbers continue after the highest one held: stored clerk 7, then unsaved 8 and 9. The
    // list caption format is "number - name".
    EXPECT_EQ(Child<QComboBox>("cbClerk")->currentText(), "9 - New Clerk");
    EXPECT_EQ(Child<QLabel>("lblCode")->text(), "Clerk Number: 9");
    EXPECT_EQ(Child<QLineEdit>("edtLoginCode")->text(), "9");
    EXPECT_EQ(Child<QComboBox>("cbUserType")->currentText(), "Standard");
    EXPECT_TRUE(Child<QCheckBox>("chkActive")->isChecked());
    // A new clerk is removed without the store.
    DeleteShown();
    // Clerk 9 is removed from the editor's list after the confirmation. The store still holds just
    // clerks 1 and 7.
    EXPECT_EQ(Form.Users().size(), 3u);
    EXPECT_EQ(Child<QComboBox>("cbClerk")->currentText(), "8 - New Clerk");
    EXPECT_EQ(QueryRows(Store(), USERS, "SELECT COUNT(*) FROM users;"),
              std::vector<std::string>{"2"});
}

TEST_F(TClerkEditorTest, AFailedStoreWriteLeavesTheEditorsCopy)
{
    // From here on, every UPDATE on users aborts with this message, so editing an existing clerk
    // fails when the store is written.
    Store().Sql().ExecDirect(USERS, "CREATE TRIGGER no_update BEFORE UPDATE ON users "
                                    "BEGIN SELECT RAISE(ABORT, 'users are locked'); END;");
    TfrmClerkEditor &Form = Open();
    SetText("edtName", "Boss");
    const QString Message = PressForMessage("btnSave");
    // The store's error text is shown in the message box.
    EXPECT_TRUE(Message.contains("users are locked")) << Message.toStdString();
    // The editor's copy, the list caption and Modified all stay as they were before the failed
    // write.
    EXPECT_EQ(Form.Users()[0].DisplayName, "Admin");
    EXPECT_EQ(Child<QComboBox>("cbClerk")->currentText(), "1 - Admin");
    EXPECT_FALSE(Form.Modified());

    Store().Sql().ExecDirect(USERS, "DROP TRIGGER no_update;");
    // "Boss" is still in the name field, so the retry saves it without retyping.
    EXPECT_EQ(PressForMessage("btnSave"), "Clerk saved.");
    EXPECT_EQ(Form.Users()[0].DisplayName, "Boss");
    EXPECT_EQ(Child<QComboBox>("cbClerk")->currentText(), "1 - Boss");
}

TEST_F(TClerkEditorTest, TheLoginCodeIsMaskedAndKeptWhenUntouched)
{
    AddStoredClerk(2, "4321", "STANDARD");
    TfrmClerkEditor &Form = Open();
    Form.RebuildClerkList(1);
    QLineEdit *Code = Child<QLineEdit>("edtLoginCode");
    // PasswordEchoOnEdit masks the code until the field is edited, so displayText never shows the
    // digits.
    EXPECT_EQ(Code->echoMode(), QLineEdit::PasswordEchoOnEdit);
    EXPECT_FALSE(Code->displayText().contains("4321"));
    SetText("edtName", "Pat");
    EXPECT_EQ(PressForMessage("btnSave"), "Clerk saved.");
    // The untouched code field leaves 4321 stored, while the name change is written.
    EXPECT_EQ(UserRow(2), std::vector<std::string>{"4321|Pat|STANDARD|0|0"});
}

TEST_F(TClerkEditorTest, FitsTheLargeAndTheSmallScreen)
{
    for (const QRect &Screen : {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768)}) {
        // The work area is set before Open() so the form sizes itself to that screen.
        FWorkRect = Screen;
        TfrmClerkEditor &Form = Open();
        EXPECT_LE(Form.width(), Screen.width());
        EXPECT_LE(Form.height(), Screen.height());
        // Every button can be reached by a finger: at least the touch minimum high.
        for (QPushButton *Button : Form.findChildren<QPushButton *>())
            EXPECT_GE(Button->height(), 44) << Button->text().toStdString();
        // Saves a picture of the form, named by screen width, for example "clerks-1024.png".
        SaveGrab(&Form, "clerks-" + std::to_string(Screen.width()) + ".png");
    }
}

TEST_F(TClerkEditorTest, TheEntryProcedureTellsWhetherAClerkWasStored)
{
    // This handler is queued before EditClerks because EditClerks shows the editor modally.
    // Closing without a save gives false.
    FDriver.Queue([](QWidget *AModal) { ClickCaption(AModal, "Close"); });
    EXPECT_FALSE(TEditorDialogs(Store(), SandboxPrinters(), {}).EditClerks());

    QString Saved;
    FDriver.Queue([this, &Saved](QWidget *AModal) {
        EXPECT_EQ(AModal->windowTitle(), "Edit Clerks");
        ClickCaption(AModal, "Add New Clerk");
        AModal->findChild<QLineEdit *>("edtName")->setText("Jo");
        AModal->findChild<QLineEdit *>("edtLoginCode")->setText("8080");
        AModal->findChild<QComboBox *>("cbUserType")->setCurrentText("Trainee");
        // Catches the "saved" box that Save opens, before Save is clicked.
        FDriver.QueueMessageBox(&Saved);
        ClickCaption(AModal, "Save Clerk");
        ClickCaption(AModal, "Close");
    });
    EXPECT_TRUE(TEditorDialogs(Store(), SandboxPrinters(), {}).EditClerks());
    EXPECT_EQ(Saved, "Clerk saved.");
    // The new trainee is stored as active with allow_refunds 0, while the stored admin has
    // allow_refunds 1.
    EXPECT_EQ(QueryRows(Store(), USERS,
                        "SELECT user_number, login_code, display_name, user_type, is_active, "
                        "allow_refunds FROM users ORDER BY user_number;"),
              (std::vector<std::string>{"1|1|Admin|ADMIN|1|1", "2|8080|Jo|TRAINEE|1|0"}));
}

} // namespace
