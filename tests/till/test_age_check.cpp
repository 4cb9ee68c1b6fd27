// The age check form and the till's AGE CHECK key: what the clerk sees, what is refused with
// the form still open, and what reaches the store, the journal and the message bar.
#include "uAgeCheckDialog.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// What the clerk does on the form before a decision.
struct TFormEntry {
    // Dob is the text typed into the date field; IdSeen and IdType are combo indexes, not stored
    // values.
    QString Dob;
    int IdSeen = 0;
    int IdType = 0;
    QString Number;
};

QLineEdit *Edit(QWidget *AForm, const char *AName)
{
    return AForm->findChild<QLineEdit *>(AName);
}

QComboBox *Combo(QWidget *AForm, const char *AName)
{
    return AForm->findChild<QComboBox *>(AName);
}

QString AgeText(QWidget *AForm)
{
    return AForm->findChild<QLabel *>("lblAge")->text();
}

// The on-screen keyboard: what it shows, then the text typed and ENTER, or Cancel for nullptr.
TTouchPromptShown AnswerKeyboard(QWidget *AModal, const char *AText)
{
    // Title and entry are read before anything is typed, so Entry is the text the keyboard opened
    // with.
    TTouchPromptShown Shown;
    Shown.Title = AModal->windowTitle();
    EXPECT_EQ(AModal->objectName(), "TextKeyboardForm");
    QLineEdit *Typed = Edit(AModal, "FEdit");
    Shown.Entry = Typed->text();
    // A null AText answers Cancel, and the callers then check that the field kept its text.
    if (!AText) {
        ClickCaption(AModal, "Cancel");
        return Shown;
    }
    Typed->setText(QString::fromUtf8(AText));
    ClickCaption(AModal, "ENTER");
    return Shown;
}

void Fill(QWidget *AForm, const TFormEntry &AEntry)
{
    Edit(AForm, "edtDob")->setText(AEntry.Dob);
    // Changing ID seen can disable and clear the type and number, as the first test shows, so
    // those two are set after it.
    Combo(AForm, "cmbIdSeen")->setCurrentIndex(AEntry.IdSeen);
    Combo(AForm, "cmbIdType")->setCurrentIndex(AEntry.IdType);
    Edit(AForm, "edtIdNumber")->setText(AEntry.Number);
}

class TAgeCheckTest : public TTillScreenTest {
protected:
    // Fills the form, chooses the decision and answers the warning it may show, or the box the
    // till shows once the form has closed.
    void QueueForm(const TFormEntry &AEntry, const char *ADecision, QString *AWarning = nullptr,
                   QString *AAfterBox = nullptr)
    {
        // The lambda runs while the form is open inside PressAgeCheck, so the strings AWarning and
        // AAfterBox point to are still alive in the caller.
        FDriver.Queue([this, AEntry, ADecision, AWarning, AAfterBox](QWidget *AModal) {
            Fill(AModal, AEntry);
            // A warning and the after-close box are both message boxes, so one queued answer
            // covers whichever pointer is given; if both are given, only AWarning is filled.
            if (AWarning || AAfterBox)
                FDriver.QueueMessageBox(AWarning ? AWarning : AAfterBox);
            ClickCaption(AModal, ADecision);
            // A refusal keeps the form open as typed; the test then cancels it.
            if (AWarning) {
                EXPECT_TRUE(AModal->isVisible());
                EXPECT_EQ(Edit(AModal, "edtDob")->text(), AEntry.Dob);
                ClickCaption(AModal, "Cancel");
            }
        });
    }
    void PressAgeCheck() { ClickWidget(FForm->findChild<QWidget *>("btnAgeCheck")); }
    std::vector<std::string> Rows()
    {
        // Each row comes back as one string, with the selected columns in order and joined by '|',
        // as the expected values below show.
        return QueryRows(*FStore, SALES,
                         "SELECT date_of_birth, age_years, id_seen, id_type, id_number, outcome, "
                         "user_id, user_name, local_bill_id FROM age_checks ORDER BY id;");
    }
    int32_t SignOnClerk(const char *AType)
    {
        // Clerk number 5 is added, then signed on directly without the keypad.
        const int32_t UserId = AddClerk(5, "Ann", AType);
        PutClerk(UserId, "Ann", AType);
        return UserId;
    }
};

TEST_F(TAgeCheckTest, AgeFollowsTheDateAndIdDetailsFollowIdSeen)
{
    TAgeCheckForm Form(FClock);
    EXPECT_EQ(Form.windowTitle(), "Record age check");
    EXPECT_EQ(AgeText(&Form), "Age: enter a valid date of birth");
    // The clock stands at 5 March 2024.
    struct TCase {
        QString Dob;
        QString Age;
    };
    // Ages count whole years against the test clock. A birthday on the clock's day completes the
    // year, and one a few days later does not yet. A date on the clock's own day gives 0, the next
    // day is in the future, and an impossible day is invalid. Both plain digits and slashed dates
    // are read.
    const std::vector<TCase> Cases = {
        {"10032008", "Age: 15 years"},
        {"05/03/2006", "Age: 18 years"},
        {"05032024", "Age: 0 years"},
        {"06032024", "Age: enter a valid date of birth"},
        {"31022008", "Age: enter a valid date of birth"},
    };
    for (const TCase &Case : Cases) {
        Edit(&Form, "edtDob")->setText(Case.Dob);
        EXPECT_EQ(AgeText(&Form), Case.Age) << Case.Dob.toStdString();
    }

    QComboBox *IdType = Combo(&Form, "cmbIdType");
    QLineEdit *Number = Edit(&Form, "edtIdNumber");
    QWidget *Keyboard = Form.findChild<QPushButton *>("btnEnterNumber");
    EXPECT_FALSE(IdType->isEnabled());
    // Index 1 of ID seen enables the type, the number and the keyboard button. Index 2 disables
    // them and clears them, and going back to 1 leaves them cleared.
    Combo(&Form, "cmbIdSeen")->setCurrentIndex(1);
    IdType->setCurrentIndex(1);
    Number->setText("P123");
    EXPECT_TRUE(IdType->isEnabled() && Number->isEnabled() && Keyboard->isEnabled());
    Combo(&Form, "cmbIdSeen")->setCurrentIndex(2);
    EXPECT_FALSE(IdType->isEnabled() || Number->isEnabled() || Keyboard->isEnabled());
    EXPECT_EQ(IdType->currentText(), "No number recorded");
    EXPECT_EQ(Number->text(), "");
    Combo(&Form, "cmbIdSeen")->setCurrentIndex(1);
    EXPECT_TRUE(IdType->isEnabled() && Number->isEnabled());
    EXPECT_EQ(IdType->currentIndex(), 0);
    EXPECT_EQ(Number->text(), "");
}

TEST_F(TAgeCheckTest, KeyboardsFillTheDateAndCutTheNumberAtEightyCharacters)
{
    TAgeCheckForm Form(FClock);
    Edit(&Form, "edtDob")->setText("10/03/2008");
    Combo(&Form, "cmbIdSeen")->setCurrentIndex(1);
    TTouchPromptShown DateShown;
    FDriver.Queue(
        [&DateShown](QWidget *AModal) { DateShown = AnswerKeyboard(AModal, "01022000"); });
    // The date keyboard opens on the field's digits with the slashes dropped.
    ClickCaption(&Form, "Enter date");
    EXPECT_EQ(DateShown.Title, "Date of birth - DDMMYYYY");
    EXPECT_EQ(DateShown.Entry, "10032008");
    EXPECT_EQ(Edit(&Form, "edtDob")->text(), "01022000");
    EXPECT_EQ(AgeText(&Form), "Age: 24 years");

    std::string Long;
    // This builds 81 two-byte UTF-8 characters, so the cut counts characters: 80 of them remain,
    // not 80 bytes.
    for (int Index = 0; Index < 81; ++Index)
        Long += "\xC3\xA9";
    TTouchPromptShown NumberShown;
    FDriver.Queue([&NumberShown, Long](QWidget *AModal) {
        NumberShown = AnswerKeyboard(AModal, Long.c_str());
    });
    ClickCaption(&Form, "Enter number");
    EXPECT_EQ(NumberShown.Title, "ID number (optional)");
    EXPECT_EQ(Edit(&Form, "edtIdNumber")->text(), QString(80, QChar(0xE9)));

    // A cancelled keyboard leaves the text alone.
    FDriver.Queue([](QWidget *AModal) { AnswerKeyboard(AModal, nullptr); });
    ClickCaption(&Form, "Enter date");
    EXPECT_EQ(Edit(&Form, "edtDob")->text(), "01022000");
}

TEST_F(TAgeCheckTest, EntryMistakesAreWarnedWithTheFormOpen)
{
    SignOnClerk("STANDARD");
    struct TCase {
        TFormEntry Entry;
        const char *Decision;
        QString Warning;
    };
    // Each case breaks one rule: an empty date, a dashed date, ID seen left unanswered, a number
    // with no ID type, or a date in the future.
    const std::vector<TCase> Cases = {
        {{"", 1, 0, ""}, "Service approved", "Enter a valid date of birth as DD/MM/YYYY."},
        {{"10-03-2008", 1, 0, ""}, "Service refused", "Enter a valid date of birth as DD/MM/YYYY."},
        {{"10032008", 0, 0, ""}, "Service approved", "Choose Yes or No for ID seen."},
        {{"10032008", 1, 0, "P123"},
         "Service approved",
         "Choose the type of ID for the number entered."},
        {{"06032024", 2, 0, ""},
         "Service refused",
         "Enter a valid date of birth that is not in the future."},
    };
    for (const TCase &Case : Cases) {
        QString Warning;
        QueueForm(Case.Entry, Case.Decision, &Warning);
        PressAgeCheck();
        EXPECT_EQ(Warning, Case.Warning) << Case.Entry.Dob.toStdString();
    }
    // Every case ends in Cancel after its warning, so no row may be saved.
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TAgeCheckTest, CancelEscapeAndCloseRecordNothing)
{
    // These are three ways to close the form without a decision: the Cancel button, the Escape key
    // and closing the window.
    const std::vector<std::function<void(QWidget *)>> Ways = {
        [](QWidget *AModal) { ClickCaption(AModal, "Cancel"); },
        [](QWidget *AModal) {
            QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(AModal, &Escape);
        },
        [](QWidget *AModal) { AModal->close(); },
    };
    for (const auto &Way : Ways) {
        FDriver.Queue([Way](QWidget *AModal) {
            Fill(AModal, {"10032008", 1, 1, "P1"});
            Way(AModal);
        });
        TAgeCheckDetails Details;
        // InputAgeCheck is called directly, with no clerk signed on, and must answer false for
        // each way.
        EXPECT_FALSE(InputAgeCheck(FClock, Details));
    }
    SignOnClerk("STANDARD");
    const std::string BarBefore = Bar();
    FDriver.Queue([](QWidget *AModal) {
        Fill(AModal, {"10032008", 1, 1, "P1"});
        ClickCaption(AModal, "Cancel");
    });
    PressAgeCheck();
    // With no decision made, the bar keeps the text it had.
    EXPECT_EQ(Bar(), BarBefore);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TAgeCheckTest, ClerkChecksAreSavedJournalledAndShown)
{
    const int32_t UserId = SignOnClerk("STANDARD");
    // ID seen with neither type nor number is a whole record.
    QueueForm({"10032008", 1, 0, ""}, "Service refused");
    PressAgeCheck();
    EXPECT_EQ(Bar(), "AGE CHECK SAVED");
    EXPECT_EQ(BarValue(), "REFUSED");

    // With a bill open, the check records the bill's id but adds no line to the bill.
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    ASSERT_GT(BillId, 0);
    OpenBillFromList(QString::fromStdString(OpenBillRow(BillId)));
    ASSERT_EQ(Sale().Bill().Id, BillId);
    QueueForm({"01/01/1990", 1, 2, " D-77 "}, "Service approved");
    PressAgeCheck();
    EXPECT_EQ(BarValue(), "APPROVED");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(Sale().Bill().Lines.size(), 0u);

    const std::string User = std::to_string(UserId);
    // The first row has an empty type and number and bill 0, as no bill was open. The second row
    // has the number trimmed and index 2's type, with ages 15 and 34.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2008-03-10|15|1|||REFUSED|" + User + "|Ann|0",
                                                "1990-01-01|34|1|DRIVING_LICENCE|D-77|APPROVED|" +
                                                    User + "|Ann|" + std::to_string(BillId)}));
    const std::string Journal = this->Journal();
    // The journal numbers the records in the order they were saved.
    EXPECT_NE(Journal.find("AGE CHECK | Record 1 | REFUSED"), std::string::npos) << Journal;
    EXPECT_NE(Journal.find("AGE CHECK | Record 2 | APPROVED"), std::string::npos) << Journal;
}

TEST_F(TAgeCheckTest, TraineeChecksAreShownButNotRecorded)
{
    SignOnClerk("TRAINEE");
    QueueForm({"10032008", 2, 0, ""}, "Service approved");
    PressAgeCheck();
    // A trainee's check shows its result on the bar, but nothing reaches the table or the journal.
    EXPECT_EQ(Bar(), "TRAINING AGE CHECK");
    EXPECT_EQ(BarValue(), "NOT RECORDED");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Journal().find("AGE CHECK"), std::string::npos);
}

TEST_F(TAgeCheckTest, AStoreFailureSaysNotSavedAndLeavesTheBar)
{
    SignOnClerk("STANDARD");
    // The trigger aborts every insert into age_checks with a known message, so the save fails in
    // the store.
    FStore->Sql().ExecSQL(SALES,
                          "CREATE TRIGGER test_age_check_refused BEFORE INSERT ON age_checks "
                          "BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
    const std::string BarBefore = Bar();
    QString Box;
    QueueForm({"10032008", 2, 0, ""}, "Service approved", nullptr, &Box);
    PressAgeCheck();
    // The store's own message is carried into the box after its fixed opening.
    EXPECT_TRUE(Box.startsWith("The age check was not saved. ") && Box.contains("disk refused"))
        << Box.toStdString();
    EXPECT_EQ(Bar(), BarBefore);
    EXPECT_TRUE(Rows().empty());
}

// A journal that cannot be written must not call a saved check unsaved, or the clerk records
// it a second time.
TEST_F(TAgeCheckTest, AJournalFailureAfterTheRowIsSavedStillReportsItSaved)
{
    SignOnClerk("STANDARD");
    // A plain file where the journal's folder belongs makes creating that folder fail, while the
    // table still accepts the row.
    WriteFileText(FDir.Path() + "sales", "a file where the journal folder belongs");
    QString Box;
    QueueForm({"10032008", 2, 0, ""}, "Service approved", nullptr, &Box);
    PressAgeCheck();
    // The row is saved before the journal is written, so the box names record 1 and the bar still
    // says the check was saved.
    EXPECT_EQ(Box, "The sales journal could not be written, so the age check saved as record 1 "
                   "was not journalled: The sales journal folder could not be created.");
    EXPECT_EQ(Bar(), "JOURNAL NOT WRITTEN");
    EXPECT_EQ(BarValue(), "AGE CHECK SAVED");
    EXPECT_EQ(Rows().size(), 1u);
}

} // namespace
