// The till on a touch-only screen: a clerk who must clock in does so and signs on by touch
// alone, the PLU lookup and Store Table answered on the on-screen keys, tile captions drawn
// whole on small screens, and a message bar that shrinks its text before it cuts it. Set
// ZELKO_TEST_GRAB_DIR to keep pictures of the screen and its dialogs at three screen sizes.
#include "uCatalogStore.h"
#include "uModalDriver.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uSalesStore.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts key presses anywhere in the program: a touch-only till never gets one.
class TKeyPressCounter : public QObject {
public:
    // Installed on the application object, so events for every object in the program pass through
    // it; the destructor removes the filter.
    TKeyPressCounter() { QApplication::instance()->installEventFilter(this); }
    ~TKeyPressCounter() override { QApplication::instance()->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        // ShortcutOverride is counted too, since Qt sends it ahead of a key press.
        if (AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::ShortcutOverride)
            ++Count;
        // Returning false passes every event on unchanged.
        return false;
    }
};

std::string GrabFolder()
{
    const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
    // Gives an empty string when the variable is unset or empty.
    return Folder && *Folder ? Folder : "";
}

// The screen with the dialog drawn where it stands over it, as a person sees the two.
void SaveGrab(QWidget *AScreen, QWidget *ADialog, const std::string &AName)
{
    const std::string Folder = GrabFolder();
    if (Folder.empty())
        return;
    QApplication::processEvents();
    // The dialog's geometry is taken relative to the screen's top left, so it is painted where it
    // stands over the screen.
    QPixmap Shot = AScreen->grab();
    if (ADialog) {
        QPainter Painter(&Shot);
        Painter.drawPixmap(ADialog->geometry().topLeft() - AScreen->geometry().topLeft(),
                           ADialog->grab());
    }
    Shot.save(QString::fromStdString(Folder + "/" + AName + ".png"));
}

class TTouchTillTest : public TTillScreenTest {
protected:
    int32_t AddTable(const std::string &AName)
    {
        // Returns the new table's id, found again by its name; 0 is the fallback.
        FStore->Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES (:p1);",
                              {AName});
        return FStore->Sql().QueryInteger(
            SALES, "SELECT id FROM restaurant_tables WHERE table_name=:p1;", {AName}, 0);
    }
    // Answers the prompt on top by tapping the keys of AText, checking its wording first.
    void QueueTappedAnswer(const char *ATitle, const char *APrompt, std::vector<QString> AKeys,
                           const std::string &AGrab = "")
    {
        // Keys are tapped by caption; the picture is taken after typing but before ENTER, so it
        // shows the answer on the keys.
        FDriver.Queue([this, ATitle, APrompt, AKeys, AGrab](QWidget *AModal) {
            const TTouchPromptShown Shown = ReadTouchPrompt(AModal);
            EXPECT_EQ(Shown.Title, ATitle);
            EXPECT_EQ(Shown.Prompt, APrompt);
            for (const QString &Key : AKeys)
                ClickCaption(AModal, Key);
            if (!AGrab.empty())
                SaveGrab(FForm.get(), AModal, AGrab);
            ClickCaption(AModal, "ENTER");
        });
    }
};

TEST_F(TTouchTillTest, AClerkWhoMustClockInDoesSoAndSignsOnByTouchAlone)
{
    AddClerk(7, "Samantha Fitzgerald-Howe", "STANDARD",
             [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; });
    // Counting starts after set-up, so only key events during the touch flow count.
    TKeyPressCounter Keys;

    QString Refusal;
    // The refusal box opens after the clerk number is given, so its handler is queued from within
    // the sign-on.
    QueueSignOn("7", [&] { FDriver.QueueMessageBox(&Refusal); });
    PressTile("SIGN ON");
    EXPECT_EQ(Bar(), "CLOCK IN REQUIRED");
    EXPECT_FALSE(Refusal.isEmpty());
    EXPECT_FALSE(Sale().Clerk().SignedOn());

    TTouchPromptShown Shown;
    // The clock-in prompt asks for the clerk number, and it is answered with 7.
    FDriver.Queue([&](QWidget *AModal) {
        Shown = ReadTouchPrompt(AModal);
        AnswerTouchPrompt(AModal, "7");
    });
    PressTile("CLOCK\nIN/OUT");
    EXPECT_EQ(Shown.Title, "Clock In/Out");
    EXPECT_EQ(Shown.Prompt, "Clerk No.");
    // The bar shows the clerk's name in upper case.
    EXPECT_EQ(Bar(), "SAMANTHA FITZGERALD-HOWE CLOCKED IN");

    QueueSignOn("7");
    PressTile("SIGN ON");
    EXPECT_EQ(Bar(), "WELCOME SAMANTHA FITZGERALD-HOWE");
    EXPECT_TRUE(Sale().Clerk().SignedOn());
    EXPECT_EQ(Sale().Clerk().UserName, "Samantha Fitzgerald-Howe");
    EXPECT_EQ(Keys.Count, 0);
}

TEST_F(TTouchTillTest, PluLookupAndStoreTableAreAnsweredOnTheOnScreenKeys)
{
    AddProduct("C1", "Cola", 2.50);
    AddTable("T1");
    AddFunctionTiles({{"STORE TABLE", "STORE_TABLE"}, {"PLU", "PLU_LOOKUP"}});
    PutClerk(1, "Admin", "ADMIN", true);
    TKeyPressCounter Keys;

    // Tapping C and 1 enters the PLU code C1.
    QueueTappedAnswer("PLU Lookup", "Enter the exact PLU code:", {"C", "1"}, "plu-lookup");
    PressFunctionTile({"PLU_LOOKUP"});
    // The lookup adds the cola as the bill's one line.
    ASSERT_EQ(FStore->Sales().LoadBillLines(Sale().Bill().Id).size(), 1u);
    EXPECT_EQ(Bar(), "COLA");

    const int32_t BillId = Sale().Bill().Id;
    // The table list opens first; its handler queues the name prompt before btnChoose opens it.
    FDriver.Queue([this](QWidget *AModal) {
        // SPACE taps the space key, so the name becomes "ANN B".
        QueueTappedAnswer("Store Table", "Customer name:", {"A", "N", "N", "SPACE", "B"},
                          "store-table");
        ClickWidget(AModal->findChild<QPushButton *>("btnChoose"));
    });
    PressFunctionTile({"STORE_TABLE"});
    EXPECT_EQ(Bar(), "TABLE STORED");
    // The bar value shows the table and the customer name.
    EXPECT_EQ(BarValue(), "T1 | ANN B");
    EXPECT_EQ(FStore->Sql().QueryString(SALES, "SELECT customer_name FROM bills WHERE id=:p1;",
                                        {BillId}, ""),
              "ANN B");
    EXPECT_EQ(Keys.Count, 0);
}

// ---------------------------------------------------------------------------------------------
// Captions and the message bar at the sizes of the screens a shop buys

// A caption laid out as a reader sees it: broken at spaces and its own line breaks only.
struct TLaidOutCaption {
    // Widest is the widest line's natural width and Height is the sum of all line heights.
    double Widest = 0;
    double Height = 0;
};

TLaidOutCaption LayOutAtSpaces(const QString &ACaption, const QFont &AFont, int AWidth)
{
    QString Text = ACaption;
    // QTextLayout breaks lines at QChar::LineSeparator, so the caption's own newlines become
    // forced breaks.
    Text.replace('\n', QChar::LineSeparator);
    QTextLayout Layout(Text, AFont);
    QTextOption Option;
    // WordWrap breaks only between words, never inside one.
    Option.setWrapMode(QTextOption::WordWrap);
    Layout.setTextOption(Option);
    TLaidOutCaption Result;
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(AWidth);
        // A word longer than the line runs past it rather than being split.
        Result.Widest = std::max(Result.Widest, Line.naturalTextWidth());
        Result.Height += Line.height();
    }
    Layout.endLayout();
    return Result;
}

bool WholeWithin(const QString &ACaption, const QFont &AFont, const QRect &AArea)
{
    const TLaidOutCaption Laid = LayOutAtSpaces(ACaption, AFont, AArea.width());
    // Width is rounded up and height down: a layout 100.2 wide fails in 100, while one 40.6 high
    // passes in 40.
    return std::ceil(Laid.Widest) <= AArea.width() && std::floor(Laid.Height) <= AArea.height();
}

class TScreenSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the application before any widget is built.
        EnsureApplication();
        FStore = std::make_unique<TStore>(FDir.Path());
        FServices = std::make_unique<TTillServices>(*FStore, SandboxPrinters());
    }
    void TearDown() override
    {
        // The form is destroyed first, then the services, then the store it was built over.
        FForm.reset();
        FServices.reset();
        FStore.reset();
    }
    TfrmMainPOS &OpenScreen(int AWidth, int AHeight)
    {
        // An earlier screen is destroyed before the next one is built.
        FForm.reset();
        const QRect Screen(0, 0, AWidth, AHeight);
        FForm = std::make_unique<TfrmMainPOS>(*FStore, *FServices);
        // The fixed monitor and WA_DontShowOnScreen keep the geometry to the size asked for,
        // without a real display.
        UseFixedTestMonitor(FForm.get(), Screen);
        FForm->setAttribute(Qt::WA_DontShowOnScreen);
        // WindowNoState stops a maximised state from overriding setGeometry.
        FForm->setWindowState(Qt::WindowNoState);
        FForm->setGeometry(Screen);
        FForm->show();
        // Several rounds of events let layouts settle before tile rects are read.
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
        return *FForm;
    }
    // The seeded first page with a long product name on a two-cell tile and a shorter one on
    // a one-cell tile.
    void AddLongProductTiles()
    {
        // Loads the seeded tiles, adds two, and saves the whole page back.
        TPosActionButtonArray Buttons = FStore->Catalog().LoadButtonsForPage("MAIN");
        const struct {
            const char *Plu;
            const char *Name;
            int Column;
            int Span;
        } Products[] = {
            {"LONG", "Sparkling Elderflower Lemonade with Fresh Mint", 1, 2},
            {"FLAT", "Flat White Coffee", 3, 1},
        };
        for (const auto &Item : Products) {
            TPosProduct Product;
            Product.PluCode = Item.Plu;
            Product.Name = Item.Name;
            Product.Price = Amount(3.20);
            Product.IsActive = true;
            // The product is saved before the query, so its id can be found by PLU code.
            FStore->Catalog().SaveProducts({Product});
            TPosActionButton Tile;
            Tile.PageCode = "MAIN";
            Tile.LayoutOrientation = "LANDSCAPE";
            Tile.ZoneCode = "LEFT";
            Tile.ActionKind = pakProduct;
            Tile.ProductId = FStore->Sql().QueryInteger(
                TDbKind::dbCatalog, "SELECT id FROM products WHERE plu_code=:p1;", {Item.Plu}, 0);
            Tile.Caption = Item.Name;
            Tile.RowIndex = 1;
            Tile.ColIndex = Item.Column;
            Tile.RowSpan = 1;
            Tile.ColSpan = Item.Span;
            Buttons.push_back(Tile);
        }
        FStore->Catalog().SaveButtonsLayout("MAIN", Buttons);
    }

    TTempDir FDir;
    std::unique_ptr<TStore> FStore;
    // The screen's services; none of them runs.
    std::unique_ptr<TTillServices> FServices;
    std::unique_ptr<TfrmMainPOS> FForm;
};

TEST_F(TScreenSizeTest, EveryCaptionOfTheFirstPageIsDrawnWholeWithinItsTile)
{
    FStore->InitAll();
    AddLongProductTiles();
    // Only the two smaller sizes are checked, as they squeeze captions most.
    for (const QSize Size : {QSize(1366, 768), QSize(1024, 768)}) {
        TfrmMainPOS &Form = OpenScreen(Size.width(), Size.height());
        ASSERT_GE(Form.ActionButtons().size(), 23u);
        for (size_t Index = 0; Index < Form.ActionButtons().size(); ++Index) {
            const QRect Tile = Form.ActionButtonRects()[Index];
            // A tile with an empty rect is not drawn, so it is skipped.
            if (Tile.isEmpty())
                continue;
            const TPosActionButton &Button = Form.ActionButtons()[Index];
            // The caption is taken as the tile draws it, for this page and the tile's out-of-stock
            // state.
            const QString Caption = ActionTileLook(Button, Form.CurrentPageCode(),
                                                   Form.Session().Entry().KeyOutOfStock(Button))
                                        .Caption;
            SCOPED_TRACE(std::to_string(Size.width()) + "x" + std::to_string(Size.height()) + " " +
                         Caption.toStdString());
            // A one-pixel inset for the tile border.
            const QRect Inner = Tile.adjusted(1, 1, -1, -1);
            const TTileCaptionLayout Layout = ActionTileCaptionLayout(Caption, Inner);
            EXPECT_FALSE(Layout.BreakWords);
            EXPECT_TRUE(Inner.contains(Layout.TextArea));
            EXPECT_GE(Layout.Font.pointSize(), 7);
            EXPECT_TRUE(WholeWithin(Caption, Layout.Font, Layout.TextArea));
            // Set smaller only as far as it must be: one point more would not fit.
            const int TileSize = ActionTileCaptionLayout("", Inner).Font.pointSize();
            if (Layout.Font.pointSize() < TileSize) {
                QFont Larger = Layout.Font;
                Larger.setPointSize(Layout.Font.pointSize() + 1);
                EXPECT_FALSE(WholeWithin(Caption, Larger, Layout.TextArea));
            }
        }
    }
}

TEST_F(TScreenSizeTest, MessageBarShrinksItsTextBeforeCuttingIt)
{
    FStore->InitAll();
    struct TCase {
        const char *Title;
        const char *Value;
        bool Whole;
    };
    // Whole says whether the title is expected to fit at the bar's width; the last title is too
    // long at every size.
    const TCase Cases[] = {
        {"SAMANTHA FITZGERALD-HOWE CLOCKED OUT", "", true},
        {"CHANGE DUE", "\u00a349.84", true},
        {"ITEM DISCOUNT", "Loyal Customer 12.5% Off", true},
        {"JOURNAL NOT WRITTEN", "BILL LEFT OPEN", true},
        {"JOURNAL NOT WRITTEN", "CHRISTOPHER CLOCKED OUT", true},
        {"JOURNAL NOT WRITTEN", "END OF DAY ACCESS ONLY", true},
        {"JOURNAL NOT WRITTEN", "MANAGER SIGN ON REQUIRED", true},
        {"JOURNAL NOT WRITTEN", "30 SECONDS WITHOUT ACTIVITY", true},
        {"SUMUP PAID - JOURNAL OWED", "DO NOT CHARGE AGAIN", true},
        {"A TITLE FAR TOO LONG FOR ANY BAR EVEN AT THE SMALLEST SIZE THAT ANYONE COULD STILL "
         "READ AT ARM'S LENGTH FROM THE SCREEN OF A TILL IN A BUSY SHOP",
         "", false},
    };
    // Each case is shown and checked at each of three screen sizes.
    for (const QSize Size : {QSize(1920, 1080), QSize(1366, 768), QSize(1024, 768)}) {
        TfrmMainPOS &Form = OpenScreen(Size.width(), Size.height());
        auto *Bar = Form.findChild<QWidget *>("pnlOrderHeader");
        ASSERT_NE(Bar, nullptr);
        for (const TCase &Case : Cases) {
            SCOPED_TRACE(std::to_string(Size.width()) + " " + Case.Title);
            Form.ShowMessageBar(Case.Title, Case.Value);
            // The title is read back from the form, since the bar lays out the text the form
            // holds; the value comes from the case as UTF-8.
            const QString Title = QString::fromStdString(Form.MessageBarText());
            const QString Value = QString::fromUtf8(Case.Value);
            const TMessageBarLayout Layout =
                MessageBarLayout(Bar->rect(), Bar->font(), Title, Value);
            const int TitleWidth = QFontMetrics(Layout.TitleFont).horizontalAdvance(Title);
            const int ValueWidth = QFontMetrics(Layout.ValueFont).horizontalAdvance(Value);
            // The title fits its rect exactly when the case says it should.
            EXPECT_EQ(TitleWidth <= Layout.Rects.Title.width(), Case.Whole);
            if (!Value.isEmpty()) {
                EXPECT_LE(ValueWidth, Layout.Rects.Value.width());
                // The value takes at most half the bar, and the title ends at or before the point
                // where the value starts.
                EXPECT_LE(Layout.Rects.Value.width(), Bar->width() / 2);
                EXPECT_LE(Layout.Rects.Title.right(), Layout.Rects.Value.left());
            }
            EXPECT_GE(Layout.TitleFont.pointSize(), 7);
            if (!Value.isEmpty()) {
                // Neither half is left small beside the other: the title is set no smaller
                // than the value, and both stay readable.
                EXPECT_GE(Layout.TitleFont.pointSize(), Layout.ValueFont.pointSize());
                EXPECT_GE(Layout.ValueFont.pointSize(), 9);
            }
            // Shrinking never makes the title larger than the bar's own font.
            EXPECT_LE(Layout.TitleFont.pointSize(), Bar->font().pointSize());
            // Text that fits at the bar's own size keeps it.
            if (QFontMetrics(Bar->font()).horizontalAdvance(Title) <= Layout.Rects.Title.width()) {
                EXPECT_EQ(Layout.TitleFont.pointSize(), Bar->font().pointSize());
            }
        }
        // The bar is left on one fixed message for the picture.
        Form.ShowMessageBar("SAMANTHA FITZGERALD-HOWE CLOCKED OUT", "");
        const std::string Folder = GrabFolder();
        if (!Folder.empty())
            Form.grab().save(QString::fromStdString(Folder + "/message-bar-" +
                                                    std::to_string(Size.width()) + ".png"));
    }
}

// Every dialog of the till fits every screen whole over a bill, with nothing to scroll.
TEST_F(TScreenSizeTest, TouchDialogsFitEachScreenWithoutScrolling)
{
    FStore->InitAll();
    AddLongProductTiles();
    for (const QSize Size : {QSize(1920, 1080), QSize(1366, 768), QSize(1024, 768)}) {
        const std::string Suffix = "-" + std::to_string(Size.width());
        TfrmMainPOS &Form = OpenScreen(Size.width(), Size.height());
        SaveGrab(&Form, nullptr, "start" + Suffix);
        PutClerk(Form, 1, "Admin", "ADMIN", true);
        PressTile(Form, "Flat White Coffee");
        PressTile(Form, "Sparkling Elderflower Lemonade with Fresh Mint");
        ASSERT_EQ(Form.MessageBarText(), "SPARKLING ELDERFLOWER LEMONADE WITH FRESH MINT");
        SaveGrab(&Form, nullptr, "bill" + Suffix);
        TModalDriver Driver;
        // Check builds one handler per dialog; it captures Form, Size and Suffix by reference,
        // which are safe here because each prompt below runs modally and returns within the same
        // iteration.
        const auto Check = [&](const std::string &AName) {
            return [&, AName](QWidget *AModal) {
                SCOPED_TRACE(AName + Suffix);
                QApplication::processEvents();
                // The dialog's whole geometry must lie within the screen.
                EXPECT_TRUE(QRect(QPoint(0, 0), Size).contains(AModal->geometry()));
                for (QScrollArea *Scroll : AModal->findChildren<QScrollArea *>()) {
                    EXPECT_FALSE(Scroll->verticalScrollBar()->isVisible());
                    EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible());
                }
                SaveGrab(&Form, AModal, AName + Suffix);
                // Dismissing the dialog lets each Input call return so the next one can run.
                DismissDialog(AModal);
            };
        };
        std::string Text;
        Driver.Queue(Check("number-prompt"));
        // Each handler is queued before the call that opens its dialog modally.
        InputNumberPrompt("Clock In/Out", "Clerk No.", Text);
        Driver.Queue(Check("text-prompt"));
        InputTextPrompt("Store Table", "Customer name:", Text);
        Currency Amount;
        Driver.Queue(Check("money-keypad"));
        // A cash tender keypad for 20.66 GBP.
        InputCashTender(Currency::FromDouble(20.66), "GBP", Amount);
        Driver.Queue(Check("message-box"));
        ShowTouchMessageBox(&Form, QMessageBox::Warning, "Zelko EPOS",
                            "Samantha Fitzgerald-Howe must clock in before using this till.\r\n\r\n"
                            "Use the Clock In/Out button, then sign on.",
                            QMessageBox::Ok);
    }
}

} // namespace
