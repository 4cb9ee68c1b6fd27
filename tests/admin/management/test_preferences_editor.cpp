// The preferences editor, offscreen on a real store and a 1024 x 768 screen: each field's rule
// in order, the reconciliation and currency locks, the till name and the Back Office status,
// touch entry, the window that stays open, and the sales reset with its refusals, its
// question and its typed confirmation.
#include "uAdminDialogs.h"
#include "uAdminMenus.h"
#include "uBackOfficeSync.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uConfigFolder.h"
#include "uCoreStore.h"
#include "uModalDriver.h"
#include "uPeerPresence.h"
#include "uPreferencesEditor.h"
#include "uPrinterSandbox.h"
#include "uResponsiveUi.h"
#include "uSalesStore.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Drives the preferences editor through Qt inside a Google Test fixture: each test builds an
// editor on the fixture's store, Back Office link and peer presence, types into fields found by
// object name, presses buttons and reads back the text of whatever box the modal driver answers.
// Stored results are checked by querying app_settings and the sales tables directly rather than
// through the editor. A modal handler must be queued before the click that opens its dialog, and
// where one dialog leads to another the next handler is queued from inside the previous one, so
// the order of Queue calls follows the order the dialogs appear. The fixture replaces COMPUTERNAME
// with a padded name for each test and restores it afterwards.
const QRect WORK_AREA(0, 0, 1024, 768);

// These are compared as whole strings against what the editor shows, so any change of wording in
// the editor fails the tests that use them.
const char SAVED_TEXT[] = "Preferences saved.";
const char GROUP_TEXT[] = "Till Group Number must be between 1 and 9999.";
const char POLL_TEXT[] = "Enter the daily Back Office poll time as 24-hour HH:MM.";
const char IDLE_TEXT[] = "Clerk idle logout must be between 0 and 86400 seconds.";
// Matched exactly, including the \r\n pairs between paragraphs.
const char RESET_QUESTION[] =
    "This permanently deletes all bills, sales, receipt records, refund records, payment "
    "provider records and Z reads held on this till.\r\n\r\nHMRC requires relevant business "
    "and sales records to be retained for at least six years. Make sure the records are no "
    "longer required.\r\n\r\nThis cannot be undone. It does not delete Back Office data, change "
    "products, layouts, stock levels or settings, and it does not refund payments with your "
    "payment provider. Complete any required payment-provider refunds first.\r\n\r\nDo you want "
    "to continue?";
const char NOT_MATCHED_TEXT[] = "Sales data was not reset. The confirmation did not match.";

// Writes a picture only when ZELKO_TEST_GRAB_DIR is set and non-empty, and otherwise returns at
// once, so no test result depends on it. Pending events are processed first so layout and painting
// are finished before the grab.
void SaveEditorGrab(QWidget *AWidget, const std::string &AName)
{
    const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
    if (!Folder || !*Folder)
        return;
    QApplication::processEvents();
    AWidget->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
}

// Fixture that adds the Back Office link, peer presence and editor form to the base store test,
// plus helpers to reach fields, press buttons and read or write settings directly.
class TPreferencesEditorTest : public TStoreTest {
protected:
    // The till location goes with the identity record, into this test's own folder.
    TConfigFolder FConfig;
    // The link and presence are built only after the base setup, since both take Store().
    // COMPUTERNAME is padded with blanks so tests can see the editor trim it, and its previous
    // value is kept (null when unset) for TearDown.
    void SetUp() override
    {
        TStoreTest::SetUp();
        FBackOffice = std::make_unique<TBackOfficeLink>(Store(), FPrinters, FIdentity);
        FPresence = std::make_unique<TPeerPresence>(Store(), FIdentity);
        EnsureApplication();
        const char *Name = std::getenv("COMPUTERNAME");
        FSavedComputerName = Name ? std::make_unique<std::string>(Name) : nullptr;
        setenv("COMPUTERNAME", "  BAR-TILL-2  ", 1);
    }
    // Objects go in the reverse of the order they were made, the form first since it was built
    // from the link and presence; the environment is restored before the base store is torn down.
    void TearDown() override
    {
        FForm.reset();
        FPresence.reset();
        FBackOffice.reset();
        if (FSavedComputerName)
            setenv("COMPUTERNAME", FSavedComputerName->c_str(), 1);
        else
            unsetenv("COMPUTERNAME");
        TStoreTest::TearDown();
    }
    // The editor shown (not modally), so its fields can be typed into and its buttons pressed.
    TfrmPreferencesEditor &ShowEditor()
    {
        // Each call replaces any earlier form, so a test can show a fresh editor that reloads
        // everything from the store. The fixed monitor gives it the 1024 x 768 work area,
        // WA_DontShowOnScreen keeps it offscreen while still laid out, and processing events lets
        // show() finish.
        FForm = std::make_unique<TfrmPreferencesEditor>(Store(), *FBackOffice, *FPresence, nullptr);
        UseFixedTestMonitor(FForm.get(), WORK_AREA);
        FForm->setAttribute(Qt::WA_DontShowOnScreen);
        FForm->show();
        QApplication::processEvents();
        return *FForm;
    }
    // findChild returns nullptr for an unknown name, and Type dereferences it at once, so names
    // must match the editor's object names exactly.
    QLineEdit *Edit(const char *AName) { return FForm->findChild<QLineEdit *>(AName); }
    QComboBox *Combo(const char *AName) { return FForm->findChild<QComboBox *>(AName); }
    // Sets the text directly, without the keypad or keyboard that a click on the field opens.
    void Type(const char *AName, const QString &AText) { Edit(AName)->setText(AText); }
    // Presses the button and hands back the text of the box it shows ("" for none).
    std::string Press(const char *AButton)
    {
        QString Text;
        FDriver.QueueMessageBox(&Text);
        ClickWidget(FForm->findChild<QPushButton *>(AButton));
        return Text.toStdString();
    }
    std::string Setting(const std::string &AKey)
    {
        return Store().Sql().QueryString(CORE, "SELECT v FROM app_settings WHERE k=:p1;", {AKey},
                                         "<none>");
    }
    void PutSetting(const std::string &AKey, const std::string &AValue)
    {
        // INSERT OR REPLACE lets the same key be set again on every loop pass without clearing it
        // first.
        Store().Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                              {AKey, AValue});
    }
    void AddSale()
    {
        // Always the same row; two calls give two sales with sale_no 1, which the reset test
        // counts as two records.
        Store().Sql().ExecSQL(SALES, "INSERT INTO sales (sale_no, sale_datetime, user_id, total) "
                                     "VALUES (1, '2024-03-05 10:00:00', 1, 5);");
    }
    void OpenTillSession()
    {
        // An OPEN row is what the editor's session checks in these tests react to.
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO cash_reconciliation_sessions (status) VALUES ('OPEN');");
    }
    int32_t SalesCount()
    {
        // -1 is the fallback when the query returns nothing, so it cannot be mistaken for an empty
        // table.
        return Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sales;", {}, -1);
    }

    // Answers the modal dialogs in the order their handlers were queued.
    TModalDriver FDriver;
    // What the editor reports on and restarts; the link is never started unless a test does.
    TPrinterConnections FPrinters = SandboxPrinters();
    const TTillIdentity FIdentity;
    std::unique_ptr<TBackOfficeLink> FBackOffice;
    std::unique_ptr<TPeerPresence> FPresence;
    // Held by the fixture so the helpers can search its children; reset first in TearDown.
    std::unique_ptr<TfrmPreferencesEditor> FForm;

private:
    // Null when COMPUTERNAME was unset before the test, which makes TearDown unset it again.
    std::unique_ptr<std::string> FSavedComputerName;
};

TEST_F(TPreferencesEditorTest, SaveChecksEachFieldInOrderAndStoresNothingUntilAllAreGood)
{
    const struct {
        const char *Field;
        const char *Text;
        const char *Message;
    } Cases[] = {
        {"edtVatRate", "abc", "Enter a valid VAT rate."},
        {"edtVatRate", "-0.5", "VAT rate cannot be negative."},
        {"edtSaleNo", "0", "Current Sale No must be 1 or higher."},
        {"edtSaleNo", "first", "Current Sale No must be 1 or higher."},
        {"edtTillGroupNumber", "0", GROUP_TEXT},
        {"edtTillGroupNumber", "", GROUP_TEXT},
        {"edtBackOfficePollTime", "3:00", POLL_TEXT},
        {"edtBackOfficePollTime", "24:00", POLL_TEXT},
        {"edtClerkIdleLogout", "", IDLE_TEXT},
        {"edtClerkIdleLogout", "86401", IDLE_TEXT},
        {"edtClerkIdleLogout", "-1", IDLE_TEXT},
    };
    // A fresh editor on each pass keeps earlier typed values from carrying over. The till name is
    // set to "Refused" so that any store, even a partial one, would show up as a non-empty till
    // name.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Field) + " \"" + Case.Text + "\"");
        ShowEditor();
        Type("edtTillName", "Refused");
        Type(Case.Field, Case.Text);
        // Every field after this one is bad too, so only the order picks the message.
        const char *const Order[] = {"edtVatRate", "edtSaleNo", "edtTillGroupNumber",
                                     "edtBackOfficePollTime", "edtClerkIdleLogout"};
        // After turns true on the case's own field, so only later fields get "x". For the
        // edtSaleNo cases the VAT rate keeps its loaded value, Sale No gets the bad text, and
        // group number, poll time and idle logout all get "x"; earlier fields must therefore load
        // valid values.
        bool After = false;
        for (const char *Field : Order) {
            if (After)
                Type(Field, "x");
            After = After || std::string(Field) == Case.Field;
        }
        // A refused save must leave Modified false and store nothing.
        EXPECT_EQ(Press("btnSave"), Case.Message);
        EXPECT_FALSE(FForm->Modified());
        EXPECT_EQ(Store().Core().LoadPreferences().TillName, "");
    }

    const struct {
        const char *Field;
        const char *Text;
        const char *Key;
        const char *Stored;
    } Accepted[] = {
        {"edtBackOfficePollTime", "03:00", "backoffice_poll_time", "03:00"},
        {"edtBackOfficePollTime", "23:59", "backoffice_poll_time", "23:59"},
        {"edtClerkIdleLogout", "0", "clerk_idle_logout_seconds", "0"},
        {"edtVatRate", " 17.5 ", "vat_rate", "17.5"},
        {"edtTillGroupNumber", "9999", "till_group_number", "9999"},
    };
    // Each accepted case changes one field on a fresh editor while the others keep their loaded
    // values; " 17.5 " shows that blanks are trimmed before the value is stored.
    for (const auto &Case : Accepted) {
        SCOPED_TRACE(std::string(Case.Field) + " \"" + Case.Text + "\"");
        ShowEditor();
        Type(Case.Field, Case.Text);
        EXPECT_EQ(Press("btnSave"), SAVED_TEXT);
        EXPECT_EQ(Setting(Case.Key), Case.Stored);
        // The window stays open for another save.
        EXPECT_TRUE(FForm->isVisible());
        EXPECT_TRUE(FForm->Modified());
    }
    // The idle logout of 0 saved earlier survives the later saves, since each fresh editor loads
    // it and saves it back unchanged.
    EXPECT_EQ(Store().Core().LoadPreferences().ClerkIdleLogoutSeconds, 0);
}

TEST_F(TPreferencesEditorTest, ReconciliationCannotBeTurnedOffWhileOpenNorOnOverOpenOrders)
{
    const struct {
        const char *Name;
        bool StoredOn;
        bool SessionOpen;
        bool OpenBill;
        int Choice; // 0 "On", 1 "Off"
        const char *Message;
    } Cases[] = {
        {"off while open, stored off", false, true, false, 1,
         "Close the current till session before disabling reconciliation."},
        {"off while open, stored on", true, true, false, 1,
         "Close the current till session before disabling reconciliation."},
        {"on over an open order", false, false, true, 0,
         "Close all open orders before enabling reconciliation."},
        {"kept on over an open order", true, false, true, 0, SAVED_TEXT},
        {"off with the till closed", true, false, false, 1, SAVED_TEXT},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Both tables are emptied each pass so a session or bill from an earlier case cannot
        // decide this one.
        Store().Sql().ExecSQL(SALES, "DELETE FROM cash_reconciliation_sessions;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM bills;");
        PutSetting("daily_reconciliation_enabled", Case.StoredOn ? "1" : "0");
        if (Case.SessionOpen)
            OpenTillSession();
        if (Case.OpenBill)
            Store().Sales().CreateBill(1, "Admin", false);
        ShowEditor();
        Combo("cbDailyReconciliation")->setCurrentIndex(Case.Choice);
        EXPECT_EQ(Press("btnSave"), Case.Message);
        // The expected stored value follows from the message: on a refusal the stored setting
        // stays as it was, on a save it takes the choice. For "kept on over an open order" it is
        // stored "1", choice 0, saved, so "1".
        const bool Saved = std::string(Case.Message) == SAVED_TEXT;
        EXPECT_EQ(Setting("daily_reconciliation_enabled"),
                  Saved ? (Case.Choice == 0 ? "1" : "0") : (Case.StoredOn ? "1" : "0"));
    }
}

TEST_F(TPreferencesEditorTest, TheCurrencyIsLockedOnceTradingDataExists)
{
    const struct {
        const char *Name;
        std::function<void()> Arrange;
        bool Enabled;
    } Cases[] = {
        {"an empty till", [] {}, true},
        {"a sale", [this] { AddSale(); }, false},
        {"an open bill", [this] { Store().Sales().CreateBill(1, "Admin", false); }, false},
        {"an open till session", [this] { OpenTillSession(); }, false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // All three tables are emptied so that only the current case's trading data exists when
        // the editor loads.
        Store().Sql().ExecSQL(SALES, "DELETE FROM sales;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM bills;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM cash_reconciliation_sessions;");
        PutSetting("currency_code", "GBP");
        // The till may be open for the day while the currency is looked at.
        PutSetting("daily_reconciliation_enabled", "1");
        // Each case's std::function captures the fixture and adds at most one kind of trading
        // data.
        Case.Arrange();
        ShowEditor();
        QComboBox *Currency = Combo("cbCurrency");
        EXPECT_EQ(Currency->currentText(), "GBP");
        EXPECT_EQ(Currency->isEnabled(), Case.Enabled);
        // What a locked list shows is what is saved: the stored currency.
        if (Case.Enabled)
            Currency->setCurrentText("EUR");
        EXPECT_EQ(Press("btnSave"), SAVED_TEXT);
        EXPECT_EQ(Setting("currency_code"), Case.Enabled ? "EUR" : "GBP");
    }
}

TEST_F(TPreferencesEditorTest, ABlankTillNameShowsTheComputerNameAndNamesAreCutAtAWholeCharacter)
{
    // With no stored name the field shows COMPUTERNAME trimmed, and a save without touching it
    // stores that trimmed name. The group number field's four-character limit fits its upper bound
    // of 9999.
    ShowEditor();
    EXPECT_EQ(Edit("edtTillName")->text(), "BAR-TILL-2");
    EXPECT_EQ(Edit("edtTillLocation")->text(), "");
    EXPECT_EQ(Edit("edtTillGroupNumber")->maxLength(), 4);
    EXPECT_EQ(Press("btnSave"), SAVED_TEXT);
    EXPECT_EQ(Setting("till_name"), "BAR-TILL-2");

    // 201 bytes: one letter and a hundred two-byte letters; 160 bytes would split the last.
    std::string Long = "a";
    for (int Index = 0; Index < 100; ++Index)
        Long += "\xC3\xA9";
    // Blanks around the name are trimmed first, leaving 201 bytes; the cut keeps 159 bytes, "a"
    // plus 79 two-byte letters, because 160 would end inside the 80th. The location, given without
    // blanks, is cut the same way.
    Type("edtTillName", QString::fromStdString("  " + Long + "  "));
    Type("edtTillLocation", QString::fromStdString(Long));
    EXPECT_EQ(Press("btnSave"), SAVED_TEXT);
    EXPECT_EQ(Setting("till_name"), Long.substr(0, 159));
    EXPECT_EQ(Setting("till_location"), Long.substr(0, 159));

    // A stored name is shown as stored.
    ShowEditor();
    EXPECT_EQ(Edit("edtTillName")->text().toStdString(), Long.substr(0, 159));
}

TEST_F(TPreferencesEditorTest, TheStatusLineTellsTheStateOfTheBackOfficeLink)
{
    const struct {
        const char *Attempt;
        const char *Success;
        const char *Error;
        const char *Shown;
    } Cases[] = {
        {"", "", "", "Back Office: heartbeat is not running."},
        {"2024-03-05 09:59:30", "", "No valid till identity is available.",
         "Back Office: heartbeat is not running. Last attempt 2024-03-05 09:59:30. Error: No "
         "valid till identity is available."},
        {"2024-03-05 09:59:30", "2024-03-05 09:59:31", "",
         "Back Office: last successful sync 2024-03-05 09:59:31. Last attempt 2024-03-05 "
         "09:59:30."},
    };
    for (const auto &Case : Cases) {
        // Values are stored as empty strings rather than deleted, so an empty value must read as
        // no value; the first case stores all three empty.
        PutSetting("backoffice_last_attempt_at", Case.Attempt);
        PutSetting("backoffice_last_success_at", Case.Success);
        PutSetting("backoffice_last_error", Case.Error);
        ShowEditor();
        EXPECT_EQ(FForm->findChild<QLabel *>("lblBackOfficeStatus")->text().toStdString(),
                  Case.Shown);
    }
}

TEST_F(TPreferencesEditorTest, TheStatusLineShowsTheOutcomeOfTheLastCycle)
{
    const TTestTillIdentity Identity;
    bool Online = true;
    // The link is replaced with one whose transport answers from Online, captured by reference so
    // that flipping it changes the next cycle. It sets AError when offline and a response when
    // online, and returns Online as the outcome.
    FBackOffice = std::make_unique<TBackOfficeLink>(
        Store(), FPrinters, Identity.Identity(),
        [&Online](const std::string &, const std::string &, std::string &AResponse,
                  std::string &AError) {
            if (!Online)
                AError = "The back-office service did not respond.";
            else // the day's archive poll completes at once, so no cycle follows
                AResponse = R"({"ok":true,"archive_poll_completed":true})";
            return Online;
        });
    // Start, and later RequestSync, are each followed by CollectBackOfficeCycle before the status
    // is read.
    FBackOffice->Start();
    CollectBackOfficeCycle(*FBackOffice);
    // The status line as a person sees it, at the foot of the scrolled form.
    const auto ShowStatus = [this] {
        ShowEditor();
        QLabel *Status = FForm->findChild<QLabel *>("lblBackOfficeStatus");
        FForm->findChild<QScrollArea *>()->ensureWidgetVisible(Status);
        return Status->text();
    };
    const QString Success = ShowStatus();
    EXPECT_TRUE(Success.startsWith("Back Office: last successful sync ")) << Success.toStdString();
    EXPECT_FALSE(Success.contains("Error")) << Success.toStdString();
    SaveEditorGrab(FForm.get(), "preferences_sync_success.png");

    Online = false;
    FBackOffice->RequestSync();
    CollectBackOfficeCycle(*FBackOffice);
    const QString Failure = ShowStatus();
    EXPECT_TRUE(Failure.endsWith(" Error: The back-office service did not respond."))
        << Failure.toStdString();
    SaveEditorGrab(FForm.get(), "preferences_sync_failure.png");
    // The link is stopped before the test ends since this test started it.
    FBackOffice->Stop();
}

TEST_F(TPreferencesEditorTest, TouchingAFieldOpensTheKeyboardOrAKeypad)
{
    ShowEditor();
    const struct {
        const char *Field;
        const char *Title;
        std::vector<const char *> Keys;
        const char *Result;
    } Cases[] = {
        {"edtVatRate", "VAT Rate %", {"Clear", "1", "7", ".", "5", "."}, "17.5"},
        {"edtBackOfficePollTime",
         "Daily Back Office Poll",
         {"Clear", "0", "4", ":", "3", "0"},
         "04:30"},
        // The field takes four digits, and so does its keypad.
        {"edtTillGroupNumber", "Till Group Number", {"Clear", "1", "2", "3", "4", "5"}, "1234"},
        {"edtSaleNo", "Current Sale No", {"Back", "Back", "7"}, "7"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Field);
        // The field is emptied first; the handler is queued before the click because the click
        // opens the keypad modally and returns only after Enter.
        Type(Case.Field, "");
        FDriver.Queue([&Case](QWidget *AModal) {
            EXPECT_EQ(AModal->windowTitle().toStdString(), Case.Title);
            // Traced results: VAT keys 1 7 . 5 . give "17.5", so the second point is ignored; five
            // digits on the group keypad keep only the first four, "1234"; Back twice on an empty
            // Sale No does nothing and 7 gives "7".
            for (const char *Key : Case.Keys)
                ClickCaption(AModal, Key);
            SaveEditorGrab(AModal, std::string("keypad-") + Case.Field + ".png");
            ClickCaption(AModal, "Enter");
        });
        ClickWidget(Edit(Case.Field));
        EXPECT_EQ(Edit(Case.Field)->text().toStdString(), Case.Result);
    }

    // Names go in on the on-screen keyboard, starting from what the field holds.
    FDriver.Queue([](QWidget *AModal) {
        EXPECT_EQ(AModal->objectName(), "TextKeyboardForm");
        EXPECT_EQ(AModal->findChild<QLineEdit *>("FEdit")->text(), "BAR-TILL-2");
        AModal->findChild<QLineEdit *>("FEdit")->setText("MAIN BAR");
        ClickCaption(AModal, "ENTER");
    });
    ClickWidget(Edit("edtTillName"));
    EXPECT_EQ(Edit("edtTillName")->text(), "MAIN BAR");
    // Cancel keeps what was there.
    FDriver.Queue([](QWidget *AModal) { ClickCaption(AModal, "Cancel"); });
    // The VAT field still holds "17.5" from the keypad pass above.
    ClickWidget(Edit("edtVatRate"));
    EXPECT_EQ(Edit("edtVatRate")->text(), "17.5");
}

// On a screen too short for the full page the rows fold into two columns: every row and
// command is in view with nothing to scroll, up and down or sideways.
TEST_F(TPreferencesEditorTest, FitsASmallScreenWithEveryRowInView)
{
    ShowEditor();
    SaveEditorGrab(FForm.get(), "preferences-small.png");
    // The frame must lie within the work area and neither scroll bar may show.
    EXPECT_TRUE(WORK_AREA.contains(FForm->frameGeometry()))
        << FForm->width() << "x" << FForm->height();
    auto *Scroll = FForm->findChild<QScrollArea *>("scrClient");
    ASSERT_NE(Scroll, nullptr);
    EXPECT_FALSE(Scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible());
    const QRect View = Scroll->viewport()->rect();
    for (const char *Name :
         {"edtTillName", "cbCurrency", "cbModifierMenu", "edtVatRate", "cbAllowZReadWhileClockedIn",
          "btnSave", "btnResetSales", "btnClose"}) {
        auto *Control = FForm->findChild<QWidget *>(Name);
        ASSERT_NE(Control, nullptr) << Name;
        // Each control's rectangle, mapped into viewport coordinates, must lie wholly inside the
        // viewport.
        EXPECT_TRUE(
            View.contains(QRect(Control->mapTo(Scroll->viewport(), QPoint(0, 0)), Control->size())))
            << Name;
    }
}

TEST_F(TPreferencesEditorTest, TheAdminMenuThatOpensItNeedsNoScrollingEither)
{
    // A stack menu, checked against the same work area and scroll bars as the editor.
    TfrmAdminMenu Menu(nullptr);
    UseFixedTestMonitor(&Menu, WORK_AREA);
    Menu.setAttribute(Qt::WA_DontShowOnScreen);
    Menu.show();
    QApplication::processEvents();
    SaveEditorGrab(&Menu, "admin-menu.png");
    EXPECT_TRUE(WORK_AREA.contains(Menu.frameGeometry()));
    auto *Scroll = Menu.findChild<QScrollArea *>("scrClient");
    ASSERT_NE(Scroll, nullptr);
    EXPECT_FALSE(Scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible());
}

TEST_F(TPreferencesEditorTest, EditPreferencesTellsWhetherAnythingWasStored)
{
    // EditPreferences shows the editor modally and returns only after Close, so the handler for
    // the editor window is queued first. When saving, a second handler for the saved box is queued
    // before Save is pressed. The result is true only when a save happened during that session.
    const auto Run = [this](bool ASave) {
        FDriver.Queue([this, ASave](QWidget *AModal) {
            ASSERT_EQ(AModal->objectName(), "frmPreferencesEditor");
            if (ASave) {
                QString Text;
                FDriver.QueueMessageBox(&Text);
                ClickWidget(AModal->findChild<QPushButton *>("btnSave"));
                EXPECT_EQ(Text.toStdString(), SAVED_TEXT);
            }
            ClickWidget(AModal->findChild<QPushButton *>("btnClose"));
        });
        return EditPreferences(Store(), *FBackOffice, *FPresence);
    };
    EXPECT_FALSE(Run(false));
    EXPECT_TRUE(Run(true));
}

class TSalesResetClickTest : public TPreferencesEditorTest {
protected:
    // Answers the question with ACaption ("Yes" or "No"), then the typed confirmation with
    // APhrase (nullptr cancels it), then the box that follows into AFinal.
    void QueueReset(const char *AAnswer, const char *APhrase, QString *AFinal)
    {
        // Handlers are queued in the order the dialogs open: question, then the typed prompt only
        // after Yes, then the final box only when both a phrase and AFinal are given. Each is
        // queued before the click or answer that opens its dialog.
        FDriver.Queue([this, AAnswer, APhrase, AFinal](QWidget *AQuestion) {
            EXPECT_EQ(static_cast<QMessageBox *>(AQuestion)->text().toStdString(), RESET_QUESTION);
            SaveEditorGrab(AQuestion, "reset-question.png");
            // After No no prompt handler is queued, so the reset must stop at the question.
            if (std::string(AAnswer) == "Yes")
                FDriver.Queue([this, APhrase, AFinal](QWidget *APrompt) {
                    const TTouchPromptShown Shown = ReadTouchPrompt(APrompt);
                    EXPECT_EQ(Shown.Title, "Confirm Sales Reset");
                    EXPECT_EQ(Shown.Prompt,
                              "Type RESET SALES to permanently delete the local sales data:");
                    EXPECT_EQ(Shown.Entry, "");
                    SaveEditorGrab(APrompt, "reset-prompt.png");
                    // With a null phrase the prompt is cancelled and no final box is expected,
                    // matching the silent cancel in the phrase test.
                    if (APhrase && AFinal)
                        FDriver.Queue([AFinal](QWidget *ABox) {
                            SaveEditorGrab(ABox, "reset-answer.png");
                            *AFinal = static_cast<QMessageBox *>(ABox)->text();
                            ClickCaption(ABox, "OK");
                        });
                    AnswerTouchPrompt(APrompt, APhrase);
                });
            ClickCaption(AQuestion, AAnswer);
        });
    }
    // Only clicks; callers queue the dialog handlers with QueueReset first.
    void Reset() { ClickWidget(FForm->findChild<QPushButton *>("btnResetSales")); }
};

TEST_F(TSalesResetClickTest, RefusalsComeBeforeTheQuestion)
{
    const struct {
        const char *Name;
        std::function<void()> Arrange;
        const char *Message;
    } Cases[] = {
        {"an open bill", [this] { Store().Sales().CreateBill(1, "Admin", false); },
         "Complete or cancel every open order before resetting sales."},
        {"an open till session", [this] { OpenTillSession(); },
         "Close the current till session before resetting sales."},
        {"a sale waiting for the Back Office after a sync",
         [this] { PutSetting("backoffice_last_success_at", "2024-03-05 09:00:00"); },
         "Some sales records have not reached the Back Office yet. Let the till finish a Back "
         "Office sync before resetting sales."},
    };
    // A single sale exists throughout, since each refusal must delete nothing; the Back Office
    // case relies on it as a sale that a stored success time does not cover.
    AddSale();
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Store().Sql().ExecSQL(SALES, "DELETE FROM bills;");
        Store().Sql().ExecSQL(SALES, "DELETE FROM cash_reconciliation_sessions;");
        Case.Arrange();
        ShowEditor();
        // Press queues only one message box, so each refusal must be the first box shown, before
        // the question.
        EXPECT_EQ(Press("btnResetSales"), Case.Message);
        EXPECT_EQ(SalesCount(), 1);
        EXPECT_FALSE(FForm->Modified());
    }
}

TEST_F(TSalesResetClickTest, OnlyTheExactPhraseResetsAndTheNumbersStartAgain)
{
    AddSale();
    AddSale();
    // An empty success time keeps the Back Office refusal from the test above out of the way.
    PutSetting("backoffice_last_success_at", "");
    // A counter of 41 shows as 42 in the field: the next sale number is the counter plus one.
    Store().Sql().ExecSQL(CORE, "UPDATE counters SET value=41 WHERE name='sale_no';");
    ShowEditor();
    ASSERT_EQ(Edit("edtSaleNo")->text(), "42");
    // Typed but never saved; after the reset the stored till name is still empty, so the reset
    // does not save the form's fields.
    Type("edtTillName", "Not saved by the reset");

    QString Final;
    // "No", then a cancelled confirmation: nothing happens and nothing is said.
    QueueReset("No", nullptr, nullptr);
    Reset();
    QueueReset("Yes", nullptr, nullptr);
    Reset();
    // Lower case does not match.
    QueueReset("Yes", "reset sales", &Final);
    Reset();
    EXPECT_EQ(Final.toStdString(), NOT_MATCHED_TEXT);
    EXPECT_EQ(SalesCount(), 2);
    EXPECT_FALSE(FForm->Modified());

    // The phrase with blanks around it is taken.
    QueueReset("Yes", " RESET SALES ", &Final);
    Reset();
    // After the trimmed phrase is accepted both sales are gone, the field and stored counter
    // restart at 1, no Z reads remain, and Modified turns true.
    EXPECT_EQ(Final.toStdString(), "Sales reset complete. 2 sale record(s) were removed. The "
                                   "next sale and bill numbers are 1.");
    EXPECT_EQ(SalesCount(), 0);
    EXPECT_EQ(Edit("edtSaleNo")->text(), "1");
    EXPECT_TRUE(FForm->Modified());
    EXPECT_EQ(Store().Core().LoadPreferences().CurrentSaleNo, 1);
    EXPECT_EQ(Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM z_reads;", {}, -1), 0);
    EXPECT_EQ(Store().Core().LoadPreferences().TillName, "");
}

TEST_F(TSalesResetClickTest, AFailingDeleteChangesNothingAndSaysWhy)
{
    AddSale();
    // A temporary trigger aborts any delete from sales with a fixed message, so the reset fails
    // partway; the final box must carry that database error text.
    Store().Sql().ExecDirect(SALES, "CREATE TEMP TRIGGER refuse_reset BEFORE DELETE ON sales "
                                    "BEGIN SELECT RAISE(ABORT, 'Disk full.'); END;");
    ShowEditor();
    QString Final;
    QueueReset("Yes", "RESET SALES", &Final);
    Reset();
    EXPECT_TRUE(Final.startsWith("Sales data could not be reset: ")) << Final.toStdString();
    EXPECT_TRUE(Final.contains("Disk full.")) << Final.toStdString();
    // The sale is still there and Modified stays false, so a failed delete counts as no change.
    EXPECT_EQ(SalesCount(), 1);
    EXPECT_FALSE(FForm->Modified());
}

} // namespace
