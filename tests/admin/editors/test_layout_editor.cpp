// The layout editor offscreen on a real store: the unsaved-changes question on switching pages
// and on closing, saving with the open-price renames, a page the store refuses, the wizard,
// the pointer on the grid, the caption dialog, the colours and the sidebar's width.
#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uKioskWindow.h"
#include "uLayoutEditor.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uResponsiveUi.h"
#include "uStore.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <string>

namespace {

// Builds a landscape NO_SALE function button at the given zone cell and spans, dark grey with
// white text, so each test can seed the store with a known layout in one call.
TPosActionButton Function(const std::string &AZone, int32_t ARow, int32_t ACol, int32_t ARowSpan,
                          int32_t AColSpan, const std::string &ACaption)
{
    TPosActionButton Button;
    Button.LayoutOrientation = "LANDSCAPE";
    Button.ZoneCode = AZone;
    Button.RowIndex = ARow;
    Button.ColIndex = ACol;
    Button.RowSpan = ARowSpan;
    Button.ColSpan = AColSpan;
    Button.Caption = ACaption;
    Button.ActionKind = pakFunction;
    Button.FunctionCode = "NO_SALE";
    Button.ButtonColor = "#484848";
    Button.TextColor = "#FFFFFF";
    return Button;
}

// Each test starts on a store with two menu pages: DRINKS holds Tea at LEFT 3,4 spanning 1x2, and
// FOOD holds Soup at LEFT 1,1. FDriver answers modal windows with handlers queued before the
// action that opens them, taken in the order they were queued.
class TLayoutEditorTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        EnsureApplication();
        // The editor is built after this, so it sees a 1920x1080 window-in-use rectangle; FInUse
        // stays alive until the fixture itself is destroyed, after FEditor has been reset.
        FInUse = std::make_unique<TWindowInUse>(QRect(0, 0, 1920, 1080));
        Store().Catalog().SaveMenuPages({{"DRINKS", "Drinks"}, {"FOOD", "Food"}});
        Store().Catalog().SaveButtonsLayout("DRINKS", {Function("LEFT", 3, 4, 1, 2, "Tea")});
        Store().Catalog().SaveButtonsLayout("FOOD", {Function("LEFT", 1, 1, 1, 2, "Soup")});
    }
    void TearDown() override
    {
        // The editor is destroyed before the base tear-down, so it never outlives the store it was
        // created on.
        FEditor.reset();
        TStoreTest::TearDown();
    }

    // Replaces any earlier editor, shows it without putting it on screen, and processes events so
    // layout and widget sizes settle before children or grid metrics are read.
    TfrmLayoutEditor &Open(const std::string &APageCode = "DRINKS",
                           const std::string &ATitle = "Drinks")
    {
        FEditor = TfrmLayoutEditor::CreateEditor(Store(), APageCode, ATitle);
        FEditor->setAttribute(Qt::WA_DontShowOnScreen);
        FEditor->show();
        QApplication::processEvents();
        return *FEditor;
    }
    // A missing child is recorded as a non-fatal failure naming it, and nullptr comes back to the
    // caller.
    template <typename T> T *Child(const char *AName)
    {
        T *Found = FEditor->findChild<T *>(AName);
        EXPECT_NE(Found, nullptr) << AName;
        return Found;
    }
    // Answers the next message box with AAnswer and hands back its text.
    void QueueAnswer(QMessageBox::StandardButton AAnswer, QString *AText)
    {
        // The handler runs when the next modal appears. ASSERT inside a void lambda only leaves
        // the lambda, so a wrong modal or a missing button fails the test without clicking
        // anything.
        FDriver.Queue([AAnswer, AText](QWidget *AModal) {
            auto *Box = qobject_cast<QMessageBox *>(AModal);
            ASSERT_NE(Box, nullptr);
            // AText may be null when only the answer matters, as in the entry-procedure test.
            if (AText)
                *AText = Box->text();
            ASSERT_NE(Box->button(AAnswer), nullptr);
            Box->button(AAnswer)->click();
        });
    }
    // Chooses row ARow of the wizard's list; AThen queues what the choice opens.
    void QueuePick(int ARow, const std::function<void()> &AThen = nullptr)
    {
        // AThen runs before OK is clicked so that the handler for whatever OK opens is already
        // queued; otherwise the next modal would meet an empty queue.
        FDriver.Queue([ARow, AThen](QWidget *AModal) {
            auto *List = AModal->findChild<QListWidget *>("lstItems");
            ASSERT_NE(List, nullptr);
            List->setCurrentRow(ARow);
            if (AThen)
                AThen();
            ClickWidget(AModal->findChild<QPushButton *>("btnOK"));
        });
    }
    // The tests use this position in the page list directly as the cmbPage index. An unknown code
    // fails the test and returns -1.
    int PageIndex(const std::string &ACode)
    {
        const TPosMenuPageInfoArray &Pages = FEditor->PageList();
        for (size_t Index = 0; Index < Pages.size(); ++Index)
            if (Pages[Index].PageCode == ACode)
                return static_cast<int>(Index);
        ADD_FAILURE() << ACode;
        return -1;
    }
    // Selects the first button alone, then presses the arrow command with tag ATag. In these tests
    // tag 3 moves Tea from 3,4 to 3,5, and tag 4 moves it from 3,4 to 4,4.
    void Nudge(int32_t ATag)
    {
        Select({0});
        FEditor->MoveArrowClick(ATag);
    }
    // Summarises the first stored button of APage as "Caption row,col", e.g. "Tea 3,4"; an empty
    // page gives "".
    std::string StoredPlace(const std::string &APage)
    {
        const TPosActionButtonArray Buttons = Store().Catalog().LoadButtonsForPage(APage);
        return Buttons.empty() ? ""
                               : Buttons[0].Caption + " " + std::to_string(Buttons[0].RowIndex) +
                                     "," + std::to_string(Buttons[0].ColIndex);
    }
    // Cell sizes come from the grid host's current size via CalculateGridMetrics, so results hold
    // only while the editor keeps that size. The centre uses integer halves, which round down:
    // Left 10 and Right 45 give x 27.
    QPoint CellCentre(const std::string &AZone, int32_t ARow, int32_t ACol)
    {
        QWidget *Host = Child<QWidget>("pnlGridHost");
        int32_t CellWidth = 0;
        int32_t CellHeight = 0;
        EXPECT_TRUE(CalculateGridMetrics(Host->width(), Host->height(), CellWidth, CellHeight));
        const TGridRect Rect = ScreenRectForCell(AZone, ARow, ACol, CellWidth, CellHeight);
        return QPoint((Rect.Left + Rect.Right) / 2, (Rect.Top + Rect.Bottom) / 2);
    }
    void Mouse(QEvent::Type AType, const QPoint &APoint,
               Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QWidget *Host = Child<QWidget>("pnlGridHost");
        // The event fields follow a real left click: a press reports Left with Left held, a move
        // reports no button with Left still held, and a release reports Left with nothing held.
        const Qt::MouseButton Button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons Held =
            AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // Sent straight to the grid host, bypassing the event queue, so the editor has reacted by
        // the time this returns.
        QMouseEvent Event(AType, APoint, Host->mapToGlobal(APoint), Button, Held, AModifiers);
        QApplication::sendEvent(Host, &Event);
    }
    // Rebuilds the selection from indexes into the page's buttons. It then refreshes the selection
    // label and command state so buttons such as Copy, Delete and the arrows match it.
    void Select(std::initializer_list<int32_t> AIndexes)
    {
        FEditor->Page().ClearSelection();
        for (const int32_t Index : AIndexes)
            FEditor->Page().AddSelectedIndex(Index);
        FEditor->UpdateSelectedLabel();
        FEditor->UpdateCommandState();
    }
    // A press at AFrom, a single move to ATo and a release there.
    void Drag(const QPoint &AFrom, const QPoint &ATo)
    {
        Mouse(QEvent::MouseButtonPress, AFrom);
        Mouse(QEvent::MouseMove, ATo);
        Mouse(QEvent::MouseButtonRelease, ATo);
    }

    TModalDriver FDriver;
    std::unique_ptr<TWindowInUse> FInUse;
    std::unique_ptr<TfrmLayoutEditor> FEditor;
};

// Cancel stays on DRINKS with the moved Tea unsaved, No drops the move and opens FOOD, and Yes
// stores Tea at 3,5 before switching.
TEST_F(TLayoutEditorTest, SwitchingPagesAsksAboutUnsavedChanges)
{
    const struct {
        QMessageBox::StandardButton Answer;
        const char *PageAfter;
        bool DirtyAfter;
        const char *Stored; // the first button of DRINKS in the store
    } Cases[] = {
        {QMessageBox::Cancel, "DRINKS", true, "Tea 3,4"},
        {QMessageBox::No, "FOOD", false, "Tea 3,4"},
        {QMessageBox::Yes, "FOOD", false, "Tea 3,5"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.PageAfter);
        // Restores Tea at 3,4 on every round so each case starts from the same stored layout
        // whatever ran before it.
        Store().Catalog().SaveButtonsLayout("DRINKS", {Function("LEFT", 3, 4, 1, 2, "Tea")});
        TfrmLayoutEditor &Editor = Open();
        Nudge(3);
        ASSERT_TRUE(Editor.Dirty());
        // While dirty, the title carries the page name, its code in brackets and the unsaved mark.
        EXPECT_EQ(Child<QLabel>("lblTitle")->text().toStdString(),
                  "Layout Editor  |  Drinks  [DRINKS]  * unsaved");
        QString Question;
        // Queued before the combo change because the question is modal and opens inside
        // setCurrentIndex.
        QueueAnswer(Case.Answer, &Question);
        Child<QComboBox>("cmbPage")->setCurrentIndex(PageIndex("FOOD"));
        EXPECT_EQ(Question.toStdString(), "Save changes to Drinks before switching screens?");
        EXPECT_EQ(Editor.PageCode(), Case.PageAfter);
        // On Cancel the combo must fall back to DRINKS rather than keep showing FOOD.
        EXPECT_EQ(Child<QComboBox>("cmbPage")->currentIndex(), PageIndex(Case.PageAfter));
        EXPECT_EQ(Editor.Dirty(), Case.DirtyAfter);
        EXPECT_EQ(StoredPlace("DRINKS"), Case.Stored);
        if (Case.DirtyAfter) {
            EXPECT_EQ(Editor.Page().FButtons[0].ColIndex, 5); // the change is kept
        }
        // Drops the editor so the next Open starts from the store, not from this round's in-memory
        // page.
        FEditor.reset();
    }
}

// Cancel keeps the editor open and the store unchanged. No closes it as Rejected without saving.
// Yes saves Tea at 3,5 and closes as Accepted.
TEST_F(TLayoutEditorTest, ClosingAsksAboutUnsavedChanges)
{
    const struct {
        QMessageBox::StandardButton Answer;
        bool Closed;
        const char *Stored;
    } Cases[] = {
        {QMessageBox::Cancel, false, "Tea 3,4"},
        {QMessageBox::No, true, "Tea 3,4"},
        {QMessageBox::Yes, true, "Tea 3,5"},
    };
    for (const auto &Case : Cases) {
        Store().Catalog().SaveButtonsLayout("DRINKS", {Function("LEFT", 3, 4, 1, 2, "Tea")});
        TfrmLayoutEditor &Editor = Open();
        Nudge(3);
        QString Question;
        QueueAnswer(Case.Answer, &Question);
        ClickWidget(Child<QPushButton>("btnClose"));
        EXPECT_EQ(Question.toStdString(), "Save changes to Drinks before closing the editor?");
        EXPECT_EQ(Editor.isVisible(), !Case.Closed);
        EXPECT_EQ(StoredPlace("DRINKS"), Case.Stored);
        if (Case.Closed) {
            // The dialog result is Accepted only when closing went through a save.
            EXPECT_EQ(Editor.result(),
                      Case.Answer == QMessageBox::Yes ? QDialog::Accepted : QDialog::Rejected);
        }
        FEditor.reset();
    }
}

// EditPageLayout returns true only when some page was saved during the session. No change gives
// false; a DRINKS save followed by a dropped FOOD change gives true; an unknown page closed
// untouched gives false.
TEST_F(TLayoutEditorTest, TheEntryProcedureReportsWhetherAnyPageWasSaved)
{
    // Nothing changed: closed without a question.
    FDriver.Queue([](QWidget *AEditor) {
        // Here the editor itself is the first modal, so the handler receives it rather than a
        // message box.
        ASSERT_EQ(AEditor->objectName(), "frmLayoutEditor");
        ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
    });
    EXPECT_FALSE(TEditorDialogs(Store(), SandboxPrinters(), {}).EditPageLayout("DRINKS", "Drinks"));

    // One page saved, another changed and dropped on closing.
    FDriver.Queue([this](QWidget *AModal) {
        auto *Editor = static_cast<TfrmLayoutEditor *>(AModal);
        Editor->Page().SetSingleSelection(0);
        // Tag 4 moves Tea from 3,4 to 4,4, which the StoredPlace check after the dialog confirms.
        Editor->MoveArrowClick(4);
        ClickWidget(Editor->findChild<QPushButton *>("btnSave"));
        auto *Pages = Editor->findChild<QComboBox *>("cmbPage");
        // Scans for FOOD by hand, as PageIndex would, because this editor is the modal one and not
        // FEditor.
        for (size_t Index = 0; Index < Editor->PageList().size(); ++Index)
            if (Editor->PageList()[Index].PageCode == "FOOD")
                Pages->setCurrentIndex(static_cast<int>(Index));
        EXPECT_EQ(Editor->PageCode(), "FOOD");
        Editor->Page().SetSingleSelection(0);
        Editor->MoveArrowClick(4);
        // Queued from inside the editor's handler so it answers the closing question raised by the
        // Close click.
        QueueAnswer(QMessageBox::No, nullptr);
        ClickWidget(Editor->findChild<QPushButton *>("btnClose"));
    });
    EXPECT_TRUE(TEditorDialogs(Store(), SandboxPrinters(), {}).EditPageLayout("DRINKS", "Drinks"));
    EXPECT_EQ(StoredPlace("DRINKS"), "Tea 4,4");
    // FOOD's move was answered No, so Soup stays at 1,1, yet the earlier DRINKS save still makes
    // the result true.
    EXPECT_EQ(StoredPlace("FOOD"), "Soup 1,1");

    // A page code the store lacks opens empty, titled with its code.
    FDriver.Queue([](QWidget *AModal) {
        auto *Editor = static_cast<TfrmLayoutEditor *>(AModal);
        // With no stored page of that code, the title falls back to the code and the grid is
        // empty.
        EXPECT_EQ(Editor->PageTitle(), "NOWHERE");
        EXPECT_TRUE(Editor->Page().FButtons.empty());
        ClickWidget(Editor->findChild<QPushButton *>("btnClose"));
    });
    EXPECT_FALSE(
        TEditorDialogs(Store(), SandboxPrinters(), {}).EditPageLayout("NOWHERE", "NOWHERE"));
}

// Closing the main window while the editor runs modally ends the editor with false. The unsaved
// move is not stored, and the main window closes once the modal is gone.
TEST_F(TLayoutEditorTest, AStopOfTheTillEndsTheEditorWithUnsavedChanges)
{
    QWidget Main;
    Main.show();
    FDriver.Queue([&Main](QWidget *AModal) {
        auto *Editor = static_cast<TfrmLayoutEditor *>(AModal);
        Editor->Page().SetSingleSelection(0);
        Editor->MoveArrowClick(4);
        ASSERT_TRUE(Editor->Dirty());
        // From here the editor is dirty, so the store must still hold Tea at 3,4 after it ends.
        CloseAfterModalWindows(&Main);
    });
    EXPECT_FALSE(TEditorDialogs(Store(), SandboxPrinters(), {}).EditPageLayout("DRINKS", "Drinks"));
    EXPECT_EQ(StoredPlace("DRINKS"), "Tea 3,4");
    // The main window closes only after the modal loop has unwound, so the check waits for it
    // instead of testing at once.
    EXPECT_TRUE(ProcessEventsUntil([&Main] { return !Main.isVisible(); }, "the till to close"));
}

// An open-price product takes a changed caption as its name only when the page is stored. A
// refused page leaves the name, the store and the dirty flag as they were.
TEST_F(TLayoutEditorTest, OpenPriceCaptionsRenameTheProductOnlyWhenThePageCanBeStored)
{
    const int32_t MiscId = Store().Catalog().CreateMiscItemProduct("Misc Item");
    ASSERT_GT(MiscId, 0);
    TfrmLayoutEditor &Editor = Open();
    // Makes a product button for the misc item at ARow, column 1, spanning 1x2; FunctionCode is
    // cleared since it belongs to function buttons.
    const auto Misc = [MiscId](int32_t ARow, const std::string &ACaption) {
        TPosActionButton Button = Function("LEFT", ARow, 1, 1, 2, ACaption);
        Button.ActionKind = pakProduct;
        Button.ProductId = MiscId;
        Button.FunctionCode.clear();
        return Button;
    };

    // Two buttons on one cell: the store's own message, and no rename.
    Editor.Page().FButtons = {Misc(1, "Coffee"), Misc(1, "Tea")};
    // FButtons was assigned directly, so the page is marked changed by hand.
    Editor.MarkDirty();
    QString Error;
    // The refusal arrives as a message box; its text is captured so the store's own wording can be
    // compared.
    FDriver.QueueMessageBox(&Error);
    EXPECT_FALSE(Editor.SaveCurrentPage());
    EXPECT_EQ(Error.toStdString(),
              "Could not save the layout for Drinks: Buttons 1 and 2 occupy the same menu cell.");
    EXPECT_TRUE(Editor.Dirty());
    TPosProduct Product;
    ASSERT_TRUE(Store().Catalog().FindProduct(MiscId, Product));
    EXPECT_EQ(Product.Name, "Misc Item");
    EXPECT_EQ(StoredPlace("DRINKS"), "Tea 3,4");

    // The first caption that differs from the name names the product on both buttons.
    Editor.Page().FButtons = {Misc(1, "Coffee"), Misc(2, "Tea")};
    EXPECT_TRUE(Editor.SaveCurrentPage());
    EXPECT_FALSE(Editor.Dirty());
    EXPECT_TRUE(Editor.SavedAny());
    ASSERT_TRUE(Store().Catalog().FindProduct(MiscId, Product));
    EXPECT_EQ(Product.Name, "Coffee");
    EXPECT_EQ(Editor.Page().FButtons[1].Caption, "Coffee");
    EXPECT_EQ(StoredPlace("DRINKS"), "Coffee 1,1");

    // Captions equal to the name, or blank, leave it.
    Editor.Page().FButtons = {Misc(1, "  "), Misc(2, "Coffee")};
    EXPECT_TRUE(Editor.SaveCurrentPage());
    ASSERT_TRUE(Store().Catalog().FindProduct(MiscId, Product));
    EXPECT_EQ(Product.Name, "Coffee");
}

TEST_F(TLayoutEditorTest, TheWizardPlacesEachKindOfButton)
{
    // The misc item named Latte gives the product kind a known first entry, expected as the Latte
    // case.
    ASSERT_GT(Store().Catalog().CreateMiscItemProduct("Latte"), 0);
    // DRINKS is emptied so each added button lands on an empty grid and the expected places are
    // the first free ones.
    Store().Catalog().SaveButtonsLayout("DRINKS", {});
    Open();
    // A menu button may open the page it stands on.
    const int ThisPage = PageIndex("DRINKS");
    FEditor.reset();
    const struct {
        int Kind;
        int Item;           // -1: no second list
        const char *Answer; // a text question's answer; nullptr when none is asked
        const char *Box;    // the refusal; nullptr when the button is added
        const char *Place;
        const char *Caption;
        const char *Code;
    } Cases[] = {
        {0, 0, nullptr, nullptr, "LEFT 1,1 1x2", "Latte", ""},
        {3, 9, nullptr, nullptr, "RIGHT 2,1 1x1", "C", "KEY_CLEAR"},
        {3, 33, nullptr, nullptr, "RIGHT 2,1 2x2", "CASH", "TENDER_CASH"},
        {3, 0, nullptr, "There is no free space for that button size in the right area.", "", "",
         ""},
        {3, 1, nullptr, "There is no free space for that button size in the right area.", "", "",
         ""},
        {4, 11, "12.5%", nullptr, "LEFT 1,1 1x2", "12.5% OFF", "DISCOUNT:12.5"},
        {4, 11, "150", nullptr, "LEFT 1,1 1x2", "100% OFF", "DISCOUNT:100"},
        {4, 11, "0", "Enter a discount percentage greater than zero.", "", "", ""},
        {4, 11, "abc", "Enter a discount percentage greater than zero.", "", "", ""},
        {3, 40, "10.00", nullptr, "RIGHT 2,1 1x1", "10% OFF", "DISCOUNT:10"},
        {1, -1, "Pie of the day", nullptr, "LEFT 1,1 1x2", "Pie of the day", ""},
        {1, -1, "   ", "Enter a name for the Misc Item.", "", "", ""},
        {2, ThisPage, nullptr, nullptr, "LEFT 1,1 1x2", "Drinks", ""},
    };
    // A discount answer of 150 is expected to come out as 100% OFF, while 0 and "abc" are refused
    // with the same message. A blank Misc Item name is refused too.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Kind) + "/" + std::to_string(Case.Item));
        TfrmLayoutEditor &Editor = Open();
        QString Box;
        // Without a text question, a refusal box catcher is queued only when a refusal is
        // expected. With one, the catcher is queued inside the prompt's handler, just before
        // answering, because the refusal appears only after the prompt closes.
        const auto Answer = [&] {
            if (!Case.Answer) {
                if (Case.Box)
                    FDriver.QueueMessageBox(&Box);
                return;
            }
            // Capturing by reference holds because every queued handler runs within the Add click
            // below, before this iteration's locals go away.
            FDriver.Queue([&](QWidget *AModal) {
                if (Case.Box)
                    FDriver.QueueMessageBox(&Box);
                AnswerTouchPrompt(AModal, Case.Answer);
            });
        };
        // The kind pick queues the item pick, or the answer when there is no second list, before
        // pressing OK; the item pick in turn queues the answer before its own OK.
        QueuePick(Case.Kind, [&] {
            if (Case.Item >= 0)
                QueuePick(Case.Item, Answer);
            else
                Answer();
        });
        ClickWidget(Child<QPushButton>("btnAdd"));
        // Box stays empty when no refusal is expected.
        EXPECT_EQ(Box.toStdString(), Case.Box ? Case.Box : "");
        if (Case.Box) {
            // A refusal leaves the page empty and unchanged.
            EXPECT_TRUE(Editor.Page().FButtons.empty());
            EXPECT_FALSE(Editor.Dirty());
        } else {
            ASSERT_EQ(Editor.Page().FButtons.size(), 1u);
            const TPosActionButton &Added = Editor.Page().FButtons[0];
            EXPECT_EQ(Added.ZoneCode + " " + std::to_string(Added.RowIndex) + "," +
                          std::to_string(Added.ColIndex) + " " + std::to_string(Added.RowSpan) +
                          "x" + std::to_string(Added.ColSpan),
                      Case.Place);
            EXPECT_EQ(Added.Caption, Case.Caption);
            EXPECT_EQ(Added.FunctionCode, Case.Code);
            EXPECT_EQ(Added.PageCode, "DRINKS");
            EXPECT_EQ(Added.LayoutOrientation, "LANDSCAPE");
            // The new button becomes the selection.
            EXPECT_EQ(Editor.Page().FSelectedIndex, 0);
            EXPECT_TRUE(Editor.Dirty());
            // Each added button must also be storable.
            EXPECT_TRUE(Editor.SaveCurrentPage());
        }
        FEditor.reset();
        // Empties DRINKS again so the next case's first free place is the same.
        Store().Catalog().SaveButtonsLayout("DRINKS", {});
    }

    // Cancelling the first list adds nothing.
    TfrmLayoutEditor &Editor = Open();
    // Cancelling the first list adds nothing.
    FDriver.Queue(
        [](QWidget *AModal) { ClickWidget(AModal->findChild<QPushButton *>("btnCancel")); });
    ClickWidget(Child<QPushButton>("btnAdd"));
    EXPECT_TRUE(Editor.Page().FButtons.empty());
}

TEST_F(TLayoutEditorTest, ThePointerSelectsDragsSwapsAndResizes)
{
    Store().Catalog().SaveButtonsLayout(
        "DRINKS", {Function("LEFT", 1, 1, 2, 2, "Big"), Function("LEFT", 5, 5, 1, 1, "Small")});
    TfrmLayoutEditor &Editor = Open();
    TLayoutPage &Page = Editor.Page();
    ASSERT_EQ(Page.FButtons[0].Caption, "Big");

    // Grabbed by its bottom-right cell, dropped one cell further: its top-left goes there.
    Drag(CellCentre("LEFT", 2, 2), CellCentre("LEFT", 3, 3));
    EXPECT_EQ(Page.FButtons[0].RowIndex, 3);
    EXPECT_EQ(Page.FButtons[0].ColIndex, 3);
    EXPECT_TRUE(Editor.Dirty());

    // The handle dragged two cells wider.
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    QWidget *Host = Child<QWidget>("pnlGridHost");
    ASSERT_TRUE(CalculateGridMetrics(Host->width(), Host->height(), CellWidth, CellHeight));
    const TGridRect Handle = Page.ResizeHandleRectForButton(0, CellWidth, CellHeight);
    // Pressed 2 pixels inside the handle's top-left corner so the press falls within the handle.
    Mouse(QEvent::MouseButtonPress, QPoint(Handle.Left + 2, Handle.Top + 2));
    // Big now starts at 3,3. Dragging to column 6 gives ColSpan 6 - 3 + 1 = 4, and row 4 lies
    // within rows 3 to 4, so RowSpan stays 2.
    Mouse(QEvent::MouseMove, CellCentre("LEFT", 4, 6));
    Mouse(QEvent::MouseButtonRelease, CellCentre("LEFT", 4, 6));
    EXPECT_EQ(Page.FButtons[0].ColSpan, 4);
    EXPECT_EQ(Page.FButtons[0].RowSpan, 2);
    // Dragged above its own top-left: nothing.
    const TGridRect Wider = Page.ResizeHandleRectForButton(0, CellWidth, CellHeight);
    Mouse(QEvent::MouseButtonPress, QPoint(Wider.Left + 2, Wider.Top + 2));
    // Cell 1,1 lies above and left of Big's top-left at 3,3, so the resize is ignored.
    Mouse(QEvent::MouseMove, CellCentre("LEFT", 1, 1));
    Mouse(QEvent::MouseButtonRelease, CellCentre("LEFT", 1, 1));
    EXPECT_EQ(Page.FButtons[0].ColSpan, 4);

    // Dropped on the other button: the two swap places and keep their sizes.
    Drag(CellCentre("LEFT", 5, 5), CellCentre("LEFT", 3, 3));
    EXPECT_EQ(Page.FButtons[1].RowIndex, 3);
    EXPECT_EQ(Page.FButtons[0].RowIndex, 5);
    EXPECT_EQ(Page.FButtons[0].ColSpan, 4);

    // A free cell with one button selected moves it; with Ctrl it is added instead.
    Mouse(QEvent::MouseButtonPress, CellCentre("LEFT", 3, 3));
    Mouse(QEvent::MouseButtonRelease, CellCentre("LEFT", 3, 3));
    // With Ctrl the free cell joins the selection, and Small stays at row 3.
    Mouse(QEvent::MouseButtonPress, CellCentre("LEFT", 8, 1), Qt::ControlModifier);
    EXPECT_EQ(Page.SelectedEmptyCellCount(), 1);
    EXPECT_EQ(Page.FButtons[1].RowIndex, 3);
    Page.ClearSelection();
    Page.SetSingleSelection(1);
    // Without a modifier, a free cell moves the one selected button there, even into the other
    // zone.
    Mouse(QEvent::MouseButtonPress, CellCentre("RIGHT", 10, 6));
    EXPECT_EQ(Page.FButtons[1].ZoneCode, "RIGHT");
    EXPECT_EQ(Page.FButtons[1].ColIndex, 6);

    // Pressed without a modifier, one of several selected buttons is selected alone.
    Page.AddSelectedIndex(0);
    Mouse(QEvent::MouseButtonPress, CellCentre("LEFT", 5, 5));
    Mouse(QEvent::MouseButtonRelease, CellCentre("LEFT", 5, 5));
    EXPECT_EQ(Page.SelectedButtonCount(), 1);
    EXPECT_EQ(Page.FSelectedIndex, 0);
    // A gap, or a fixed cell, changes nothing.
    Mouse(QEvent::MouseButtonPress, CellCentre("RIGHT", 1, 3));
    EXPECT_EQ(Page.FSelectedIndex, 0);
}

TEST_F(TLayoutEditorTest, CopyAndPasteByThePointerAndCommandsOnTheSelection)
{
    Store().Catalog().SaveButtonsLayout(
        "DRINKS", {Function("LEFT", 3, 9, 1, 1, "A"), Function("LEFT", 3, 10, 1, 1, "B")});
    TfrmLayoutEditor &Editor = Open();
    TLayoutPage &Page = Editor.Page();
    // A at LEFT 3,9 and B at 3,10 are copied as a pattern one row high and two columns wide.
    Select({0, 1});
    ClickWidget(Child<QPushButton>("btnCopy"));
    ClickWidget(Child<QPushButton>("btnPaste"));
    EXPECT_TRUE(Editor.PasteMode());
    EXPECT_EQ(Child<QPushButton>("btnPaste")->text(), "Click Top Left Cell");
    QString Warning;
    FDriver.QueueMessageBox(&Warning);
    // From RIGHT 5,2 the pattern does not fit, so a warning appears and paste mode stays on for
    // another try.
    Mouse(QEvent::MouseButtonPress, CellCentre("RIGHT", 5, 2));
    EXPECT_EQ(Warning.toStdString(),
              "The copied pattern will not fit from that top-left position.");
    EXPECT_TRUE(Editor.PasteMode());
    // From RIGHT 10,1 it fits. The copies go to columns 1 and 2, the second new one at index 3,
    // and the pasted pair becomes the selection.
    Mouse(QEvent::MouseButtonPress, CellCentre("RIGHT", 10, 1));
    EXPECT_FALSE(Editor.PasteMode());
    ASSERT_EQ(Page.FButtons.size(), 4u);
    EXPECT_EQ(Page.FButtons[3].ZoneCode, "RIGHT");
    EXPECT_EQ(Page.FButtons[3].ColIndex, 2);
    EXPECT_EQ(Page.SelectedButtonCount(), 2);

    // Delete asks with the count; blank cells are only deselected.
    Page.AddSelectedEmptyCell("LEFT", 9, 9);
    Editor.UpdateCommandState();
    QString Question;
    QueueAnswer(QMessageBox::Yes, &Question);
    ClickWidget(Child<QPushButton>("btnDelete"));
    EXPECT_EQ(Question.toStdString(), "Delete 2 selected buttons from this screen?");
    EXPECT_EQ(Page.FButtons.size(), 2u);
    // After deleting, nothing stays selected, the blank cell included.
    EXPECT_EQ(Page.SelectedItemCount(), 0);
    Select({0});
    QueueAnswer(QMessageBox::No, &Question);
    ClickWidget(Child<QPushButton>("btnDelete"));
    // With a single button selected, the question names its caption in quotes. Answered No,
    // nothing is removed.
    EXPECT_EQ(Question.toStdString(), "Delete \"A\" from this screen?");
    EXPECT_EQ(Page.FButtons.size(), 2u);

    // Arrows: the warning at the edge of the zone.
    Select({1});
    FDriver.QueueMessageBox(&Warning);
    ClickWidget(Child<QPushButton>("btnRight"));
    EXPECT_EQ(Warning.toStdString(),
              "That move would overlap another button, leave the grid, or enter a fixed area.");

    // A caption of two lines and two empty ones keeps the two lines.
    FDriver.Queue([](QWidget *AModal) {
        EXPECT_EQ(AModal->windowTitle(), "Edit Button Text");
        auto *Memo = AModal->findChild<QPlainTextEdit *>("memCaption");
        EXPECT_EQ(Memo->toPlainText(), "B");
        Memo->setPlainText("Hot\nChoc\n\n");
        ClickWidget(AModal->findChild<QPushButton *>("btnSave"));
    });
    ClickWidget(Child<QPushButton>("btnEditText"));
    EXPECT_EQ(Page.FButtons[1].Caption, "Hot\r\nChoc");

    // Pure red from the swatches is stored as "#FF0000".
    Select({1, 0});
    FDriver.Queue([](QWidget *AModal) {
        ClickWidget(AModal->findChild<QPushButton *>("btnSwatchFF0000"));
        ClickWidget(AModal->findChild<QPushButton *>("btnOK"));
    });
    ClickWidget(Child<QPushButton>("btnChangeColor"));
    EXPECT_EQ(Page.FButtons[0].ButtonColor, "#FF0000");
    EXPECT_EQ(Page.FButtons[1].ButtonColor, "#FF0000");
    // Cancelling the text colour dialog leaves white in place, and the red button colour survives
    // the save.
    FDriver.Queue(
        [](QWidget *AModal) { ClickWidget(AModal->findChild<QPushButton *>("btnCancel")); });
    ClickWidget(Child<QPushButton>("btnChangeTextColor"));
    EXPECT_EQ(Page.FButtons[0].TextColor, "#FFFFFF");
    EXPECT_TRUE(Editor.SaveCurrentPage());
    EXPECT_EQ(Store().Catalog().LoadButtonsForPage("DRINKS")[0].ButtonColor, "#FF0000");
    // ColorToHtmlHex writes uppercase hex after "#".
    EXPECT_EQ(ColorToHtmlHex(QColor(Qt::red)), "#FF0000");
}

// Beside the grid the commands take the side panel's width; where that would leave the grid
// too narrow for the sale screen's captions they go beneath it, across the window.
TEST_F(TLayoutEditorTest, TheSidebarNarrowsWithTheWindow)
{
    // At 600 and 900 wide the sidebar takes the whole window width below the canvas; at 1580 it is
    // 360 wide beside it.
    TfrmLayoutEditor &Editor = Open();
    const struct {
        int Width;
        int Sidebar;
        bool Beside;
    } Cases[] = {{600, 600, false}, {900, 900, false}, {1580, 360, true}};
    for (const auto &Case : Cases) {
        Editor.resize(Case.Width, 700);
        QApplication::processEvents();
        auto *Sidebar = Child<QScrollArea>("pnlSidebar");
        auto *Canvas = Child<QScrollArea>("pnlCanvas");
        EXPECT_EQ(Sidebar->width(), Case.Sidebar) << Case.Width;
        // Being beside the grid is tested as the sidebar starting at the top, since below the grid
        // it starts lower.
        EXPECT_EQ(Sidebar->y() == 0, Case.Beside) << Case.Width;
        EXPECT_EQ(Canvas->geometry().intersects(Sidebar->geometry()), false) << Case.Width;
        // In every layout the arrow button's right edge falls within the sidebar's viewport, so it
        // is reachable without scrolling sideways.
        EXPECT_EQ(Child<QPushButton>("btnRight")->geometry().right() <=
                      Sidebar->viewport()->width(),
                  true);
    }
}

} // namespace
