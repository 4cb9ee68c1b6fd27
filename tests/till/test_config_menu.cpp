// The configuration menu's actions on the till screen, offscreen on a real store: each admin
// action reaches its own editor, a save is confirmed on the message bar, and an editor that
// stored nothing leaves the bar as it was.
#include "uCoreStore.h"
#include "uResponsiveUi.h"
#include "uTillTestSupport.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>

namespace {

// Every test starts with clerk 9 added under the MANAGER role and signed on with MANAGER_CODE, on
// a fixed 1024x768 monitor rect, so the admin menu can be opened at once.
class TConfigMenuTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        UseFixedTestMonitor(FForm.get(), QRect(0, 0, 1024, 768));
        AddClerk(9, "Mia", "MANAGER");
        SignOn(MANAGER_CODE);
        // This is an ASSERT in SetUp, so a failed sign-on ends the test before any menu tile is
        // pressed.
        ASSERT_TRUE(Sale().Clerk().SignedOn());
    }
    // Opens the admin menu and touches ACaption; AThen queues what the action opens.
    void ChooseAdminAction(const std::string &ACaption, const std::function<void()> &AThen)
    {
        // The handler is queued before the tile press, since the menu opens during that press.
        // Caption and follow-up are captured by value so the lambda outlives this call.
        FDriver.Queue([ACaption, AThen](QWidget *AMenu) {
            EXPECT_EQ(AMenu->windowTitle().toStdString(), "Admin Menu");
            // AThen runs before the caption is clicked. That way the handler for whatever the
            // chosen action opens is already waiting in the driver queue when that window appears.
            if (AThen)
                AThen();
            ClickCaption(AMenu, QString::fromStdString(ACaption));
        });
        PressFunctionTile({"CONFIG_MENU"});
    }
};

TEST_F(TConfigMenuTest, APreferencesSaveIsConfirmedOnTheBar)
{
    // Closed without a save: nothing to confirm.
    FForm->ShowMessageBar("BEFORE", "");
    ChooseAdminAction("Preferences", [this] {
        FDriver.Queue([](QWidget *AEditor) {
            // ASSERT_EQ inside a queued lambda returns only from the lambda. On a wrong form the
            // test goes on, so btnClose is never clicked and the bar check below still runs.
            ASSERT_EQ(AEditor->objectName(), "frmPreferencesEditor");
            ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
        });
    });
    EXPECT_EQ(Bar(), "BEFORE");

    // QueueMessageBox writes the confirming box's text into Saved. Saved stays in scope until the
    // checks below read it.
    QString Saved;
    ChooseAdminAction("Preferences", [this, &Saved] {
        FDriver.Queue([this, &Saved](QWidget *AEditor) {
            AEditor->findChild<QLineEdit *>("edtVatRate")->setText("5");
            // The box handler must be queued before btnSave is clicked, because the confirmation
            // box appears during that click.
            FDriver.QueueMessageBox(&Saved);
            ClickWidget(AEditor->findChild<QPushButton *>("btnSave"));
            ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
        });
    });
    EXPECT_EQ(Saved.toStdString(), "Preferences saved.");
    // The bar shows the confirmation in upper case: the box says "Preferences saved.", while the
    // bar reads "PREFERENCES SAVED" with no value.
    EXPECT_EQ(Bar(), "PREFERENCES SAVED");
    EXPECT_EQ(BarValue(), "");
    // Reading the rate back from the store checks that the text "5" was saved as 5.0, not just
    // left in the field.
    EXPECT_DOUBLE_EQ(FStore->Core().LoadPreferences().VatRate, 5.0);
}

TEST_F(TConfigMenuTest, TheClerkAndPrinterScreensOpenAndASaveIsConfirmedOnTheBar)
{
    // Each pair is a menu caption and the object name its editor must have.
    const std::pair<const char *, const char *> Screens[] = {
        {"Edit Clerks", "frmClerkEditor"},
        {"Receipt Settings", "frmReceiptSettingsEditor"},
        {"Kitchen Printers", "frmKitchenPrinterEditor"},
    };
    for (const auto &[Caption, Form] : Screens) {
        SCOPED_TRACE(Caption);
        // The bar is reset each round, so a leftover message from the previous screen cannot pass
        // the check.
        FForm->ShowMessageBar("BEFORE", "");
        // The form name is copied into a std::string, so the nested handler owns its own copy.
        ChooseAdminAction(Caption, [this, Form = std::string(Form)] {
            FDriver.Queue([Form](QWidget *AEditor) {
                EXPECT_EQ(AEditor->objectName().toStdString(), Form);
                ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
            });
        });
        EXPECT_EQ(Bar(), "BEFORE");
    }

    QString Saved;
    ChooseAdminAction("Kitchen Printers", [this, &Saved] {
        FDriver.Queue([this, &Saved](QWidget *AEditor) {
            FDriver.QueueMessageBox(&Saved);
            ClickWidget(AEditor->findChild<QPushButton *>("btnSave"));
            ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
        });
    });
    EXPECT_EQ(Saved.toStdString(), "Kitchen printers saved.");
    EXPECT_EQ(Bar(), "KITCHEN PRINTERS SAVED");

    // The test page of the stored settings: the printer's own error, the bar as it was.
    FForm->ShowMessageBar("BEFORE", "");
    QString Error;
    // Only a box handler is queued, because this action opens no editor. A non-empty Error with an
    // unchanged bar means a failed test page is reported in the box alone.
    ChooseAdminAction("Test Receipt Printer", [this, &Error] { FDriver.QueueMessageBox(&Error); });
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_EQ(Bar(), "BEFORE");
}

TEST_F(TConfigMenuTest, EachActionReachesItsOwnEditorAndNothingStoredLeavesTheBar)
{
    // The stock entries open their own window; cancelled, nothing is stored.
    for (const char *Caption : {"Stock In", "Waste", "Transfer Stock"}) {
        SCOPED_TRACE(Caption);
        FForm->ShowMessageBar("BEFORE", "");
        QString Window;
        ChooseAdminAction(Caption, [this, &Window] {
            FDriver.Queue([&Window](QWidget *AEditor) {
                Window = AEditor->windowTitle();
                ClickCaption(AEditor, "Cancel");
            });
        });
        // The window title is compared with the menu caption, so each stock caption must open a
        // window with the same title.
        EXPECT_EQ(Window.toStdString(), Caption);
        EXPECT_EQ(Bar(), "BEFORE");
    }
}

TEST_F(TConfigMenuTest, TheListAndCatalogueEditorsOpenAndOnlyASaveIsConfirmed)
{
    // Each row holds the menu caption, the editor's object name, its window title and the bar text
    // a save must produce.
    const struct {
        const char *Caption;
        const char *Form;
        const char *Title;
        const char *SavedBar;
    } Screens[] = {
        {"Refund Reasons", "frmRefundReasonEditor", "Refund Reasons", "REFUND REASONS SAVED"},
        {"Order Locations", "frmOrderLocationEditor", "Order Locations", "ORDER LOCATIONS SAVED"},
        {"Transfer Locations", "frmTransferLocationEditor", "Transfer Locations",
         "TRANSFER LOCATIONS SAVED"},
        {"Menu Levels", "frmMenuLevelEditor", "Menu Levels", "MENU LEVELS SAVED"},
        {"Edit PLUs", "frmPluEditor", "Edit PLUs", "PLUS UPDATED"},
        {"Edit Addons", "frmModifierEditor", "Edit Addons", "ADDONS UPDATED"},
        {"Edit Option Items", "frmModifierEditor", "Edit Option Items", "OPTION ITEMS UPDATED"},
        {"Edit Option Menus", "frmOptionMenuEditor", "Edit Option Menus", "OPTION MENUS UPDATED"},
    };
    // Addons and option items share frmModifierEditor, so the title check below is what tells
    // those two apart.
    for (const auto &Screen : Screens) {
        SCOPED_TRACE(Screen.Caption);
        // An addition closed without a save stores nothing, so nothing is confirmed.
        FForm->ShowMessageBar("BEFORE", "");
        // Screen is captured by reference; this is fine because the array lives for the whole
        // loop.
        ChooseAdminAction(Screen.Caption, [this, &Screen] {
            FDriver.Queue([&Screen](QWidget *AEditor) {
                EXPECT_EQ(AEditor->objectName().toStdString(), Screen.Form);
                EXPECT_EQ(AEditor->windowTitle().toStdString(), Screen.Title);
                ClickWidget(AEditor->findChild<QPushButton *>("btnAdd"));
                ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
            });
        });
        EXPECT_EQ(Bar(), "BEFORE");

        QString Saved;
        ChooseAdminAction(Screen.Caption, [this, &Saved] {
            FDriver.Queue([this, &Saved](QWidget *AEditor) {
                FDriver.QueueMessageBox(&Saved);
                ClickWidget(AEditor->findChild<QPushButton *>("btnSave"));
                ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
            });
        });
        // Only a non-empty box text is required here, since the wording varies by editor. The bar
        // text is checked exactly.
        EXPECT_FALSE(Saved.isEmpty());
        // List editors confirm with "... SAVED", while the PLU and modifier editors confirm with
        // "... UPDATED".
        EXPECT_EQ(Bar(), Screen.SavedBar);
    }
}

TEST_F(TConfigMenuTest, ALayoutSaveIsConfirmedOnTheBar)
{
    // Closed without a save: the bar as it was.
    FForm->ShowMessageBar("BEFORE", "");
    ChooseAdminAction("Edit Layout", [this] {
        FDriver.Queue([](QWidget *AEditor) {
            ASSERT_EQ(AEditor->objectName(), "frmLayoutEditor");
            ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
        });
    });
    EXPECT_EQ(Bar(), "BEFORE");

    // The page saved, though unchanged, then closed: the till confirms it.
    ChooseAdminAction("Edit Layout", [this] {
        FDriver.Queue([](QWidget *AEditor) {
            auto *Save = AEditor->findChild<QPushButton *>("btnSave");
            // The button is enabled directly, so an unchanged page can still be saved and
            // confirmed.
            Save->setEnabled(true);
            ClickWidget(Save);
            ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
        });
    });
    EXPECT_EQ(Bar(), "LAYOUT SAVED");
}

} // namespace
