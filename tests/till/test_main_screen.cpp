// The till screen offscreen: region sizes per window size, the black message bar and register
// box, the action grid's tiles, colours and touches, and the register rows, header, context
// line and clock.
#include "uCatalogStore.h"
#include "uClock.h"
#include "uCoreStore.h"
#include "uMainPOS.h"
#include "uMenuGrid.h"
#include "uPanels.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTestSupport.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTableWidget>

#include <cstdlib>

namespace {

// The fill expected for the fixed panels and for each tile's top-left pixel.
const QColor BLACK(0, 0, 0);

// Each test owns a store in a temporary folder, driven by a clock the test can switch, plus
// services with sandbox printers. TearDown destroys the form, then the services, then the store;
// members declared earlier, the clock and the folder, outlive all three.
class TMainScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FStore = std::make_unique<TStore>(FDir.Path(), FClock);
        FServices = std::make_unique<TTillServices>(*FStore, SandboxPrinters());
    }
    void TearDown() override
    {
        FForm.reset();
        FServices.reset();
        FStore.reset();
    }

    // Builds the screen, shows it offscreen at the size and lets the deferred pass run.
    TfrmMainPOS &OpenScreen(int AWidth, int AHeight)
    {
        // Any form from an earlier call is destroyed first. WA_DontShowOnScreen lets show() lay
        // out and paint with no visible window, and clearing the window state lets resize decide
        // the size.
        FForm = std::make_unique<TfrmMainPOS>(*FStore, *FServices);
        FForm->setAttribute(Qt::WA_DontShowOnScreen);
        FForm->setWindowState(Qt::WindowNoState);
        FForm->resize(AWidth, AHeight);
        FForm->show();
        Settle();
        return *FForm;
    }
    void Settle()
    {
        // Three turns let a layout pass queued by an earlier pass run too. The start-screen test
        // checks that one more Settle moves nothing.
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
    }
    template <typename T> T *Child(const char *AName)
    {
        T *Found = FForm->findChild<T *>(AName);
        EXPECT_NE(Found, nullptr) << AName;
        return Found;
    }
    QString Text(const char *ALabel) { return Child<QLabel>(ALabel)->text(); }
    // The colour a person sees at a point of a control.
    QColor PixelOf(QWidget *AControl, QPoint APoint)
    {
        // grab renders the control alone, so APoint is in the control's own coordinates.
        return AControl->grab().toImage().pixelColor(APoint);
    }
    // Writes the screen to ZELKO_TEST_GRAB_DIR when that is set, for a person to look at.
    void SaveGrab(const std::string &AName)
    {
        // Saves only when the variable is set and not empty.
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (Folder && *Folder)
            FForm->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
    }
    // Saves one active product priced at 2.50 with the given stock rules, then reads its id back
    // by PLU; the query yields 0 when no row is found.
    int32_t AddProduct(const std::string &APlu, double AStock, bool ADeduct, bool ANegative)
    {
        TPosProduct Product;
        Product.PluCode = APlu;
        Product.Name = "Item " + APlu;
        Product.Price = Amount(2.50);
        Product.CurrentStock = AStock;
        Product.DeductStockWhenSold = ADeduct;
        Product.AllowNegativeStock = ANegative;
        Product.IsActive = true;
        FStore->Catalog().SaveProducts({Product});
        return FStore->Sql().QueryInteger(TDbKind::dbCatalog,
                                          "SELECT id FROM products WHERE plu_code=:p1;", {APlu}, 0);
    }

    // The first page as a store from another release may hold it: the tiles written as they
    // are, unchecked, for the screen to read as it opens.
    void StoreFirstPage(const TPosActionButtonArray &ATiles)
    {
        // InitAll makes sure the default page exists. The page's rows are then replaced with the
        // given tiles, numbered in sort_order from 1 in array order. Product id 0, multiplier 1,
        // no target page and empty colours are written for every tile.
        FStore->InitAll();
        const std::string Page = FStore->Catalog().GetDefaultPageCode();
        FStore->Sql().ExecSQL(CATALOG, "DELETE FROM menu_layout_buttons WHERE page_code=:p1;",
                              {Page});
        int32_t Order = 0;
        for (const TPosActionButton &Tile : ATiles)
            FStore->Sql().ExecSQL(
                CATALOG,
                "INSERT INTO menu_layout_buttons (page_code, layout_orientation, "
                "zone_code, row_idx, col_idx, row_span, col_span, button_kind, "
                "caption, product_id, stock_multiplier, target_page, function_code, "
                "button_color, text_color, sort_order, is_visible) VALUES (:p1, :p2, "
                ":p3, :p4, :p5, :p6, :p7, :p8, :p9, 0, 1, '', :p10, '', '', :p11, 1);",
                {Page, MENU_LAYOUT_ORIENTATION, Tile.ZoneCode, Tile.RowIndex, Tile.ColIndex,
                 Tile.RowSpan, Tile.ColSpan, ActionKindToDb(Tile.ActionKind), Tile.Caption,
                 Tile.FunctionCode, ++Order});
    }
    // Declared ahead of FStore so the folder and clock are destroyed after the store that uses
    // them.
    TTempDir FDir;
    TClockSwitch FClock;
    std::unique_ptr<TStore> FStore;
    // The screen's services; none of them runs.
    std::unique_ptr<TTillServices> FServices;
    std::unique_ptr<TfrmMainPOS> FForm;
};

// A function tile for HOME on page TEST in landscape. Rows and columns count from 1 within a zone;
// the hit-test cases show column 0 is refused.
TPosActionButton Button(const char *AZone, int ARow, int ACol, int ARowSpan, int AColSpan)
{
    TPosActionButton Result;
    Result.PageCode = "TEST";
    Result.LayoutOrientation = "LANDSCAPE";
    Result.ZoneCode = AZone;
    Result.RowIndex = ARow;
    Result.ColIndex = ACol;
    Result.RowSpan = ARowSpan;
    Result.ColSpan = AColSpan;
    Result.ActionKind = pakFunction;
    Result.FunctionCode = "HOME";
    Result.Caption = "Tile";
    return Result;
}

TEST_F(TMainScreenTest, RegionsFollowTheWindowSizeClass)
{
    struct TCase {
        int Width;
        int Height;
        int TopBar;
        int Footer;
        int BrandPoints;
        int HeaderPoints;
        int TradeToolPoints;
    };
    // Trade tools are 48 high at every size and the workspace fills the rest. At 1920x1080 the
    // workspace runs from 64 + 48 = 112 down to 1080 - 52 = 1028, so it is 916 high. At 420x300
    // the trade-tool caption drops to 9 points.
    const TCase Cases[] = {
        {1920, 1080, 64, 52, 22, 13, 11},
        {800, 600, 56, 48, 19, 11, 11},
        {640, 400, 48, 48, 16, 10, 11},
        {420, 300, 48, 48, 16, 10, 9},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Width) + "x" + std::to_string(Case.Height));
        TfrmMainPOS &Form = OpenScreen(Case.Width, Case.Height);
        auto *TopBar = Child<QWidget>("pnlTopBar");
        auto *Tools = Child<QWidget>("pnlTradeTools");
        auto *Footer = Child<QWidget>("pnlFooter");
        auto *Workspace = Child<QWidget>("pnlWorkspace");
        EXPECT_EQ(TopBar->geometry(), QRect(0, 0, Case.Width, Case.TopBar));
        EXPECT_EQ(Tools->geometry(), QRect(0, Case.TopBar, Case.Width, 48));
        const int FooterTop = Case.Height - Case.Footer;
        EXPECT_EQ(Footer->geometry(), QRect(0, FooterTop, Case.Width, Case.Footer));
        EXPECT_EQ(Workspace->geometry(), QRect(0, Case.TopBar + 48, Case.Width,
                                               Case.Height - Case.TopBar - 48 - Case.Footer));
        EXPECT_EQ(Child<QLabel>("lblTopBrand")->font().pointSize(), Case.BrandPoints);
        EXPECT_EQ(Child<QLabel>("lblClerk")->font().pointSize(), Case.HeaderPoints);
        EXPECT_EQ(Child<QLabel>("btnBookingsCaption")->font().pointSize(), Case.TradeToolPoints);
        EXPECT_EQ(Child<QLabel>("btnBookingsCaption")->text(), "BOOKINGS");

        // The grid never shrinks its cells below 48: a small workspace scrolls instead.
        auto *Grid = Child<QWidget>("pnlActionGrid");
        // Sixteen columns of 48 with 15 gaps of 5 and 8 on each side give at least 859; ten rows
        // with 9 gaps and 6 on each side give at least 537.
        EXPECT_GE(Grid->width(), 2 * 8 + 16 * 48 + 15 * 5);
        EXPECT_GE(Grid->height(), 2 * 6 + 10 * 48 + 9 * 5);

        // Both fixed panels are black and share the grid's right-hand columns.
        auto *MessageBar = Child<QWidget>("pnlOrderHeader");
        auto *RegisterBox = Child<QWidget>("pnlSaleList");
        EXPECT_EQ(PixelOf(MessageBar, QPoint(2, 2)), BLACK);
        EXPECT_EQ(PixelOf(RegisterBox, QPoint(2, RegisterBox->height() / 2)), BLACK);
        EXPECT_EQ(PixelOf(TopBar, QPoint(Case.Width / 2, 2)), BLACK);
        EXPECT_EQ(PixelOf(Footer, QPoint(Case.Width / 2, 1)), BLACK);
        EXPECT_EQ(MessageBar->geometry().right(), RegisterBox->geometry().right());
        // The register box starts one 5-pixel gap below the message bar's last row.
        EXPECT_EQ(RegisterBox->y(), MessageBar->geometry().bottom() + 1 + 5);
        EXPECT_FALSE(Form.isHidden());
        SaveGrab("start-" + std::to_string(Case.Width) + "x" + std::to_string(Case.Height) +
                 ".png");
    }
}

TEST_F(TMainScreenTest, StartScreenShowsNobodySignedOnAndTheDefaultPage)
{
    TTestClock Fixed;
    Fixed.Now.Year = 2024;
    Fixed.Now.Month = 3;
    Fixed.Now.Day = 5;
    Fixed.Now.Hour = 14;
    Fixed.Now.Minute = 7;
    FClock.Use(Fixed);
    TfrmMainPOS &Form = OpenScreen(1024, 768);
    EXPECT_EQ(Form.MessageBarText(), "CLERK NOT SIGNED ON");
    EXPECT_EQ(Text("lblClerk"), "Clerk not signed on");
    EXPECT_EQ(Text("lblRegister"), "No bill");
    EXPECT_EQ(Text("lblFooterLeft"), "CARD READER: EXTERNAL TERMINAL");
    // The total line shows a zero amount formatted for GBP.
    EXPECT_EQ(Text("lblDisplayTotal"),
              QString::fromStdString("Total  " + Money(Currency(), "GBP")));
    const QLocale System = QLocale::system();
    // The footer's clock text is built from the system locale's day and month names, so the test
    // passes under any locale.
    EXPECT_EQ(Text("lblFooterRight"),
              System.dayName(2) + " 05 " + System.monthName(3) + " 2024  14:07");
    // The default page's tiles as the store loads them are the tiles the screen holds.
    EXPECT_EQ(Form.CurrentPageCode(), FStore->Catalog().GetDefaultPageCode());
    EXPECT_EQ(Form.ActionButtons().size(),
              FStore->Catalog().LoadButtonsForPage(FStore->Catalog().GetDefaultPageCode()).size());
    // The layout pass queued behind the first one has run: another turn of the loop moves
    // nothing.
    const std::vector<QRect> Tiles = Form.ActionButtonRects();
    const QRect Register = Child<QWidget>("pnlSaleList")->geometry();
    const QRect Bar = Child<QWidget>("pnlOrderHeader")->geometry();
    const QSize Grid = Child<QWidget>("pnlActionGrid")->size();
    Settle();
    EXPECT_EQ(Form.ActionButtonRects(), Tiles);
    EXPECT_EQ(Child<QWidget>("pnlSaleList")->geometry(), Register);
    EXPECT_EQ(Child<QWidget>("pnlOrderHeader")->geometry(), Bar);
    EXPECT_EQ(Child<QWidget>("pnlActionGrid")->size(), Grid);
}

TEST_F(TMainScreenTest, FooterNamesTheActiveCardProvider)
{
    TfrmMainPOS &Form = OpenScreen(1024, 768);
    const struct {
        const char *Code; // nullptr: no row
        const char *Line;
    } Cases[] = {
        {"SUMUP", "CARD READER: SUMUP"},
        {" worldpay", "CARD READER: WORLDPAY (CONNECTOR UNAVAILABLE)"},
        {"DOJO", "CARD READER: DOJO (PLANNED)"},
        {"BARCLAYCARD", "CARD READER: BARCLAYCARD (PLANNED)"},
        {"SQUARE", "CARD READER: UNSUPPORTED PROVIDER"},
        {"EXTERNAL", "CARD READER: EXTERNAL TERMINAL"},
        {nullptr, "CARD READER: EXTERNAL TERMINAL"},
    };
    // Each case first deletes the setting, so the nullptr case reads with no row at all. "
    // worldpay" shows as WORLDPAY, so a leading space and lower case still match.
    for (const auto &Case : Cases) {
        FStore->Sql().ExecSQL(TDbKind::dbCore,
                              "DELETE FROM app_settings WHERE k='active_card_provider';");
        if (Case.Code)
            FStore->Sql().ExecSQL(
                TDbKind::dbCore,
                "INSERT INTO app_settings (k, v) VALUES ('active_card_provider', :p1);",
                {Case.Code});
        // The footer is refreshed on demand, reading the store afresh on each call.
        Form.UpdateCardProviderFooter();
        EXPECT_EQ(Text("lblFooterLeft"), Case.Line) << (Case.Code ? Case.Code : "none");
    }
    // A setting that cannot be read leaves the till working.
    FStore->Sql().ExecDirect(TDbKind::dbCore, "DROP TABLE app_settings;");
    Form.UpdateCardProviderFooter();
    EXPECT_EQ(Text("lblFooterLeft"), "CARD READER: SETTINGS UNAVAILABLE");
}

TEST(MessageBarTextRectsTest, ValueKeepsAtMostHalfTheBar)
{
    // Margins of 10 leave 580 of the 600. A 100-wide value takes 110 ending at 590, so it starts
    // at 480, and the title ends at 472, eight pixels short. A 1000-wide value is held to 300,
    // half the bar, starting at 290, and the title ends at 282.
    const QRect Bar(0, 0, 600, 50);
    struct TCase {
        int ValueWidth;
        bool HasValue;
        QRect Title;
        QRect Value;
    };
    const TCase Cases[] = {
        // an empty value leaves the whole bar (less the margins) to the title
        {0, false, QRect(10, 0, 580, 50), QRect(10, 0, 580, 50)},
        // a short value takes its width plus a margin; the title stops a gap before it
        {100, true, QRect(10, 0, 462, 50), QRect(480, 0, 110, 50)},
        // a value wider than half the bar is cut at half the bar
        {1000, true, QRect(10, 0, 272, 50), QRect(290, 0, 300, 50)},
    };
    for (const TCase &Case : Cases) {
        const TMessageBarRects Rects = MessageBarTextRects(Bar, Case.ValueWidth, Case.HasValue);
        EXPECT_EQ(Rects.Title, Case.Title) << Case.ValueWidth;
        EXPECT_EQ(Rects.Value, Case.Value) << Case.ValueWidth;
    }
}

TEST_F(TMainScreenTest, MessageBarShowsTheTitleUpperCasedAndTheValueAsGiven)
{
    TfrmMainPOS &Form = OpenScreen(1024, 768);
    auto *MessageBar = Child<QWidget>("pnlOrderHeader");
    const QImage Before = MessageBar->grab().toImage();
    // The title is passed in lower case so the test can show it is upper-cased while the value is
    // kept exactly as given.
    Form.ShowMessageBar("out of stock", "cola can");
    EXPECT_EQ(Form.MessageBarText(), "OUT OF STOCK");
    EXPECT_EQ(Form.MessageBarValue(), "cola can");
    const QImage After = MessageBar->grab().toImage();
    EXPECT_NE(Before, After);
    EXPECT_EQ(After.pixelColor(2, 2), BLACK);
    // The value is drawn right-justified: the right quarter of the bar is no longer empty.
    bool RightHasText = false;
    // Scans the right quarter column by column and stops at the first pixel that is not black.
    for (int X = After.width() * 3 / 4; X < After.width() && !RightHasText; ++X)
        for (int Y = 0; Y < After.height() && !RightHasText; ++Y)
            RightHasText = After.pixelColor(X, Y) != BLACK;
    EXPECT_TRUE(RightHasText);
}

TEST_F(TMainScreenTest, TilesSkipTheRegisterBoxAndCellsOutsideTheGrid)
{
    struct TCase {
        TPosActionButton Tile;
        bool Shown;
        const char *Why;
    };
    // "RIGHT" column 1 is grid column 11, so the right zone starts after ten columns. Lower-case
    // "right" is accepted. Row 1 column 16 with span 2 would end at column 17, and row 10 with
    // span 2 at row 11, so both are refused.
    const TCase Cases[] = {
        {Button("RIGHT", 1, 1, 1, 1), true, "under the message bar"},
        {Button("RIGHT", 1, 2, 2, 2), false, "touches the register box"},
        {Button("right", 1, 1, 2, 2), true, "columns 11 to 12, rows 1 to 2"},
        {Button("LEFT", 3, 3, 0, 0), true, "spans of 0 count as 1"},
        {Button("LEFT", 1, 16, 1, 2), false, "reaches column 17"},
        {Button("LEFT", 10, 1, 2, 1), false, "reaches row 11"},
        {Button("LEFT", 1, 0, 1, 1), false, "column 0"},
        {Button("RIGHT", 10, 3, 1, 4), true, "row 10 below the register box"},
        {Button("LEFT", 4, 10, 1, 1), true, "last left column"},
    };
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    // The grid's cells, read back from the message bar over the last six of the first row.
    const int Gap = 5;
    const QRect MessageBar = Child<QWidget>("pnlOrderHeader")->geometry();
    const QRect RegisterBox = Child<QWidget>("pnlSaleList")->geometry();
    TActionGridMetrics Metrics;
    Metrics.CellHeight = MessageBar.height();
    // The bar covers six cells with five gaps between them. Its left edge lies ten cells and ten
    // gaps past the grid's left, which gives GridLeft.
    Metrics.CellWidth = (MessageBar.width() - 5 * Gap) / 6;
    Metrics.GridTop = MessageBar.y();
    Metrics.GridLeft = MessageBar.x() - 10 * (Metrics.CellWidth + Gap);
    // The screen draws its tiles where the placement puts them; a store keeps no tile a
    // placement would refuse, so those are placed here directly.
    ASSERT_FALSE(Form.ActionButtons().empty());
    // Every tile the screen loaded is drawn exactly where ActionTileRect puts it on these derived
    // metrics, which checks the derivation before it is used on the cases.
    for (size_t I = 0; I < Form.ActionButtons().size(); ++I)
        EXPECT_EQ(ActionTileRect(Form.ActionButtons()[I], Metrics, Gap),
                  Form.ActionButtonRects()[I])
            << Form.ActionButtons()[I].Caption;
    std::vector<QRect> Rects;
    for (const TCase &Case : Cases)
        Rects.push_back(ActionTileRect(Case.Tile, Metrics, Gap));
    for (size_t I = 0; I < Rects.size(); ++I) {
        const QRect &Rect = Rects[I];
        // An empty rect means the placement refused the tile.
        EXPECT_EQ(!Rect.isEmpty(), Cases[I].Shown) << Cases[I].Why;
        if (!Rect.isEmpty()) {
            EXPECT_FALSE(Rect.intersects(RegisterBox)) << Cases[I].Why;
        }
    }
    EXPECT_TRUE(MessageBar.contains(Rects[0]));
    // A 1 x 1 tile is one cell; a 2 x 2 tile two cells and one gap each way.
    const QRect One = Rects[3];
    const QRect Two = Rects[2];
    EXPECT_EQ(Two.width(), 2 * One.width() + 5);
    EXPECT_EQ(Two.height(), 2 * One.height() + 5);
    // Both tiles start at grid column 11, row 1, so their top-left corners match.
    EXPECT_EQ(Two.topLeft(), Rects[0].topLeft());
}

TEST_F(TMainScreenTest, TileColoursMarkThePageOnShowAndOutOfStockProducts)
{
    FStore->InitAll();
    // Five products: no stock, five units, stock not deducted, negative stock allowed, and one
    // last unit.
    const int32_t Empty = AddProduct("EMPTY", 0.0, true, false);
    const int32_t Five = AddProduct("FIVE", 5.0, true, false);
    const int32_t Free = AddProduct("FREE", 0.0, false, false);
    const int32_t Negative = AddProduct("NEG", 0.0, true, true);
    const int32_t Last = AddProduct("LAST", 1.0, true, false);
    auto Tile = [](int ACol, TPosActionKind AKind, const char *AColor) {
        TPosActionButton Result = Button("LEFT", 2, ACol, 1, 1);
        Result.ActionKind = AKind;
        Result.ButtonColor = AColor;
        return Result;
    };
    auto Product = [&](int ACol, int32_t AProductId, double AMultiplier) {
        TPosActionButton Result = Tile(ACol, pakProduct, "#112233");
        Result.ProductId = AProductId;
        Result.StockMultiplier = AMultiplier;
        Result.HasPriceOverride = true;
        Result.ProductPrice = Amount(1.00);
        Result.Caption = "Pack";
        return Result;
    };
    const std::string FirstPage = FStore->Catalog().GetDefaultPageCode();
    TPosActionButton Current = Tile(1, pakMenu, "#FF0000");
    Current.TargetPage = FirstPage;
    TPosActionButton Other = Tile(2, pakMenu, "#FF0000");
    Other.TargetPage = "FOOD";
    struct TCase {
        TPosActionButton Tile;
        QColor Fill;
        bool OutOfStock;
        const char *Why;
    };
    // A menu tile for the page on show is grey whatever colour it holds. "red" is not read as a
    // colour and gets the fallback fill. A product tile is out of stock when one press, times its
    // multiplier, needs more than the stock left after the bill's lines: 6 against 5 fails, 5
    // against 5 passes.
    const TCase Cases[] = {
        {Current, QColor(0x70, 0x70, 0x70), false, "menu tile of the page on show"},
        {Other, QColor(0xFF, 0x00, 0x00), false, "menu tile of another page"},
        {Tile(3, pakFunction, "red"), QColor(0x26, 0x2E, 0x40), false, "unreadable colour"},
        {Product(4, Empty, 1.0), QColor(0x30, 0x30, 0x30), true, "no stock left"},
        {Product(5, Five, 6.0), QColor(0x30, 0x30, 0x30), true, "a case of 6 with 5 left"},
        {Product(6, Five, 5.0), QColor(0x11, 0x22, 0x33), false, "a case of 5 with 5 left"},
        {Product(7, Free, 1.0), QColor(0x11, 0x22, 0x33), false, "stock not deducted"},
        {Product(8, Negative, 1.0), QColor(0x11, 0x22, 0x33), false, "negative stock allowed"},
        {Product(9, Last, 1.0), QColor(0x30, 0x30, 0x30), true, "last unit already on bill"},
    };
    TPosActionButtonArray Tiles;
    for (const TCase &Case : Cases) {
        Tiles.push_back(Case.Tile);
        Tiles.back().PageCode = FirstPage;
    }
    // The last unit goes on a bill with a touch of its own tile.
    Tiles.back().Caption = "Last pack";
    FStore->Catalog().SaveButtonsLayout(FirstPage, Tiles);
    TAppPreferences Preferences = FStore->Core().LoadPreferences();
    Preferences.LocationsEnabled = false;
    Preferences.ModifierMenuEnabled = false;
    FStore->SavePreferences(Preferences);

    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    PutClerk(Form, 1, "Admin", "ADMIN", true);
    PressTile(Form, "Last pack");
    ASSERT_EQ(Form.Session().Bill().Lines.size(), 1u);
    ASSERT_EQ(Form.CurrentPageCode(), FirstPage);
    ASSERT_EQ(Form.ActionButtons().size(), Tiles.size());
    Form.ShowMessageBar("Out of stock", "Item EMPTY");
    SaveGrab("tiles.png");
    auto *Grid = Child<QWidget>("pnlActionGrid");
    const QImage Shot = Grid->grab().toImage();
    for (size_t I = 0; I < Tiles.size(); ++I) {
        // Buttons load in grid order, which is the order of the table.
        const TPosActionButton &Shown = Form.ActionButtons()[I];
        const TActionTileLook Look = ActionTileLook(Shown, Form.CurrentPageCode(),
                                                    Form.Session().Entry().KeyOutOfStock(Shown));
        const QRect Rect = Form.ActionButtonRects()[I];
        EXPECT_EQ(Look.Fill, Cases[I].Fill) << Cases[I].Why;
        // Three pixels in shows the tile's fill, while its top-left pixel stays black.
        EXPECT_EQ(Shot.pixelColor(Rect.topLeft() + QPoint(3, 3)), Cases[I].Fill) << Cases[I].Why;
        EXPECT_EQ(Shot.pixelColor(Rect.topLeft()), BLACK) << Cases[I].Why;
        // Out-of-stock tiles gain a second caption line and white text whatever their stored text
        // colour.
        EXPECT_EQ(Look.Caption.endsWith("\nOUT OF STOCK"), Cases[I].OutOfStock) << Cases[I].Why;
        if (Cases[I].OutOfStock) {
            EXPECT_EQ(Look.Text, QColor(Qt::white));
        }
    }
}

TEST_F(TMainScreenTest, TouchReachesTheTileUnderItAndNothingElse)
{
    // A key the till does not know shows its caption on the bar, which tells the touched tile.
    TPosActionButtonArray Tiles = {Button("LEFT", 1, 1, 1, 1), Button("LEFT", 1, 2, 2, 2),
                                   Button("LEFT", 1, 4, 1, 1)};
    for (size_t I = 0; I < Tiles.size(); ++I) {
        Tiles[I].FunctionCode = "PROBE_" + std::to_string(I);
        Tiles[I].Caption = "TILE " + std::to_string(I);
    }
    // Tiles are written raw so the probe function codes reach the screen as they are.
    StoreFirstPage(Tiles);
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    PutClerk(Form, 1, "Admin", "ADMIN", true);
    ASSERT_EQ(Form.ActionButtons().size(), Tiles.size());
    auto *Grid = Child<QWidget>("pnlActionGrid");
    const QRect First = Form.ActionButtonRects()[0];
    const QRect Second = Form.ActionButtonRects()[1];
    // Sends a press and a release with the given button straight to the grid, at a point in the
    // grid's own coordinates.
    auto Press = [&](QPoint APoint, Qt::MouseButton AButton) {
        QMouseEvent Event(QEvent::MouseButtonPress, QPointF(APoint),
                          Grid->mapToGlobal(QPointF(APoint)), AButton, AButton, Qt::NoModifier);
        QApplication::sendEvent(Grid, &Event);
        QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(APoint),
                            Grid->mapToGlobal(QPointF(APoint)), AButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Grid, &Release);
    };
    struct TCase {
        QPoint Point;
        Qt::MouseButton Mouse;
        std::vector<int> Expected;
        const char *Why;
    };
    const TCase Cases[] = {
        {First.center(), Qt::LeftButton, {0}, "inside the first tile"},
        {First.topLeft(), Qt::LeftButton, {0}, "left and top edges are inside"},
        {QPoint(First.right() + 2, First.center().y()), Qt::LeftButton, {}, "the gap"},
        {First.center(), Qt::RightButton, {}, "a right-button press"},
        {Form.ActionButtonRects()[2].center(), Qt::LeftButton, {2}, "inside the third tile"},
        {QPoint(Second.left() + 2, Second.bottom() - 2), Qt::LeftButton, {1}, "second only"},
        {QPoint(2, 2), Qt::LeftButton, {}, "the pad around the grid"},
    };
    for (const TCase &Case : Cases) {
        // The bar is cleared before each touch, so only a tile touched by this press can set it.
        Form.ShowMessageBar("", "");
        Press(Case.Point, Case.Mouse);
        std::vector<int> Pressed;
        for (size_t I = 0; I < Tiles.size(); ++I)
            if (Form.MessageBarText() == Tiles[I].Caption)
                Pressed.push_back(static_cast<int>(I));
        EXPECT_EQ(Pressed, Case.Expected) << Case.Why;
    }
}

TEST(ActionTileHitTest, TheTileDrawnLastTakesATouchWhereTilesOverlap)
{
    // A store keeps no page with overlapping tiles; the touch still goes to one tile.
    const std::vector<QRect> Tiles = {QRect(10, 10, 50, 50), QRect(30, 30, 50, 50), QRect(),
                                      QRect(70, 70, 20, 20)};
    struct TCase {
        QPoint Point;
        int Expected;
        const char *Why;
    };
    const TCase Cases[] = {
        {QPoint(15, 15), 0, "first only"},
        {QPoint(40, 40), 1, "overlap of the first two: the tile drawn last"},
        {QPoint(75, 75), 3, "overlap of the last two"},
        {QPoint(30, 30), 1, "top-left corner of the second"},
        {QPoint(90, 90), -1, "right and bottom edges are outside"},
        {QPoint(5, 5), -1, "no tile"},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(HitTestActionTiles(Tiles, Case.Point), Case.Expected) << Case.Why;
}

// The register box over a sale rung up by touch: a clerk on, two products and an add-on beside
// the template's keys on the first page.
class TRegisterScreenTest : public TTillScreenTest {
protected:
    TRegisterScreenTest() : TTillScreenTest(1920, 1080) {}
    // Three tiles for Burger, Tea and a Cheese add-on go into row 1, columns 1 to 3 of the left
    // zone, beside the page's existing keys. After saving, the screen is reopened and the admin
    // signed on.
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ModifierMenuEnabled = false;
        });
        const auto Discountable = [](TPosProduct &AProduct) { AProduct.AllowDiscount = true; };
        const int32_t Burger = AddProduct("BURGER", "Burger", 1.50, Discountable);
        const int32_t Tea = AddProduct("TEA", "Tea", 1.20, Discountable);
        const int32_t Cheese = AddModifier("ADDON", "CHEESE", "Cheese", 0.50);
        const std::string Page = FForm->CurrentPageCode();
        TPosActionButtonArray Buttons = FStore->Catalog().LoadButtonsForPage(Page);
        Buttons.push_back(Tile(Page, 1, pakProduct, Burger, "Burger"));
        Buttons.push_back(Tile(Page, 2, pakProduct, Tea, "Tea"));
        Buttons.push_back(Tile(Page, 3, pakModifier, Cheese, "Cheese"));
        FStore->Catalog().SaveButtonsLayout(Page, Buttons);
        // The screen reads its first page as it opens.
        CloseScreen();
        OpenScreen();
        PutClerk(1, "Admin", "ADMIN", true);
    }
    static TPosActionButton Tile(const std::string &APage, int32_t ACol, TPosActionKind AKind,
                                 int32_t AId, const std::string &ACaption)
    {
        TPosActionButton Result = LeftTile(APage, 1, ACol);
        Result.ActionKind = AKind;
        Result.ProductId = AId;
        Result.Caption = ACaption;
        return Result;
    }
    QTableWidget *Grid() const { return FForm->findChild<QTableWidget *>("grdBill"); }
    QString Cell(int ARow, int AColumn) const { return Grid()->item(ARow, AColumn)->text(); }
    // The grid shows the session's rows, row for row, each at the height of its kind.
    void ExpectRowsAsDrawn(const std::vector<TRegisterRowKind> &AKinds)
    {
        const TRegisterRowArray &Rows = Sale().Register().Rows;
        ASSERT_EQ(Rows.size(), AKinds.size());
        ASSERT_EQ(Grid()->rowCount(), static_cast<int>(AKinds.size()));
        for (int Row = 0; Row < Grid()->rowCount(); ++Row) {
            const TRegisterRow &Shown = Rows[static_cast<size_t>(Row)];
            EXPECT_EQ(Shown.Kind, AKinds[static_cast<size_t>(Row)]) << Row;
            EXPECT_EQ(Cell(Row, 0).toStdString(), RegisterRowDescriptionText(Shown)) << Row;
            EXPECT_EQ(Cell(Row, 1).toStdString(), Shown.Col2) << Row;
            const int Height = Grid()->rowHeight(Row);
            if (Shown.Kind == rrEmpty)
                EXPECT_EQ(Height, 70) << Row;
            else if (Shown.Kind == rrDiscount)
                EXPECT_LT(Height, 48) << Row;
            else
                EXPECT_EQ(Height, 48) << Row;
        }
    }
    // The colour a person sees near the top of the row's first cell.
    QColor RowColour(int ARow) const
    {
        // visualRect is in viewport coordinates, so the viewport is grabbed and sampled at the
        // cell's middle, four pixels below its top.
        const QRect Cell = Grid()->visualRect(Grid()->model()->index(ARow, 0));
        return Grid()->viewport()->grab().toImage().pixelColor(Cell.center().x(), Cell.top() + 4);
    }
};

TEST_F(TRegisterScreenTest, RegisterRowsShowLinesAddOnsAndDiscounts)
{
    ExpectRowsAsDrawn({rrEmpty});
    // With nothing rung up the grid still shows one empty row.
    EXPECT_EQ(Cell(0, 0), "No items");

    // Two presses of Burger make one line of quantity 2. Cheese attaches to it as an indented
    // add-on. A discount before the subtotal and one after give two discount rows.
    PressTile("Burger");
    PressTile("Burger");
    PressTile("Cheese");
    PressFunctionTile({"DISCOUNT:10"});
    PressFunctionTile({"SUBTOTAL"});
    PressFunctionTile({"DISCOUNT:20"});
    ExpectRowsAsDrawn({rrProduct, rrModifier, rrDiscount, rrDiscount});
    EXPECT_EQ(Cell(0, 0), "2  Burger");
    EXPECT_EQ(Cell(1, 0), "    1  Cheese");
    EXPECT_EQ(Cell(2, 0), "    10%");
}

TEST_F(TRegisterScreenTest, RegisterRowsKeepTheirHeightsByKindAcrossResizes)
{
    PressTile("Tea");
    PressFunctionTile({"DISCOUNT:10"});
    ASSERT_EQ(Grid()->rowCount(), 2);
    const int DiscountHeight = Grid()->rowHeight(1);
    ASSERT_LT(DiscountHeight, 48);

    // Each resize is followed by three turns of the loop so queued layout passes finish before
    // heights are read.
    for (const QSize &Size : {QSize(1366, 768), QSize(1024, 768), QSize(1920, 1080)}) {
        FForm->resize(Size);
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
        EXPECT_EQ(Grid()->rowHeight(0), 48) << Size.width();
        EXPECT_EQ(Grid()->rowHeight(1), DiscountHeight) << Size.width();
    }
}

TEST_F(TRegisterScreenTest, SelectedRowIsBlueUntilTheRegisterIsHeld)
{
    // A receipt printer that takes the receipt and opens the drawer.
    TTcpListener Printer;
    // The receipt printer points at a local listener, so settlement has a printer that accepts the
    // receipt.
    UseNetworkReceiptPrinter(Printer.Port(), true);
    PressTile("Tea");
    const int32_t Number = Sale().Bill().Summary.DisplayBillNo;
    ASSERT_GT(Number, 0);
    EXPECT_EQ(RowColour(0), QColor(0x15, 0x95, 0xF8));

    // Paid: the register holds the sold bill, no row selected.
    FDriver.Queue([](QWidget *AKeypad) {
        for (const char *Key : {"2", "Enter"})
            ClickCaption(AKeypad, Key);
    });
    PressFunctionTile({"TENDER_CASH"});
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_EQ(RowColour(0), QColor(0x1D, 0x23, 0x30));

    // After settlement the header names the sold bill until another bill opens.
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Label("lblRegister")->text().toStdString(),
              "Bill " + std::to_string(Number) + " complete");
    EXPECT_EQ(Cell(0, 0), "1  Tea");
    // A sign-on lets the held bill go.
    SignOn(ADMIN_LOGIN_CODE);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Label("lblRegister")->text(), "No bill");
}

TEST_F(TMainScreenTest, TotalsShowVatLinesOnlyWhenVatIsCharged)
{
    struct TCase {
        bool Charge;
        double Rate;
        bool Shown;
    };
    FStore->InitAll();
    // The VAT lines show only when VAT is charged at a rate above 0; either one off hides both.
    for (const TCase &Case :
         {TCase{true, 20.0, true}, TCase{false, 20.0, false}, TCase{true, 0.0, false}}) {
        TAppPreferences Preferences = FStore->Core().LoadPreferences();
        Preferences.ChargeVat = Case.Charge;
        Preferences.VatRate = Case.Rate;
        FStore->SavePreferences(Preferences);
        // The totals are laid out as the screen opens.
        OpenScreen(1920, 1080);
        EXPECT_EQ(!Child<QLabel>("lblSubTotal")->isHidden(), Case.Shown) << Case.Rate;
        EXPECT_EQ(!Child<QLabel>("lblTax")->isHidden(), Case.Shown) << Case.Rate;
        // The lines share the totals panel evenly from the top down.
        const int Lines = Case.Shown ? 5 : 3;
        const int Height = Child<QLabel>("lblDisplayTotal")->height();
        EXPECT_EQ(Height, (Child<QWidget>("pnlSaleFooter")->height() - 4) / Lines);
        EXPECT_EQ(Child<QLabel>("lblContext")->y(), 2 + (Lines - 1) * Height);
    }
}

} // namespace
