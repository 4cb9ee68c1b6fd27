// The till screen offscreen: region sizes per window size, the black message bar and register
// box, the action grid's tiles, colours and touches, and the register rows, header, context
// line and clock.
#include "uCatalogStore.h"
#include "uClock.h"
#include "uCoreStore.h"
#include "uMainPOS.h"
#include "uPanels.h"
#include "uSalesStore.h"
#include "uTestSupport.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTableWidget>

#include <cstdlib>

namespace {

const QColor BLACK(0, 0, 0);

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
        return AControl->grab().toImage().pixelColor(APoint);
    }
    // Writes the screen to ZELKO_TEST_GRAB_DIR when that is set, for a person to look at.
    void SaveGrab(const std::string &AName)
    {
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (Folder && *Folder)
            FForm->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
    }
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
        return FStore->QueryInteger(TDbKind::dbCatalog,
                                    "SELECT id FROM products WHERE plu_code=:p1;", {APlu}, 0);
    }

    TTempDir FDir;
    TClockSwitch FClock;
    std::unique_ptr<TStore> FStore;
    // The screen's services; none of them runs.
    std::unique_ptr<TTillServices> FServices;
    std::unique_ptr<TfrmMainPOS> FForm;
};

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
    TTillScreenTestAccess Access(Form);
    EXPECT_EQ(Form.MessageBarText(), "CLERK NOT SIGNED ON");
    EXPECT_EQ(Text("lblClerk"), "Clerk not signed on");
    EXPECT_EQ(Text("lblRegister"), "No bill");
    EXPECT_EQ(Text("lblFooterLeft"), "CARD READER: EXTERNAL TERMINAL");
    EXPECT_EQ(Text("lblDisplayTotal"),
              QString::fromStdString("Total  " + Money(Currency(), "GBP")));
    const QLocale System = QLocale::system();
    EXPECT_EQ(Text("lblFooterRight"),
              System.dayName(2) + " 05 " + System.monthName(3) + " 2024  14:07");
    EXPECT_EQ(Form.CurrentPageCode(), FStore->Catalog().GetDefaultPageCode());
    EXPECT_EQ(Form.ActionButtons().size(),
              FStore->Catalog().LoadButtonsForPage(FStore->Catalog().GetDefaultPageCode()).size());
    EXPECT_FALSE(Access.DeferredPending());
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
    for (const auto &Case : Cases) {
        FStore->ExecSQL(TDbKind::dbCore,
                        "DELETE FROM app_settings WHERE k='active_card_provider';");
        if (Case.Code)
            FStore->ExecSQL(TDbKind::dbCore,
                            "INSERT INTO app_settings (k, v) VALUES ('active_card_provider', :p1);",
                            {Case.Code});
        Form.UpdateCardProviderFooter();
        EXPECT_EQ(Text("lblFooterLeft"), Case.Line) << (Case.Code ? Case.Code : "none");
    }
    // A setting that cannot be read leaves the till working.
    FStore->ExecDirect(TDbKind::dbCore, "DROP TABLE app_settings;");
    Form.UpdateCardProviderFooter();
    EXPECT_EQ(Text("lblFooterLeft"), "CARD READER: SETTINGS UNAVAILABLE");
}

TEST(MessageBarTextRectsTest, ValueKeepsAtMostHalfTheBar)
{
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
    Form.ShowMessageBar("out of stock", "cola can");
    EXPECT_EQ(Form.MessageBarText(), "OUT OF STOCK");
    EXPECT_EQ(Form.MessageBarValue(), "cola can");
    const QImage After = MessageBar->grab().toImage();
    EXPECT_NE(Before, After);
    EXPECT_EQ(After.pixelColor(2, 2), BLACK);
    // The value is drawn right-justified: the right quarter of the bar is no longer empty.
    bool RightHasText = false;
    for (int X = After.width() * 3 / 4; X < After.width() && !RightHasText; ++X)
        for (int Y = 0; Y < After.height() && !RightHasText; ++Y)
            RightHasText = After.pixelColor(X, Y) != BLACK;
    EXPECT_TRUE(RightHasText);
}

TEST_F(TMainScreenTest, TilesSkipTheRegisterBoxAndCellsOutsideTheGrid)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
    struct TCase {
        TPosActionButton Tile;
        bool Shown;
        const char *Why;
    };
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
    TPosActionButtonArray Tiles;
    for (const TCase &Case : Cases)
        Tiles.push_back(Case.Tile);
    Access.SetButtons(Tiles);
    ASSERT_EQ(Form.ActionButtonRects().size(), Tiles.size());
    const QRect MessageBar = Child<QWidget>("pnlOrderHeader")->geometry();
    const QRect RegisterBox = Child<QWidget>("pnlSaleList")->geometry();
    for (size_t I = 0; I < Tiles.size(); ++I) {
        const QRect &Rect = Form.ActionButtonRects()[I];
        EXPECT_EQ(!Rect.isEmpty(), Cases[I].Shown) << Cases[I].Why;
        if (!Rect.isEmpty()) {
            EXPECT_FALSE(Rect.intersects(RegisterBox)) << Cases[I].Why;
        }
    }
    EXPECT_TRUE(MessageBar.contains(Form.ActionButtonRects()[0]));
    // A 1 x 1 tile is one cell; a 2 x 2 tile two cells and one gap each way.
    const QRect One = Form.ActionButtonRects()[3];
    const QRect Two = Form.ActionButtonRects()[2];
    EXPECT_EQ(Two.width(), 2 * One.width() + 5);
    EXPECT_EQ(Two.height(), 2 * One.height() + 5);
    EXPECT_EQ(Two.topLeft(), Form.ActionButtonRects()[0].topLeft());
}

TEST_F(TMainScreenTest, TileColoursMarkThePageOnShowAndOutOfStockProducts)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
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
    TPosActionButton Current = Tile(1, pakMenu, "#FF0000");
    Current.TargetPage = "test";
    TPosActionButton Other = Tile(2, pakMenu, "#FF0000");
    Other.TargetPage = "FOOD";
    struct TCase {
        TPosActionButton Tile;
        QColor Fill;
        bool OutOfStock;
        const char *Why;
    };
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
    for (const TCase &Case : Cases)
        Tiles.push_back(Case.Tile);
    FStore->Catalog().SaveButtonsLayout("TEST", Tiles);

    TPosBillLine OnBill;
    OnBill.Id = 1;
    OnBill.ProductId = Last;
    OnBill.Qty = 1.0;
    TPosBillSummary Bill;
    Bill.Id = 1;
    Access.SetBill(Bill, {OnBill});
    Access.ShowPage("TEST");
    ASSERT_EQ(Form.ActionButtons().size(), Tiles.size());
    Form.ShowMessageBar("Out of stock", "Item EMPTY");
    SaveGrab("tiles.png");
    auto *Grid = Child<QWidget>("pnlActionGrid");
    const QImage Shot = Grid->grab().toImage();
    for (size_t I = 0; I < Tiles.size(); ++I) {
        // Buttons load in grid order, which is the order of the table.
        const TActionTileLook Look = Access.TileLook(I);
        const QRect Rect = Form.ActionButtonRects()[I];
        EXPECT_EQ(Look.Fill, Cases[I].Fill) << Cases[I].Why;
        EXPECT_EQ(Shot.pixelColor(Rect.topLeft() + QPoint(3, 3)), Cases[I].Fill) << Cases[I].Why;
        EXPECT_EQ(Shot.pixelColor(Rect.topLeft()), BLACK) << Cases[I].Why;
        EXPECT_EQ(Look.Caption.endsWith("\nOUT OF STOCK"), Cases[I].OutOfStock) << Cases[I].Why;
        if (Cases[I].OutOfStock) {
            EXPECT_EQ(Look.Text, QColor(Qt::white));
        }
    }
}

TEST_F(TMainScreenTest, TouchReachesTheTileUnderItAndNothingElse)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
    // The second tile lies over the first; the one painted last takes the touch.
    Access.SetButtons(
        {Button("LEFT", 1, 1, 1, 1), Button("LEFT", 1, 2, 2, 2), Button("LEFT", 1, 3, 1, 1)});
    auto *Grid = Child<QWidget>("pnlActionGrid");
    const QRect First = Form.ActionButtonRects()[0];
    const QRect Second = Form.ActionButtonRects()[1];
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
        {Form.ActionButtonRects()[2].center(),
         Qt::LeftButton,
         {2},
         "overlap: the tile painted last"},
        {QPoint(Second.left() + 2, Second.bottom() - 2), Qt::LeftButton, {1}, "second only"},
        {QPoint(2, 2), Qt::LeftButton, {}, "the pad around the grid"},
    };
    for (const TCase &Case : Cases) {
        TTillScreenTestAccess Probe(Form);
        Probe.InterceptPresses();
        Press(Case.Point, Case.Mouse);
        EXPECT_EQ(Probe.Presses(), Case.Expected) << Case.Why;
    }
}

TEST_F(TMainScreenTest, RegisterRowsShowLinesAddOnsAndDiscounts)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
    auto *Grid = Child<QTableWidget>("grdBill");
    const std::string Discount = "-" + Money(Amount(0.30), "GBP");

    TPosBillLine Burger;
    Burger.Id = 11;
    Burger.ProductId = 5;
    Burger.ProductName = "Burger";
    Burger.Qty = 2.0;
    Burger.LineTotal = Amount(2.70);
    Burger.DiscountAmount = Amount(0.30);
    Burger.DiscountCaption = "10% Discount";
    TPosBillLineModifier Cheese;
    Cheese.Id = 21;
    Cheese.ModifierName = "Cheese";
    Cheese.Qty = 1.5;
    Cheese.LineTotal = Amount(0.75);
    Burger.Modifiers = {Cheese};
    TPosBillSummary Bill;
    Bill.Id = 3;
    Bill.DiscountAmount = Amount(0.30);
    Bill.DiscountCaption = "Staff";
    Bill.Total = Amount(2.40);

    struct TRow {
        QString Left;
        QString Right;
        TRegisterRowKind Kind;
    };
    struct TCase {
        TPosBillLineArray Lines;
        bool Refund;
        std::vector<TRow> Expected;
        const char *Why;
    };
    const QString Point = QLocale::system().decimalPoint();
    const TCase Cases[] = {
        {{}, false, {{"No items", "", rrEmpty}}, "an empty bill"},
        {{Burger},
         false,
         {{"2  Burger", QString::fromStdString(Money(Amount(2.70), "GBP")), rrProduct},
          {"    1" + Point + "5  Cheese", QString::fromStdString(Money(Amount(0.75), "GBP")),
           rrModifier},
          {"    10% Discount", QString::fromStdString(Discount), rrDiscount},
          {"    Staff", QString::fromStdString(Discount), rrDiscount}},
         "a discounted line with an add-on and a bill discount"},
        {{Burger},
         true,
         {{"2  Burger", QString::fromStdString("-" + Money(Amount(2.70), "GBP")), rrProduct},
          {"    1" + Point + "5  Cheese", QString::fromStdString("-" + Money(Amount(0.75), "GBP")),
           rrModifier},
          {"    10% Discount", QString::fromStdString(Discount), rrDiscount},
          {"    Staff", QString::fromStdString(Discount), rrDiscount}},
         "refund mode"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Form.Session().Modes().Refund = Case.Refund;
        TPosBillSummary ThisBill = Bill;
        if (Case.Lines.empty())
            ThisBill = TPosBillSummary();
        Access.SetBill(ThisBill, Case.Lines);
        Access.ShowRegister();
        SaveGrab(std::string("register-") + (Case.Refund ? "refund" : "sale") +
                 std::to_string(Case.Lines.size()) + ".png");
        ASSERT_EQ(Grid->rowCount(), static_cast<int>(Case.Expected.size()));
        for (int Row = 0; Row < Grid->rowCount(); ++Row) {
            const TRow &Want = Case.Expected[static_cast<size_t>(Row)];
            EXPECT_EQ(Grid->item(Row, 0)->text(), Want.Left);
            EXPECT_EQ(Grid->item(Row, 1)->text(), Want.Right);
            EXPECT_EQ(Form.Session().Register().Rows[static_cast<size_t>(Row)].Kind, Want.Kind);
            const int Height = Grid->rowHeight(Row);
            if (Want.Kind == rrEmpty)
                EXPECT_EQ(Height, 70);
            else if (Want.Kind == rrDiscount)
                EXPECT_LT(Height, 48);
            else
                EXPECT_EQ(Height, 48);
        }
    }
}

TEST_F(TMainScreenTest, RegisterRowsKeepTheirHeightsByKindAcrossResizes)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
    auto *Grid = Child<QTableWidget>("grdBill");
    TPosBillLine Tea;
    Tea.Id = 7;
    Tea.ProductName = "Tea";
    Tea.Qty = 1.0;
    Tea.LineTotal = Amount(1.08);
    Tea.DiscountAmount = Amount(0.12);
    Tea.DiscountCaption = "Staff";
    TPosBillSummary Bill;
    Bill.Id = 9;
    Bill.Total = Amount(1.08);
    Access.SetBill(Bill, {Tea});
    Access.ShowRegister();
    ASSERT_EQ(Grid->rowCount(), 2);
    const int DiscountHeight = Grid->rowHeight(1);
    ASSERT_LT(DiscountHeight, 48);

    for (const QSize &Size : {QSize(1366, 768), QSize(1024, 768), QSize(1920, 1080)}) {
        Form.resize(Size);
        Settle();
        EXPECT_EQ(Grid->rowHeight(0), 48) << Size.width();
        EXPECT_EQ(Grid->rowHeight(1), DiscountHeight) << Size.width();
    }
}

TEST_F(TMainScreenTest, SelectedRowIsBlueUntilTheRegisterIsHeld)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
    auto *Grid = Child<QTableWidget>("grdBill");
    TPosBillLine Line;
    Line.Id = 7;
    Line.ProductName = "Tea";
    Line.Qty = 1.0;
    Line.LineTotal = Amount(1.20);
    TPosBillSummary Bill;
    Bill.Id = 9;
    Bill.BillNo = 40;
    Bill.DisplayBillNo = 4;
    Access.SetBill(Bill, {Line, Line});
    Form.Session().Register().Select(7, 0);
    auto RowColour = [&](int ARow) {
        const QRect Cell = Grid->visualRect(Grid->model()->index(ARow, 0));
        return Grid->viewport()->grab().toImage().pixelColor(Cell.center().x(), Cell.top() + 4);
    };
    Access.ShowRegister();
    EXPECT_EQ(RowColour(0), QColor(0x15, 0x95, 0xF8));

    Access.CaptureSnapshot();
    EXPECT_TRUE(Form.Session().Register().Held);
    EXPECT_EQ(RowColour(0), QColor(0x1D, 0x23, 0x30));

    // After settlement the header names the sold bill until another bill opens.
    Access.RememberCompleted();
    Access.SetBill(TPosBillSummary(), {});
    Access.RefreshTexts();
    EXPECT_EQ(Text("lblRegister"), "Bill 4 complete");
    EXPECT_EQ(Grid->item(0, 0)->text(), "1  Tea");
    Access.ClearHold();
    Access.RefreshTexts();
    EXPECT_FALSE(Form.Session().Register().Held);
    EXPECT_EQ(Text("lblRegister"), "No bill");
}

TEST_F(TMainScreenTest, HeaderNamesTheClerkAndTheBill)
{
    TfrmMainPOS &Form = OpenScreen(1024, 768);
    TTillScreenTestAccess Access(Form);
    struct TCase {
        int32_t UserId;
        const char *UserType;
        int32_t BillId;
        const char *Customer;
        const char *Table;
        const char *Order;
        int32_t DisplayNo;
        const char *Clerk;
        const char *Register;
    };
    const TCase Cases[] = {
        {0, "", 0, "", "", "", 0, "Clerk not signed on", "No bill"},
        {3, "STANDARD", 5, " Ann ", " T4 ", "", 12, "Clerk Sam", "T4 | Ann"},
        {3, "TRAINEE", 5, "Ann", "", "", 12, "Clerk Sam (TRAINING)", "Ann"},
        {3, "MANAGER", 5, "", "T4", " W-991 ", 12, "Clerk Sam", "Order W-991"},
        {3, "ADMIN", 5, "  ", "T4", "", 12, "Clerk Sam", "Bill 12"},
        {3, "ADMIN", 5, "", "", "", 0, "Clerk Sam", "Bill 77"},
    };
    for (const TCase &Case : Cases) {
        PutClerk(Form, Case.UserId, Case.UserId ? "Sam" : "", Case.UserType);
        TPosBillSummary Bill;
        Bill.Id = Case.BillId;
        Bill.BillNo = 77;
        Bill.CustomerName = Case.Customer;
        Bill.TableName = Case.Table;
        Bill.ExternalOrderNumber = Case.Order;
        Bill.DisplayBillNo = Case.DisplayNo;
        Access.SetBill(Bill, {});
        Access.RefreshTexts();
        EXPECT_EQ(Text("lblClerk"), Case.Clerk);
        EXPECT_EQ(Text("lblRegister"), Case.Register);
    }
}

TEST_F(TMainScreenTest, ContextLineShowsEntryChangeOrRemainingBalance)
{
    TfrmMainPOS &Form = OpenScreen(1024, 768);
    TTillScreenTestAccess Access(Form);
    const int32_t BillId = FStore->Sales().CreateBill(1, "Admin", false);
    struct TCase {
        const char *Keypad;
        int32_t BillId;
        double Total;
        double Paid;
        double Deposit;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"12", BillId, 15.0, 20.0, 0.0, "Entry  12"},
        {" ", BillId, 15.0, 20.0, 0.0, "Change  " + Money(Amount(5.0), "GBP")},
        {"", BillId, 15.0, 5.0, 0.0, "Remaining  " + Money(Amount(10.0), "GBP")},
        {"", BillId, 15.0, 15.004, 0.0, ""},
        {"", BillId, 15.0, 0.0, 0.0, ""},
        {"", BillId, 15.0, 20.0, 20.0, "Deposit credit  " + Money(Amount(5.0), "GBP")},
        {"", 0, 15.0, 20.0, 0.0, ""},
    };
    for (const TCase &Case : Cases) {
        if (Case.Deposit > 0)
            FStore->ExecSQL(TDbKind::dbSales,
                            "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, "
                            "amount) VALUES (:p1, 'TENDER_BOOKING_DEPOSIT', 'Deposit', :p2);",
                            {BillId, Amount(Case.Deposit)});
        Form.Session().Keypad().Clear();
        Form.Session().Keypad().Append(Case.Keypad);
        TPosBillSummary Bill;
        Bill.Id = Case.BillId;
        Bill.Total = Amount(Case.Total);
        Bill.PaidAmount = Amount(Case.Paid);
        Bill.BalanceDue = Bill.Total - Bill.PaidAmount;
        Access.SetBill(Bill, {});
        Access.RefreshTexts();
        EXPECT_EQ(Text("lblContext").toStdString(), Case.Expected) << Case.Keypad << Case.Paid;
    }
}

TEST_F(TMainScreenTest, TotalsShowVatLinesOnlyWhenVatIsCharged)
{
    TfrmMainPOS &Form = OpenScreen(1920, 1080);
    TTillScreenTestAccess Access(Form);
    struct TCase {
        bool Charge;
        double Rate;
        bool Shown;
    };
    for (const TCase &Case :
         {TCase{true, 20.0, true}, TCase{false, 20.0, false}, TCase{true, 0.0, false}}) {
        TAppPreferences Preferences = FStore->Core().LoadPreferences();
        Preferences.ChargeVat = Case.Charge;
        Preferences.VatRate = Case.Rate;
        FStore->SavePreferences(Preferences);
        Access.LayoutTotals();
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
