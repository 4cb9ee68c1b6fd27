// Every administration, manager and editor screen and every dialog of the till, opened on the
// screens tills are sold with: the window lies on the screen and every button in it can be
// touched where the window opens, with nothing scrolled. The layout editor needs no scrolling
// on a full-HD screen and draws the captions of the seeded sale page whole.
#include "uAdminDialogs.h"
#include "uAgeCheckDialog.h"
#include "uBackOfficeSync.h"
#include "uBookingDialogs.h"
#include "uCaptionFit.h"
#include "uCashCount.h"
#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uEditorPickers.h"
#include "uLayoutEditor.h"
#include "uLayoutGrid.h"
#include "uLoginForm.h"
#include "uModalDriver.h"
#include "uPeerPresence.h"
#include "uPosDialogs.h"
#include "uPrinterSandbox.h"
#include "uReadSummary.h"
#include "uReportMenu.h"
#include "uResponsiveUi.h"
#include "uStockInEditor.h"
#include "uStore.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"
#include "uTouchFieldEntry.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const QRect SCREENS[] = {QRect(0, 0, 1366, 768), QRect(0, 0, 1024, 768), QRect(0, 0, 1920, 1080)};

// Renders a rectangle as "x,y WxH" for failure messages and traces; QRect(0, 0, 1366, 768) gives
// "0,0 1366x768".
std::string Describe(const QRect &ARect)
{
    return std::to_string(ARect.x()) + "," + std::to_string(ARect.y()) + " " +
           std::to_string(ARect.width()) + "x" + std::to_string(ARect.height());
}

// What of AWidget shows, in AWindow's coordinates: every parent on the way clips it, a scroll
// area's viewport among them.
QRect ShownPart(const QWidget *AWidget, const QWidget *AWindow)
{
    // Starts from the widget's own rectangle in window coordinates, and each ancestor below
    // AWindow cuts it down. For example, a button at y 700 with height 40, under a parent whose
    // mapped rectangle ends at y 720, keeps only y 700 to 720, a height of 20.
    QRect Shown(AWidget->mapTo(AWindow, QPoint(0, 0)), AWidget->size());
    for (const QWidget *Parent = AWidget->parentWidget(); Parent && Parent != AWindow;
         Parent = Parent->parentWidget())
        Shown &= QRect(Parent->mapTo(AWindow, QPoint(0, 0)), Parent->size());
    // The loop stops before AWindow, so the window's own bounds are applied here as the last cut.
    return Shown & AWindow->rect();
}

// The faults of a window as it opened on AScreen: off the screen, or a button cut or hidden.
std::vector<std::string> FitFaults(QWidget *AWindow, const QRect &AScreen)
{
    std::vector<std::string> Faults;
    // The frame geometry includes any window-manager frame, so a title bar pushed above the
    // screen's top edge also counts as leaving it.
    if (!AScreen.contains(AWindow->frameGeometry()))
        Faults.push_back("window " + Describe(AWindow->frameGeometry()) + " leaves the screen");
    for (QAbstractButton *Button : AWindow->findChildren<QAbstractButton *>()) {
        // Skips buttons that belong to a nested top-level window, and buttons hidden relative to
        // the window, such as those on a tab page that is not current. The caller selects the tab
        // pages in turn so that those buttons get checked too.
        if (Button->window() != AWindow || !Button->isVisibleTo(AWindow))
            continue;
        const QRect Whole(Button->mapTo(AWindow, QPoint(0, 0)), Button->size());
        const QRect Shown = ShownPart(Button, AWindow);
        // Any difference is a fault, even a one-pixel cut. The message gives both the whole and
        // the shown rectangle so the clipping parent can be traced.
        if (Shown != Whole)
            Faults.push_back("button \"" + Button->text().toStdString() + "\" (" +
                             Button->objectName().toStdString() + ") at " + Describe(Whole) +
                             " shows only " + Describe(Shown));
    }
    return Faults;
}

// Scroll areas of the window whose content is larger than they are.
std::vector<std::string> Scrolling(QWidget *AWindow)
{
    std::vector<std::string> Found;
    for (QAbstractScrollArea *Area : AWindow->findChildren<QAbstractScrollArea *>()) {
        // Hidden scroll areas are ignored. A bar whose maximum exceeds its minimum means the
        // content extends past the viewport. An area that scrolls both ways is listed twice.
        if (!Area->isVisibleTo(AWindow))
            continue;
        for (const QScrollBar *Bar : {Area->horizontalScrollBar(), Area->verticalScrollBar()})
            if (Bar->maximum() > Bar->minimum())
                Found.push_back(Area->objectName().toStdString());
    }
    return Found;
}

// A window without the window manager's frame shows its title itself: in the till's frame,
// or in a caption of its own.
bool DrawsItsTitle(QWidget *AWindow)
{
    // Any child object with this name counts as the till's frame, whatever its type.
    if (AWindow->findChild<QObject *>("TouchDialogFrame"))
        return true;
    // Otherwise a visible label whose text equals the window title exactly counts as a caption
    // drawn by the window itself.
    for (const QLabel *Label : AWindow->findChildren<QLabel *>())
        if (Label->isVisibleTo(AWindow) && Label->text() == AWindow->windowTitle())
            return true;
    return false;
}

// Builds an active modifier of type ADDON, used for the modifier menu shown by the Addons entry.
TPosModifier Addon(int32_t AId, const std::string &AName)
{
    TPosModifier Modifier;
    Modifier.Id = AId;
    Modifier.ModifierType = "ADDON";
    Modifier.Name = AName;
    Modifier.IsActive = true;
    return Modifier;
}

// Takes ownership of a form built by a factory, runs it modally, and destroys it when exec
// returns.
template <typename TForm> void RunModal(std::unique_ptr<TForm> AForm)
{
    AForm->exec();
}

// A screen and how the till opens it on its store; the open returns once the screen is closed.
struct TScreen {
    const char *Name;
    std::function<void(TStore &)> Open;
};

// These are values handed to screens that take a starting value or report a choice. They sit at
// namespace scope because the table's lambdas capture nothing.
std::string Text;
int32_t Number = 0;
std::string Numbers;
Currency AmountEntered;
QColor Colour(Qt::red);

// This is the parameter list of TScreenFitTest. Each Name becomes the suffix of a test name, so
// names must be unique and usable in a test name.
const TScreen SCREENS_OF_THE_TILL[] = {
    // Administration and manager menus, and what they open.
    {"AdminMenu", [](TStore &) { SelectAdminAction(); }},
    {"ManagerMenu", [](TStore &AStore) { SelectManagerAction(AStore); }},
    {"EndOfDayManagerMenu", [](TStore &) { SelectEndOfDayManagerAction(); }},
    {"Preferences",
     [](TStore &AStore) {
         // Preferences needs a back-office link and a peer presence, both built over sandbox
         // printers and a default identity. All of them are destroyed when the lambda returns.
         const TPrinterConnections Printers = SandboxPrinters();
         const TTillIdentity Identity;
         TBackOfficeLink BackOffice(AStore, Printers, Identity);
         TPeerPresence Presence(AStore, Identity);
         EditPreferences(AStore, BackOffice, Presence);
     }},
    {"EditClerks",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditClerks(); }},
    {"RefundReasons",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditRefundReasons(); }},
    {"OrderLocations",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditOrderLocations(); }},
    {"MenuLevels",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditMenuLevels(); }},
    {"StockIn", [](TStore &AStore) { StockIn(AStore, 1, "Admin"); }},
    {"Waste", [](TStore &AStore) { Waste(AStore, 1, "Admin"); }},
    {"TransferLocations",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditTransferLocations(); }},
    {"EditPLUs", [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditPLUs(); }},
    {"EditAddons",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditAddons(); }},
    {"EditOptionItems",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditOptionItems(); }},
    {"EditOptionMenus",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditOptionMenus(); }},
    {"ReceiptSettings",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditReceiptSettings(); }},
    {"CardPayments",
     [](TStore &AStore) {
         // Only the card-payment editor gets a transport factory, which makes a curl transport.
         // The other editors receive an empty one.
         TEditorDialogs(AStore, SandboxPrinters(), [] {
             return std::make_shared<TSumUpCurlTransport>();
         }).EditCardPayments();
     }},
    {"KitchenPrinters",
     [](TStore &AStore) { TEditorDialogs(AStore, SandboxPrinters(), {}).EditKitchenPrinters(); }},
    {"LayoutEditor",
     [](TStore &AStore) {
         TEditorDialogs(AStore, SandboxPrinters(), {}).EditPageLayout("MAIN", "Main");
     }},
    {"Reports", [](TStore &AStore) { ShowReportsDialog(AStore, SandboxPrinters()); }},
    {"ReportPreview",
     [](TStore &) {
         TReportLines Lines;
         for (int Line = 0; Line < 200; ++Line)
             Lines.push_back("Line " + std::to_string(Line));
         RunModal(TfrmReportPreview::CreatePreview(nullptr, "Current Stock", Lines));
     }},
    {"ReadSummary", [](TStore &) { ShowReadSummaryDialog("X Read", TPosReadSummary(), "GBP"); }},
    {"CashCount",
     [](TStore &) {
         TCashCount Count;
         EnterCashCount("Open Till", "Count the float in the drawer.", "GBP", Count);
     }},
    {"CashReview", [](TStore &) { ReviewCashCount("Close Till", TCashCount(), "GBP"); }},
    {"StockReview",
     [](TStore &AStore) {
         TStockInLine Line;
         Line.Code = "P1";
         Line.Name = "Tea";
         RunModal(TfrmStockInReview::CreateReview(nullptr, AStore.Clock(), smStockIn, {Line}, ""));
     }},
    {"FieldKeypad",
     [](TStore &) {
         TfrmFieldKeypad(nullptr, "Quantity", "", TKeypadInput{".", 8, 2, true}).exec();
     }},
    {"FieldKeyboard",
     [](TStore &) { TfrmFieldKeyboard(nullptr, "Till Name", "", tekText, 40).exec(); }},
    {"ProductGroupPicker",
     [](TStore &AStore) { TEditorPickers(AStore).SelectProductGroup(0, Number, Text); }},
    {"ModifierListPicker",
     [](TStore &AStore) { TEditorPickers(AStore).SelectModifierIdList("", Numbers); }},
    {"LayoutListPicker",
     [](TStore &) {
         SelectItemFromList("Add", "Choose", {"One", "Two"}, Number);
     }},
    {"ButtonCaption", [](TStore &) { EditButtonCaption(Text); }},
    {"ButtonColour", [](TStore &) { ChooseTouchColor("Button Color", Colour); }},
    // The till's own dialogs.
    {"Login", [](TStore &AStore) { TfrmLogin(AStore).exec(); }},
    {"AgeCheck", [](TStore &AStore) { TAgeCheckForm(AStore.Clock()).exec(); }},
    {"Selection",
     [](TStore &) {
         RunSelectionDialog("Select", {"One", "Two", "Three"}, {1, 2, 3}, "Choose", Number);
     }},
    {"CashTender", [](TStore &) { InputCashTender(Currency(), "GBP", AmountEntered); }},
    {"OpenPrice", [](TStore &) { InputOpenPrice("Tea", "GBP", AmountEntered); }},
    {"Addons",
     [](TStore &AStore) {
         ShowModifierMenu(
             StoreModifierPickerLinks(AStore), "Tea", {Addon(1, "Milk"), Addon(2, "Sugar")}, 1,
             [](int32_t) {}, false);
     }},
    {"TextKeyboard", [](TStore &) { InputTextKeyboard("Kitchen Message", "", Text); }},
    {"NumberPrompt", [](TStore &) { InputNumberPrompt("Covers", "How many?", Text); }},
    {"TextPrompt", [](TStore &) { InputTextPrompt("Table", "Name the table", Text); }},
    {"MessageBox",
     [](TStore &) {
         ShowTouchMessageBox(nullptr, QMessageBox::Question, "Zelko EPOS", "Void the bill?",
                             QMessageBox::Yes | QMessageBox::No);
     }},
    {"Bookings",
     [](TStore &AStore) {
         nlohmann::ordered_json Bookings = nlohmann::ordered_json::array();
         TBookingListForm(AStore, nullptr, Bookings).exec();
     }},
};

class TScreenFitTest : public TStoreTest, public ::testing::WithParamInterface<TScreen> {
protected:
    void SetUp() override
    {
        EnsureApplication();
        TStoreTest::SetUp();
    }
    // Opens the screen on AScreen, over a window in use there, and runs ALook on it, then
    // closes it.
    void LookAt(const QRect &AScreen, const std::function<void(QWidget *)> &ALook)
    {
        // The queued callback runs on the modal that opens. It first processes pending events so
        // the layout has settled, then runs ALook, then dismisses the dialog.
        const TWindowInUse InUse(AScreen);
        TModalDriver Driver;
        Driver.Queue([&](QWidget *AModal) {
            QApplication::processEvents();
            ALook(AModal);
            DismissDialog(AModal);
        });
        // Open only returns once the screen is closed, so the callback must already be queued
        // before this call.
        GetParam().Open(Store());
    }
};

TEST_P(TScreenFitTest, EveryButtonShowsWhereTheScreenOpens)
{
    // Each screen size opens the screen afresh, and the trace tags every failure with the size.
    for (const QRect &Screen : SCREENS) {
        SCOPED_TRACE(Describe(Screen));
        LookAt(Screen, [&](QWidget *AModal) {
            // Every page of every tab control in turn.
            std::vector<std::pair<QTabWidget *, int>> Pages = {{nullptr, 0}};
            for (QTabWidget *Tabs : AModal->findChildren<QTabWidget *>())
                for (int Page = 1; Page < Tabs->count(); ++Page)
                    Pages.push_back({Tabs, Page});
            for (const auto &[Tabs, Page] : Pages) {
                if (Tabs)
                    Tabs->setCurrentIndex(Page);
                // This is the suffix naming the current page, such as "tabs_2" for page 2 of a
                // control named "tabs". It is empty for the window as opened, and it goes into
                // both the picture's file name and the failure messages.
                const QString Shown =
                    Tabs ? QString("%1_%2").arg(Tabs->objectName()).arg(Page) : QString();
                // A picture of what a person sees, to look at, when ZELKO_TEST_GRAB_DIR is set.
                const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
                // Saves the picture as Folder/Name_WxH plus the suffix, with a .png extension; the
                // AdminMenu window as opened on 1366 x 768 becomes AdminMenu_1366x768.png.
                if (Folder && *Folder)
                    AModal->grab().save(QString("%1/%2_%3x%4%5.png")
                                            .arg(Folder, GetParam().Name)
                                            .arg(Screen.width())
                                            .arg(Screen.height())
                                            .arg(Shown));
                // Each fault is reported as a failure of its own, so every cut button is listed
                // rather than only the first.
                for (const std::string &Fault : FitFaults(AModal, Screen))
                    ADD_FAILURE() << AModal->windowTitle().toStdString() << " "
                                  << Shown.toStdString() << ": " << Fault;
            }
            // Its title reads as the clerk knows it and shows without a window manager.
            const QString Title = AModal->windowTitle();
            EXPECT_FALSE(Title.isEmpty());
            EXPECT_FALSE(Title.contains("ZelkoEPOS")) << Title.toStdString();
            // Only frameless windows must draw the title themselves; a framed window has it shown
            // by the window manager.
            if (AModal->windowFlags() & Qt::FramelessWindowHint) {
                EXPECT_TRUE(DrawsItsTitle(AModal)) << Title.toStdString();
            }
        });
    }
}

// Each instance is named after its screen, for example
// Screens/TScreenFitTest.EveryButtonShowsWhereTheScreenOpens/AdminMenu.
INSTANTIATE_TEST_SUITE_P(Screens, TScreenFitTest, ::testing::ValuesIn(SCREENS_OF_THE_TILL),
                         [](const ::testing::TestParamInfo<TScreen> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

// The age check is opened over the sale screen on tills with no window manager: it draws its
// title in a strip of its own.
TEST(TAgeCheckTitleTest, TheFormDrawsItsOwnTitle)
{
    EnsureApplication();
    TAgeCheckForm Form(SystemClock());
    EXPECT_EQ(Form.windowTitle(), "Record age check");
    EXPECT_TRUE(Form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(Form.findChild<QObject *>("TouchDialogFrame"), nullptr);
    // A top margin of at least 32 pixels leaves space above the content for the title strip.
    EXPECT_GE(Form.contentsMargins().top(), 32);
}

class TLayoutEditorFitTest : public TStoreTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        TStoreTest::SetUp();
    }
    void TearDown() override
    {
        // The editor was created on Store(), so it is destroyed before the store base tears down.
        FEditor.reset();
        TStoreTest::TearDown();
    }
    TfrmLayoutEditor &Open(const QRect &AScreen)
    {
        // Each Open replaces any editor created before it.
        FEditor = TfrmLayoutEditor::CreateEditor(Store(), "MAIN", "Main");
        UseFixedTestMonitor(FEditor.get(), AScreen);
        // With WA_DontShowOnScreen, show() lays out and sizes the editor without drawing it on a
        // display. processEvents then applies the pending layout, so the sizes read afterwards are
        // final.
        FEditor->setAttribute(Qt::WA_DontShowOnScreen);
        FEditor->show();
        QApplication::processEvents();
        return *FEditor;
    }
    std::unique_ptr<TfrmLayoutEditor> FEditor;
};

TEST_F(TLayoutEditorFitTest, NothingScrollsOnAFullHdScreen)
{
    TfrmLayoutEditor &Editor = Open(QRect(0, 0, 1920, 1080));
    // An empty list means no visible scroll area in the editor has any scroll range.
    EXPECT_EQ(Scrolling(&Editor), std::vector<std::string>());
    EXPECT_EQ(FitFaults(&Editor, QRect(0, 0, 1920, 1080)), std::vector<std::string>());
}

// Every caption of the seeded sale page, in the grid's boxes at 1366 x 768, is drawn at a size
// where no word is broken.
TEST_F(TLayoutEditorFitTest, TheSeededPageShowsEveryCaptionWhole)
{
    TfrmLayoutEditor &Editor = Open(QRect(0, 0, 1366, 768));
    const std::vector<TPosActionButton> Buttons = Store().Catalog().LoadButtonsForPage("MAIN");
    // Stops here if the page has no buttons, so the loop below cannot pass without checking
    // anything.
    ASSERT_FALSE(Buttons.empty());
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    QWidget *Grid = Editor.findChild<QWidget *>("pnlGridHost");
    ASSERT_NE(Grid, nullptr);
    // Cell sizes come from the grid host's laid-out size at 1366 x 768. A false result means no
    // metrics could be derived, and the test stops.
    ASSERT_TRUE(CalculateGridMetrics(Grid->width(), Grid->height(), CellWidth, CellHeight));
    std::vector<std::string> Captions;
    for (const TPosActionButton &Button : Buttons) {
        const TGridRect Rect =
            ScreenRectForCells(Button.ZoneCode, Button.RowIndex, Button.ColIndex, Button.RowSpan,
                               Button.ColSpan, CellWidth, CellHeight);
        // Stored captions may carry CRLF line breaks; each becomes a single newline before layout.
        const QString Caption = QString::fromStdString(Button.Caption).replace("\r\n", "\n");
        const TTileCaptionLayout Layout = ActionTileCaptionLayout(
            Caption,
            QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()).adjusted(1, 1, -1, -1));
        Captions.push_back(Button.Caption);
        EXPECT_FALSE(Layout.BreakWords) << Button.Caption;
        // Beyond not breaking words, the chosen font must also fit the caption in the text area
        // the layout picked.
        EXPECT_TRUE(CaptionFits(Layout.Font, Caption, Layout.TextArea.size())) << Button.Caption;
    }
    // Confirms that these two seeded captions were among those checked, so the page really is the
    // seeded sale page.
    for (const char *Caption : {"MANAGER", "SUBTOTAL"})
        EXPECT_NE(std::find(Captions.begin(), Captions.end(), Caption), Captions.end()) << Caption;
}

} // namespace
