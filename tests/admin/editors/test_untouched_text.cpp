// Stored text that is not valid UTF-8 (a name written by an older till or a back office) is
// shown by Qt with U+FFFD in place of the bad bytes. A save in which nobody touched that text
// must write back the stored bytes, not the replacement characters, in every editor.
#include "uBackOfficeSync.h"
#include "uCatalogEditors.h"
#include "uClerkEditor.h"
#include "uConfigFolder.h"
#include "uKitchenPrinterEditor.h"
#include "uLayoutEditor.h"
#include "uModalDriver.h"
#include "uPeerPresence.h"
#include "uPreferencesEditor.h"
#include "uPrinterSandbox.h"
#include "uReceiptSettingsEditor.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <QApplication>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

namespace {

// A lone 0xFF and a two-byte character cut short.
const std::string BROKEN = "Oat \xFF milk \xC3!";

class TUntouchedTextTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        // Store() is only ready after the base SetUp. FPrinters and FIdentity are fixture members,
        // so they already exist when the link is built from them.
        FBackOffice = std::make_unique<TBackOfficeLink>(Store(), FPrinters, FIdentity);
        // Built after the base SetUp for the same reason: it is given Store() and FIdentity.
        FPresence = std::make_unique<TPeerPresence>(Store(), FIdentity);
        EnsureApplication();
    }
    void TearDown() override
    {
        // The form goes first because every editor was handed Store(), and the preferences editor
        // was also handed *FBackOffice and *FPresence. Presence and the link then go before the
        // base test tears down the store.
        FForm.reset();
        FPresence.reset();
        FBackOffice.reset();
        TStoreTest::TearDown();
    }
    // Shows the editor, presses its save button and hands back the message it answers with.
    QString SaveUnedited(std::unique_ptr<QWidget> AForm)
    {
        // The fixture owns the form, so it outlives this call. It stays alive until the next case
        // resets it or TearDown does.
        FForm = std::move(AForm);
        // Pins the form to a fixed 1920x1080 monitor so its layout does not depend on the screen
        // of the machine running the test.
        UseFixedTestMonitor(FForm.get(), QRect(0, 0, 1920, 1080));
        // WA_DontShowOnScreen lets show() take the normal show path without a visible window.
        FForm->setAttribute(Qt::WA_DontShowOnScreen);
        FForm->show();
        // Lets the events queued by show() run before the save button is pressed.
        QApplication::processEvents();
        QString Text;
        // The save answers with a modal message box, so the driver is told beforehand to record
        // its text into Text when it appears.
        FDriver.QueueMessageBox(&Text);
        auto *Save = FForm->findChild<QPushButton *>("btnSave");
        // EXPECT rather than ASSERT, because this helper returns a value. A missing button fails
        // the test and the empty Text is returned.
        EXPECT_NE(Save, nullptr);
        if (Save)
            ClickWidget(Save);
        return Text;
    }
    std::string Stored(TDbKind AKind, const std::string &ASql)
    {
        return Store().Sql().QueryString(AKind, ASql, {}, "<none>");
    }

    TConfigFolder FConfig;
    TModalDriver FDriver;
    // What the preferences editor reports on and restarts; neither runs here.
    TPrinterConnections FPrinters = SandboxPrinters();
    const TTillIdentity FIdentity;
    std::unique_ptr<TBackOfficeLink> FBackOffice;
    std::unique_ptr<TPeerPresence> FPresence;
    std::unique_ptr<QWidget> FForm;
};

// Each case plants BROKEN in one editor's table, opens that editor, saves it without editing, and
// reads the column back to check it still holds BROKEN.
TEST_F(TUntouchedTextTest, AnUneditedSaveWritesTheStoredBytesBack)
{
    // Plant writes BROKEN bound as :p1. Read fetches the same column back. Create builds the
    // editor. Saved is the message the save must answer with.
    const struct {
        const char *Editor;
        TDbKind Kind;
        std::string Plant;
        std::string Read;
        std::function<std::unique_ptr<QWidget>()> Create;
        const char *Saved;
    } Cases[] = {
        {"add-ons", MODIFIERS,
         "INSERT INTO modifiers (modifier_code, name, modifier_type) VALUES ('ADD001', :p1, "
         "'ADDON');",
         "SELECT name FROM modifiers WHERE modifier_code='ADD001';",
         [this] {
             return std::make_unique<TfrmModifierEditor>(Store(), nullptr, MODIFIER_TYPE_ADDON,
                                                         "Addon", "ADD");
         },
         "Addons saved."},
        {"PLUs", CATALOG, "INSERT INTO products (plu_code, name, price) VALUES ('P1', :p1, 1);",
         "SELECT name FROM products WHERE plu_code='P1';",
         [this] { return std::make_unique<TfrmPluEditor>(Store()); }, "PLUs saved."},
        {"menu levels", CATALOG, "UPDATE menu_pages SET title=:p1;",
         "SELECT title FROM menu_pages;",
         [this] { return std::make_unique<TfrmMenuLevelEditor>(Store()); }, "Menu levels saved."},
        {"refund reasons", CORE,
         "UPDATE refund_reasons SET reason_text=:p1 WHERE id=(SELECT MIN(id) FROM "
         "refund_reasons);",
         "SELECT reason_text FROM refund_reasons ORDER BY id LIMIT 1;",
         [this] { return std::make_unique<TfrmRefundReasonEditor>(Store()); },
         "Refund reasons saved."},
        {"clerks", USERS, "UPDATE users SET display_name=:p1;", "SELECT display_name FROM users;",
         [this] { return std::make_unique<TfrmClerkEditor>(Store()); }, "Clerk saved."},
        {"kitchen printers", PRINTERS,
         "INSERT INTO kitchen_printers (printer_code, printer_name, printer_type, location, "
         "use_receipt_printer, is_active) VALUES ('KP01', :p1, 'USB', 'Kitchen', 1, 1);",
         "SELECT printer_name FROM kitchen_printers;",
         [this] { return std::make_unique<TfrmKitchenPrinterEditor>(Store(), FPrinters); },
         "Kitchen printers saved."},
        {"receipt printer", PRINTERS, "UPDATE receipt_printers SET printer_name=:p1;",
         "SELECT printer_name FROM receipt_printers WHERE is_default=1;",
         [this] { return std::make_unique<TfrmReceiptSettingsEditor>(Store(), FPrinters); },
         "Receipt settings saved."},
        {"preferences", CORE,
         "INSERT OR REPLACE INTO app_settings (k, v) VALUES ('till_name', :p1);",
         "SELECT v FROM app_settings WHERE k='till_name';",
         [this] {
             // Dereferences the link and presence made in SetUp, so this case depends on that
             // SetUp having run.
             return std::make_unique<TfrmPreferencesEditor>(Store(), *FBackOffice, *FPresence,
                                                            nullptr);
         },
         "Preferences saved."},
    };
    for (const auto &Case : Cases) {
        // Names the editor in any failure raised during this iteration.
        SCOPED_TRACE(Case.Editor);
        // BROKEN is bound to :p1 as a parameter, so its bytes reach the store without being placed
        // into the SQL text.
        Store().Sql().ExecSQL(Case.Kind, Case.Plant, {BROKEN});
        // ASSERT, because if the store did not keep the bytes, the check after the save would
        // prove nothing.
        ASSERT_EQ(Stored(Case.Kind, Case.Read), BROKEN);
        // Create runs here, so each case gets a fresh editor built after its text was planted.
        EXPECT_EQ(SaveUnedited(Case.Create()), Case.Saved);
        EXPECT_EQ(Stored(Case.Kind, Case.Read), BROKEN);
        // Drops this editor before the next case plants its text, so only one editor is open at a
        // time.
        FForm.reset();
    }
}

TEST_F(TUntouchedTextTest, AButtonCaptionSavedUneditedKeepsItsBytes)
{
    // Adds a CRLF line break and a second line, so the caption's line structure must survive along
    // with the broken bytes.
    std::string Caption = BROKEN + "\r\nLarge";
    // Queued before the call, because EditButtonCaption opens a modal dialog and blocks until the
    // handler presses Save.
    FDriver.Queue([](QWidget *AModal) { ClickCaption(AModal, "Save"); });
    EXPECT_TRUE(EditButtonCaption(Caption));
    // Caption is passed by reference, so this reads what the unedited save left in it.
    EXPECT_EQ(Caption, BROKEN + "\r\nLarge");
}

} // namespace
