// Sale entry on the till screen, offscreen on a real store: product tiles ring up and merge
// lines, open prices, the stock check at the button, option menus and add-ons, modifier and
// menu buttons, the function codes in their stage order, the keypad entry, price query, PLU
// lookup, discounts and kitchen messages.
#include "uCatalogStore.h"
#include "uMenuGrid.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives sale entry on the till screen end to end, against a store seeded with one clerk, two
// products and a MAIN page of tiles. The screen is reopened after that seeding. Each test presses
// tiles or function keys as a clerk would, and answers any dialog a press opens through callbacks
// queued on the driver beforehand. It then checks the message bar, the lines stored for the bill
// and the rows the register shows. Press and Function write the key under test into the page
// layout at the probe row, reload the page through its reload tile, and touch the key's rectangle.
// TRegisterDragTest reuses the fixture on a smaller screen to drag the register grid.
const char MAIN_PAGE[] = "MAIN";
// Where each page of the tests has its reload tile and the key a test is about to touch.
const char RELOAD_TILE[] = "RELOAD";
// Rows of the left zone's first column. Product tiles use row 1, and rows 4 and up in the drag
// test, so they never sit on the probe or the reload tile.
constexpr int32_t RELOAD_ROW = 3;
constexpr int32_t PROBE_ROW = 2;

// One row of the register as the grid shows it.
struct TShownRow {
    // In the expected rows of the tests, Col0 holds the quantity, Col1 the name and Col2 the
    // amount. Add-on, placeholder and total rows leave Col0 empty.
    std::string Col0;
    std::string Col1;
    std::string Col2;
    // The defaulted comparison checks all three strings, so EXPECT_EQ can compare whole vectors of
    // rows.
    bool operator==(const TShownRow &) const = default;
};

// GoogleTest finds this overload, so a failing comparison prints each row as {a | b | c} rather
// than raw bytes.
void PrintTo(const TShownRow &ARow, std::ostream *AStream)
{
    *AStream << "{" << ARow.Col0 << " | " << ARow.Col1 << " | " << ARow.Col2 << "}";
}

// Fixture for every test here. FTiles holds the product tiles wanted on MAIN, and SaveTiles must
// run after FTiles changes before a new tile can be pressed by caption.
class TSaleEntryTest : public TTillScreenTest {
protected:
    // The default size is overridden by TRegisterDragTest so that the register becomes too short
    // for its bill.
    explicit TSaleEntryTest(int AWidth = 1280, int AHeight = 800) : TTillScreenTest(AWidth, AHeight)
    {
    }
    // Order matters: the products and tiles are stored first, then the screen is closed and opened
    // so it reads the new MAIN layout. PutClerk runs again afterwards so that clerk 1 is signed on
    // when each test starts on the reopened screen.
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        PutClerk(1, "Admin", "ADMIN", true);

        // These prices feed the worked totals below, for example 2.50 + 1.80 = 4.30 at the
        // subtotal and 2 x 2.50 = 5.00 after a merge.
        FColaId = AddProduct("COLA", "Cola", 2.50);
        FTeaId = AddProduct("TEA", "Tea", 1.80);
        // The tiles of the test page, beside the template's function keys.
        FTiles = {ProductTile(FColaId, 1, 1), ProductTile(FTeaId, 1, 2)};
        // At this point the screen does not yet show the reload tile, so SaveTiles only writes the
        // layout and presses nothing.
        SaveTiles();
        // The screen reads its first page as it opens.
        CloseScreen();
        OpenScreen();
        PutClerk(1, "Admin", "ADMIN", true);
    }

    // Products here take discounts unless AChange says otherwise.
    int32_t AddProduct(const std::string &APlu, const std::string &AName, double APrice,
                       const std::function<void(TPosProduct &)> &AChange = {})
    {
        // AllowDiscount is set before AChange runs, so a test can still turn it off, as the Water
        // product does. AChange is captured by reference and is only used during this call.
        return TTillScreenTest::AddProduct(APlu, AName, APrice, [&AChange](TPosProduct &AProduct) {
            AProduct.AllowDiscount = true;
            if (AChange)
                AChange(AProduct);
        });
    }
    // Stores a one-item option menu and returns the id the store gave it, found again by its menu
    // code.
    int32_t AddOptionMenu(const std::string &ACode, const std::string &AName, int32_t AItemId)
    {
        TPosOptionMenu Menu;
        Menu.MenuCode = ACode;
        Menu.Name = AName;
        Menu.OptionItemIds = std::to_string(AItemId);
        Menu.IsActive = true;
        FStore->Modifiers().SaveOptionMenus({Menu});
        return FStore->Sql().QueryInteger(
            MODIFIERS, "SELECT id FROM option_menus WHERE menu_code=:p1;", {ACode}, 0);
    }
    // StockMultiplier is how many units one press draws from stock; the "Tea x6" tile uses 6
    // against 5 in stock and is refused. An empty caption leaves the tile shown under the product
    // name, which is how tests press "Cola" and "Tea".
    static TPosActionButton ProductTile(int32_t AProductId, int32_t ARow, int32_t ACol,
                                        double AStockMultiplier = 1.0,
                                        const std::string &ACaption = "")
    {
        TPosActionButton Button = LeftTile(MAIN_PAGE, ARow, ACol);
        Button.ActionKind = pakProduct;
        Button.ProductId = AProductId;
        Button.StockMultiplier = AStockMultiplier;
        Button.Caption = ACaption;
        return Button;
    }
    // AButton's key as a tile of APage at row ARow of the left zone's first column.
    static TPosActionButton PageTile(const std::string &APage, int32_t ARow,
                                     const TPosActionButton &AButton)
    {
        // Only the kind, product, function code, target page and caption are copied. A key touched
        // through Press therefore keeps whatever StockMultiplier LeftTile gives it.
        TPosActionButton Button = LeftTile(APage, ARow, 1);
        Button.ActionKind = AButton.ActionKind;
        Button.ProductId = AButton.ProductId;
        Button.FunctionCode = AButton.FunctionCode;
        Button.TargetPage = AButton.TargetPage;
        Button.Caption = AButton.Caption;
        return Button;
    }
    // The menu tile that shows APage again, read afresh from the store.
    static TPosActionButton ReloadTile(const std::string &APage)
    {
        // A menu tile that targets its own page. Pressing it makes the screen load the page again,
        // which is how layout changes written to the store become visible without reopening the
        // screen.
        TPosActionButton Button;
        Button.ActionKind = pakMenu;
        Button.TargetPage = APage;
        Button.Caption = RELOAD_TILE;
        return PageTile(APage, RELOAD_ROW, Button);
    }
    // The template's keys with the test's tiles and AProbe, when given; the page on show is
    // then read again through its reload tile.
    void SaveTiles(const TPosActionButton *AProbe = nullptr)
    {
        // Only the template's function keys are kept from the stored layout, and those at
        // PROBE_ROW are dropped too. Old product tiles, the old reload tile and the old probe are
        // therefore replaced rather than duplicated on each call.
        TPosActionButtonArray Buttons;
        for (const TPosActionButton &Button : FStore->Catalog().LoadButtonsForPage(MAIN_PAGE))
            if (Button.ActionKind == pakFunction && Button.RowIndex != PROBE_ROW)
                Buttons.push_back(Button);
        Buttons.insert(Buttons.end(), FTiles.begin(), FTiles.end());
        Buttons.push_back(ReloadTile(MAIN_PAGE));
        if (AProbe)
            Buttons.push_back(PageTile(MAIN_PAGE, PROBE_ROW, *AProbe));
        FStore->Catalog().SaveButtonsLayout(MAIN_PAGE, Buttons);
        // Read before any reload, so this is the page as last shown. The reload is only pressed
        // when MAIN is on show and already carries a reload tile.
        const TPosActionButtonArray &Shown = FForm->ActionButtons();
        if (FForm->CurrentPageCode() == MAIN_PAGE &&
            std::any_of(Shown.begin(), Shown.end(), [](const TPosActionButton &AButton) {
                return AButton.Caption == RELOAD_TILE;
            }))
            PressTile(RELOAD_TILE);
    }
    // Puts the key on the page on show and touches it, as a clerk would.
    void Press(const TPosActionButton &AButton)
    {
        // On a page other than MAIN, the layout is replaced by just a reload tile and the probe.
        // That page must already show a reload tile for the reload press to find, which is why
        // DRINKS is seeded with one.
        const std::string Page = FForm->CurrentPageCode();
        if (Page == MAIN_PAGE) {
            SaveTiles(&AButton);
        } else {
            FStore->Catalog().SaveButtonsLayout(
                Page, {ReloadTile(Page), PageTile(Page, PROBE_ROW, AButton)});
            PressTile(RELOAD_TILE);
        }
        // ActionButtonRects is indexed in step with ActionButtons, so the probe's index also picks
        // its rectangle on the grid.
        const TPosActionButtonArray &Buttons = FForm->ActionButtons();
        for (size_t Index = 0; Index < Buttons.size(); ++Index)
            if (Buttons[Index].RowIndex == PROBE_ROW && Buttons[Index].ColIndex == 1 &&
                Buttons[Index].ZoneCode == MENU_ZONE_LEFT) {
                QWidget *Grid = FForm->findChild<QWidget *>("pnlActionGrid");
                const QPointF Point(FForm->ActionButtonRects().at(Index).center());
                // Only a button-press event is sent, with no release, at the centre of the probe's
                // rectangle on pnlActionGrid.
                QMouseEvent Touch(QEvent::MouseButtonPress, Point, Grid->mapToGlobal(Point),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(Grid, &Touch);
                return;
            }
        // ADD_FAILURE marks the test failed but lets it run on, so later expectations still
        // report.
        ADD_FAILURE() << "The key is not on the page";
    }
    // The product's stock counted, never below zero, and AStock of it booked in.
    void SetStock(int32_t AProductId, double AStock)
    {
        // Stock deduction is turned on and negative stock forbidden before the count changes. The
        // difference is then booked so the count lands on AStock; for example, from 0 to 5 books
        // +5. Each ASSERT returns from this void helper on failure.
        TPosProduct Product;
        ASSERT_TRUE(FStore->Catalog().FindProduct(AProductId, Product));
        Product.DeductStockWhenSold = true;
        Product.AllowNegativeStock = false;
        FStore->Catalog().SaveProducts({Product});
        FStore->Catalog().ApplyProductStockMeasureChange(AProductId, AStock - Product.CurrentStock,
                                                         1.0, true);
        ASSERT_TRUE(FStore->Catalog().FindProduct(AProductId, Product));
        ASSERT_EQ(Product.CurrentStock, AStock);
    }
    void Function(const std::string &ACode, const std::string &ACaption = "")
    {
        Press(FunctionButton(ACode, ACaption));
    }
    // Reads the store for the current bill's id, so it shows what was saved, not what the screen
    // holds.
    TPosBillLineArray StoredLines() { return FStore->Sales().LoadBillLines(Sale().Bill().Id); }
    std::vector<TShownRow> ShownRows() const
    {
        // Reads the register session's rows, which is what the bill grid displays, independent of
        // the stored lines.
        std::vector<TShownRow> Rows;
        for (const TRegisterRow &Row : FForm->Session().Register().Rows)
            Rows.push_back({Row.Col0, Row.Col1, Row.Col2});
        return Rows;
    }
    int32_t CountBills()
    {
        // Counts every bill in the sales database, so a test can prove a press opened no extra
        // bill.
        return FStore->Sql().QueryInteger(TDbKind::dbSales, "SELECT COUNT(*) FROM bills;", {}, 0);
    }
    // Answers the next text-input box with AText (Cancel for nullptr), checking its wording;
    // with ABox, the message box that follows is answered and its text kept there.
    void QueueInputBox(const char *ATitle, const char *APrompt, const char *AText,
                       QString *ABox = nullptr)
    {
        // The captured pointers must outlive the dialog; every caller passes literals or a local
        // QString still in scope when the press runs.
        FDriver.Queue([this, ATitle, APrompt, AText, ABox](QWidget *AModal) {
            const TTouchPromptShown Shown = ReadTouchPrompt(AModal);
            EXPECT_EQ(Shown.Title, ATitle);
            EXPECT_EQ(Shown.Prompt, APrompt);
            if (ABox)
                FDriver.QueueMessageBox(ABox);
            AnswerTouchPrompt(AModal, AText);
        });
    }

    TPosActionButtonArray FTiles;
    int32_t FColaId = 0;
    int32_t FTeaId = 0;
};

// --- the product road ---

TEST_F(TSaleEntryTest, ProductTileOpensABillAndASecondPressMergesTheLine)
{
    // An id of 0 means no bill is open yet; the first product press opens one.
    ASSERT_EQ(Sale().Bill().Id, 0);
    PressTile("Cola");
    ASSERT_NE(Sale().Bill().Id, 0);
    EXPECT_EQ(Bar(), "COLA");
    EXPECT_EQ(BarValue(), Money(Amount(2.50), "GBP"));
    ASSERT_EQ(StoredLines().size(), 1u);
    // The newly rung line becomes the register's selection.
    EXPECT_EQ(Sale().Register().SelectedLineId, StoredLines()[0].Id);

    const int32_t BillId = Sale().Bill().Id;
    // The second press on the same product at the same price raises the quantity of the existing
    // line to 2 instead of adding a line, so the total is 2 x 2.50 = 5.00.
    PressTile("Cola");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    const TPosBillLineArray Lines = StoredLines();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(Lines[0].Qty, 2.0);
    EXPECT_EQ(Sale().Bill().Summary.Total, Amount(5.00));
    EXPECT_EQ(ShownRows(), (std::vector<TShownRow>{{"2", "Cola", Money(Amount(5.00), "GBP")}}));
    EXPECT_EQ(Sale().Register().SelectedLineId, Lines[0].Id);
    EXPECT_EQ(CountBills(), 1);
}

TEST_F(TSaleEntryTest, OpenPriceProductAsksForItsPrice)
{
    // A price of 0 is stored because an open-price product takes its price from the clerk at each
    // press.
    const int32_t Misc = AddProduct("MISC", "Misc Item", 0.0,
                                    [](TPosProduct &AProduct) { AProduct.OpenPrice = true; });
    FTiles.push_back(ProductTile(Misc, 1, 3));
    SaveTiles();

    // Cancelled: nothing is rung up and no bill is opened.
    QString Title;
    // The first queued answer cancels; the window title is kept to check the prompt names the
    // product.
    FDriver.Queue([&Title](QWidget *AModal) {
        Title = AModal->windowTitle();
        ClickCaption(AModal, "Cancel");
    });
    PressTile("Misc Item");
    EXPECT_EQ(Title, "Enter Misc Item Price");
    EXPECT_EQ(Bar(), "PRICE ENTRY CANCELLED");
    EXPECT_EQ(Sale().Bill().Id, 0);

    FDriver.Queue([](QWidget *AModal) {
        // Keying 3, ., 2, 5 and then Enter on the price keypad gives a unit price of 3.25.
        for (const char *Key : {"3", ".", "2", "5", "Enter"})
            ClickCaption(AModal, Key);
    });
    PressTile("Misc Item");
    ASSERT_EQ(StoredLines().size(), 1u);
    EXPECT_EQ(StoredLines()[0].UnitPrice, Amount(3.25));
    EXPECT_EQ(Bar(), "MISC ITEM");
    EXPECT_EQ(BarValue(), Money(Amount(3.25), "GBP"));
}

// A touch's reads share one read transaction, but a question it opens holds no file: another
// writer (the sync's own connection) stores at once while the clerk keys the price.
TEST_F(TSaleEntryTest, AQuestionOpenFromATouchLeavesEveryFileFreeToWrite)
{
    const int32_t Misc = AddProduct("MISC", "Misc Item", 0.0,
                                    [](TPosProduct &AProduct) { AProduct.OpenPrice = true; });
    FTiles.push_back(ProductTile(Misc, 1, 3));
    SaveTiles();
    PressTile("Cola"); // the bill, its lines and the settings read before the question

    std::vector<std::string> Refused;
    FDriver.Queue([this, &Refused](QWidget *AModal) {
        // Each database kind is cast from its index in turn, so every file the store uses gets a
        // writer of its own while the price question is open.
        for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind) {
            const std::string File = TStore::DbFileName(static_cast<TDbKind>(Kind));
            try {
                TSqlConnection Writer;
                Writer.SetDatabaseName(FStore->DbPath(File));
                Writer.Open();
                // With no busy wait, a lock still held by the screen's connection makes the write
                // throw at once instead of stalling the test.
                sqlite3_busy_timeout(Writer.Handle(), 0); // a held lock fails at once
                // Creating and dropping a table needs a write lock on the file, so success proves
                // no read transaction from the touch is still held.
                Writer.ExecuteDirect("CREATE TABLE probe (v INTEGER)");
                Writer.ExecuteDirect("DROP TABLE probe");
            } catch (const EPosError &AError) {
                Refused.push_back(File + ": " + AError.what());
            }
        }
        // The question is cancelled only after the probes, so the checks run while it is still
        // open and nothing is rung up.
        ClickCaption(AModal, "Cancel");
    });
    PressTile("Misc Item");
    EXPECT_EQ(Refused, std::vector<std::string>());
    EXPECT_EQ(Bar(), "PRICE ENTRY CANCELLED");
}

TEST_F(TSaleEntryTest, StockAtTheButtonRefusesWhatTheShelfCannotCover)
{
    // Cola has one unit left. Tea has five, so a single Tea press would pass but the six-unit tile
    // would not.
    SetStock(FColaId, 1.0);
    SetStock(FTeaId, 5.0);
    FTiles.push_back(ProductTile(FTeaId, 1, 3, 6.0, "Tea x6"));
    SaveTiles();

    // The last unit of Cola goes on the bill; the second press is refused.
    PressTile("Cola");
    const int32_t BillId = Sale().Bill().Id;
    QString Box;
    // The message box is queued before the press, since the refusal shows a box and reports on the
    // bar.
    FDriver.QueueMessageBox(&Box);
    PressTile("Cola");
    EXPECT_EQ(Box, "Cola is out of stock.");
    EXPECT_EQ(Bar(), "OUT OF STOCK");
    EXPECT_EQ(BarValue(), "Cola");
    ASSERT_EQ(StoredLines().size(), 1u);
    EXPECT_DOUBLE_EQ(StoredLines()[0].Qty, 1.0);
    EXPECT_EQ(Sale().Bill().Id, BillId);

    // A case of six against five in stock is refused on the first press; the bill that the
    // press opened stays open without lines.
    Function("NEW_BILL");
    const int32_t NewBillId = Sale().Bill().Id;
    ASSERT_NE(NewBillId, BillId);
    FDriver.QueueMessageBox(&Box);
    // Six units against five in stock is refused.
    PressTile("Tea x6");
    EXPECT_EQ(Box, "Tea is out of stock.");
    EXPECT_EQ(Sale().Bill().Id, NewBillId);
    EXPECT_TRUE(StoredLines().empty());
    TPosBillSummary Stored;
    ASSERT_TRUE(FStore->Sales().LoadBillSummary(NewBillId, Stored));
    EXPECT_EQ(Stored.Status, "OPEN");

    // In refund mode the same press rings up without a stock check.
    Sale().Entry().SetRefundMode(true);
    PressTile("Tea x6");
    EXPECT_EQ(Bar(), "REFUND ITEM");
    EXPECT_EQ(BarValue(), "Tea x6");
    EXPECT_EQ(StoredLines().size(), 1u);
}

TEST_F(TSaleEntryTest, AStoredPriceThatIsNotMoneyIsRefusedAtThePress)
{
    // The Tea press opens the bill that every case must leave in place.
    PressTile("Tea");
    const int32_t BillId = Sale().Bill().Id;
    // The refusal text states its range in full, so the expected strings carry it verbatim.
    const std::string Range =
        " is outside the money range (-922337203685477.5808 to 922337203685477.5807).";
    const struct {
        const char *Stored;
        std::string Refusal;
        Currency Price;
    } Cases[] = {
        {"1e308", "The amount 1e+308" + Range, {}},
        {"-1e308", "The amount -1e+308" + Range, {}},
        {"9.0e15", "The amount 9e+15" + Range, {}},
        {"'NaN'", "The amount \"NaN\" is not a number.", {}},
        {"'inf'", "The amount \"inf\" is not a number.", {}},
        {"'abc'", "The amount \"abc\" is not a number.", {}},
        {"0.01", "", Amount(0.01)},
        {"99999.99", "", Amount(99999.99)},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Stored);
        // The price is written straight into the catalog table, without passing through the
        // product editor, so values the screen would never accept reach the press.
        FStore->Sql().ExecSQL(
            CATALOG, std::string("UPDATE products SET price=") + Case.Stored + " WHERE id=:p1;",
            {FColaId});
        // The reload makes the screen read the products again before each case.
        PressTile(RELOAD_TILE);
        const TPosBillLineArray Before = StoredLines();
        const Currency TotalBefore = Sale().Bill().Summary.Total;
        if (Case.Refusal.empty()) {
            // A valid price adds a new line each time, because the test expects one more line,
            // even where a Cola line already exists at another price.
            PressTile("Cola");
            const TPosBillLineArray After = StoredLines();
            ASSERT_EQ(After.size(), Before.size() + 1);
            EXPECT_EQ(After.back().UnitPrice, Case.Price);
            EXPECT_EQ(Sale().Bill().Summary.Total, TotalBefore + Case.Price);
            EXPECT_EQ(BarValue(), Money(Case.Price, "GBP"));
            continue;
        }
        QString Box;
        FDriver.QueueMessageBox(&Box);
        PressTile("Cola");
        EXPECT_EQ(Box.toStdString(), "The price of Cola cannot be used. " + Case.Refusal);
        EXPECT_EQ(Bar(), "PRICE NOT VALID");
        EXPECT_EQ(BarValue(), "Cola");
        // A refused price keeps the bill, every line's id and quantity, and the total unchanged.
        EXPECT_EQ(Sale().Bill().Id, BillId);
        const TPosBillLineArray After = StoredLines();
        ASSERT_EQ(After.size(), Before.size());
        for (size_t Index = 0; Index < After.size(); ++Index) {
            EXPECT_EQ(After[Index].Id, Before[Index].Id);
            EXPECT_DOUBLE_EQ(After[Index].Qty, Before[Index].Qty);
        }
        EXPECT_EQ(Sale().Bill().Summary.Total, TotalBefore);
    }
    // Only the bill opened by the first Tea press exists after all cases.
    EXPECT_EQ(CountBills(), 1);
}

TEST_F(TSaleEntryTest, OptionMenusAreAskedInTurnAndACancelSkipsTheRest)
{
    const int32_t Ice = AddModifier("OPTION_ITEM", "ICE", "Ice", 0.0);
    const int32_t Lemon = AddModifier("OPTION_ITEM", "LEMON", "Lemon", 0.20);
    const int32_t IceMenu = AddOptionMenu("ICE", "Ice?", Ice);
    const int32_t LemonMenu = AddOptionMenu("LEMON", "Lemon?", Lemon);
    // The product lists both menus, Ice first, which sets the order in which they are asked.
    const int32_t Soda = AddProduct("SODA", "Soda", 2.00, [&](TPosProduct &AProduct) {
        AProduct.OptionMenuIds = std::to_string(IceMenu) + "," + std::to_string(LemonMenu);
    });
    FTiles.push_back(ProductTile(Soda, 1, 3));
    SaveTiles();

    // Cancelling the first menu: the second is never shown (the driver fails a stray one).
    QString Heading;
    // Only one handler is queued, for the Ice menu; cancelling it still rings up the line, but
    // with no options.
    FDriver.Queue([&Heading](QWidget *AModal) {
        Heading = AModal->findChild<QLabel *>("lblHeading")->text();
        ClickCaption(AModal, "Cancel");
    });
    PressTile("Soda");
    EXPECT_EQ(Heading, "Soda - Ice?");
    ASSERT_EQ(StoredLines().size(), 1u);
    EXPECT_TRUE(StoredLines()[0].Modifiers.empty());
    EXPECT_EQ(Bar(), "SODA");

    // Choosing in both menus adds both options to the new line.
    Function("NEW_BILL");
    // The handler for the first menu queues the handler for the second before clicking, so it is
    // in place when the Lemon menu opens.
    FDriver.Queue([this](QWidget *AModal) {
        FDriver.Queue([](QWidget *ANext) { ClickCaption(ANext, "Choose Option"); });
        ClickCaption(AModal, "Choose Option");
    });
    PressTile("Soda");
    ASSERT_EQ(StoredLines().size(), 1u);
    ASSERT_EQ(StoredLines()[0].Modifiers.size(), 2u);
    EXPECT_EQ(StoredLines()[0].Modifiers[0].ModifierName, "Ice");
    EXPECT_EQ(StoredLines()[0].Modifiers[1].ModifierName, "Lemon");
    EXPECT_EQ(Bar(), "OPTIONS ADDED");
    EXPECT_EQ(BarValue(), "Soda");
    EXPECT_EQ(Sale().Register().SelectedLineId, StoredLines()[0].Id);
}

TEST_F(TSaleEntryTest, AddOnPickerFollowsThePressWhenTheMenuIsOn)
{
    const int32_t Syrup = AddModifier("ADDON", "SYRUP", "Syrup", 0.50);
    const int32_t Latte = AddProduct("LATTE", "Latte", 3.00, [&](TPosProduct &AProduct) {
        AProduct.ModifierIds = std::to_string(Syrup);
    });
    FTiles.push_back(ProductTile(Latte, 1, 3));
    SaveTiles();

    // With the menu off no picker opens (the driver fails any dialog).
    SetPreferences([](TAppPreferences &APreferences) { APreferences.ModifierMenuEnabled = false; });
    PressTile("Latte");
    EXPECT_EQ(Bar(), "LATTE");
    EXPECT_TRUE(StoredLines()[0].Modifiers.empty());

    SetPreferences([](TAppPreferences &APreferences) {
        APreferences.ModifierMenuEnabled = true;
        APreferences.ModifierWindowPersists = false;
    });
    Function("NEW_BILL");
    // Syrup is tapped once; with the window set not to persist, the picker needs no Close. The
    // total becomes 3.00 + 0.50 = 3.50, shown as a product row and an add-on row.
    FDriver.Queue([](QWidget *AModal) {
        for (QPushButton *Button : AModal->findChildren<QPushButton *>("btnModifier"))
            if (Button->text().contains("Syrup"))
                ClickWidget(Button);
    });
    PressTile("Latte");
    EXPECT_EQ(Bar(), "ADDONS ADDED");
    EXPECT_EQ(BarValue(), "Latte");
    ASSERT_EQ(StoredLines().size(), 1u);
    ASSERT_EQ(StoredLines()[0].Modifiers.size(), 1u);
    EXPECT_EQ(Sale().Bill().Summary.Total, Amount(3.50));
    EXPECT_EQ(ShownRows().size(), 2u);
}

TEST_F(TSaleEntryTest, GuardsStopAPressBeforeAnythingIsRungUp)
{
    // Nobody signed on: the sign-on keypad opens; cancelling it leaves everything as it was.
    Sale().Staff().SignOff();
    QString Opened;
    FDriver.Queue([&Opened](QWidget *AModal) {
        Opened = AModal->objectName();
        DismissDialog(AModal);
    });
    // With no clerk signed on, the press opens the sign-on keypad; dismissing it opens no bill.
    PressTile("Cola");
    EXPECT_EQ(Opened, "frmLogin");
    EXPECT_EQ(Sale().Bill().Id, 0);

    // A closed till refuses products and trading keys, but not the price query.
    PutClerk(1, "Admin", "ADMIN", true);
    // Turning daily reconciliation on is enough here for product presses and keypad keys to report
    // TILL CLOSED.
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.DailyReconciliationEnabled = true; });
    PressTile("Cola");
    EXPECT_EQ(Bar(), "TILL CLOSED");
    EXPECT_EQ(Sale().Bill().Id, 0);
    Function("KEY_1");
    EXPECT_EQ(Bar(), "TILL CLOSED");
    EXPECT_EQ(Sale().Keypad().Text(), "");
    // The price query still starts on a closed till, and no bill is opened at any point in this
    // test.
    Function("PRICE_QUERY");
    EXPECT_EQ(Bar(), "PRICE QUERY");
    EXPECT_TRUE(Sale().PriceQuery().Active);
    EXPECT_EQ(CountBills(), 0);
}

// --- modifier and menu buttons ---

TEST_F(TSaleEntryTest, ModifierButtonAddsToTheSelectedLine)
{
    const int32_t Syrup = AddModifier("ADDON", "SYRUP", "Syrup", 0.50);
    TPosActionButton Button;
    Button.ActionKind = pakModifier;
    // For a modifier key, the modifier's id travels in ProductId.
    Button.ProductId = Syrup;
    Button.Caption = "Syrup";

    // No line is selected yet, so the modifier has nothing to attach to.
    Press(Button);
    EXPECT_EQ(Bar(), "SELECT AN ITEM");
    EXPECT_EQ(BarValue(), "BEFORE ADDING A MODIFIER");

    PressTile("Cola");
    const int32_t LineId = StoredLines()[0].Id;
    Press(Button);
    EXPECT_EQ(Bar(), "MODIFIER ADDED");
    EXPECT_EQ(BarValue(), "Syrup");
    ASSERT_EQ(StoredLines()[0].Modifiers.size(), 1u);
    EXPECT_EQ(Sale().Register().SelectedLineId, LineId);

    // In refund mode the modifier is refused and the line keeps its single modifier.
    Sale().Entry().SetRefundMode(true);
    Press(Button);
    EXPECT_EQ(Bar(), "REFUND MODE ACTIVE");
    EXPECT_EQ(BarValue(), "MODIFIERS MUST MATCH ORIGINAL SALE");
    EXPECT_EQ(StoredLines()[0].Modifiers.size(), 1u);
}

TEST_F(TSaleEntryTest, MenuButtonShowsItsPageAndHomeGoesBack)
{
    // DRINKS starts with a reload tile so that Function("HOME"), run while DRINKS is on show, can
    // rewrite and reload that page.
    FStore->Catalog().SaveButtonsLayout("DRINKS", {ReloadTile("DRINKS")});
    TPosActionButton Button;
    Button.ActionKind = pakMenu;
    Button.TargetPage = "DRINKS";
    Press(Button);
    EXPECT_EQ(FForm->CurrentPageCode(), "DRINKS");
    Function("HOME");
    EXPECT_EQ(FForm->CurrentPageCode(), MAIN_PAGE);
}

// --- function codes ---

TEST_F(TSaleEntryTest, KeypadEntryGrowsShrinksAndClears)
{
    PressTile("Cola");
    struct TStep {
        const char *Code;
        const char *Title;
        const char *Entry;
    };
    // Codes are matched regardless of case, as key_2 shows. A second dot is ignored, KEY_00
    // appends two zeros and backspace drops one character. Clear, or a backspace that empties the
    // entry, reports INPUT CLEARED.
    const TStep Steps[] = {
        {"KEY_1", "INPUT", "1"},
        {"key_2", "INPUT", "12"},
        {"KEY_DOT", "INPUT", "12."},
        {"KEY_DOT", "INPUT", "12."},
        {"KEY_5", "INPUT", "12.5"},
        {"KEY_00", "INPUT", "12.500"},
        {"KEY_BACKSPACE", "INPUT", "12.50"},
        {"KEY_CLEAR", "INPUT CLEARED", ""},
        {"KEY_3", "INPUT", "3"},
        {"KEY_BACKSPACE", "INPUT CLEARED", ""},
    };
    for (const TStep &Step : Steps) {
        Function(Step.Code);
        EXPECT_EQ(Bar(), Step.Title) << Step.Code;
        EXPECT_EQ(BarValue(), Step.Entry) << Step.Code;
        EXPECT_EQ(Sale().Keypad().Text(), Step.Entry) << Step.Code;
        // The context line shows "Entry" and two spaces before the keyed text, and is empty when
        // nothing is keyed.
        EXPECT_EQ(Context(), *Step.Entry ? std::string("Entry  ") + Step.Entry : "") << Step.Code;
    }
    // With nothing keyed, backspace takes the selected line off the bill.
    Function("KEY_BACKSPACE");
    EXPECT_EQ(Bar(), "ITEM REMOVED");
    EXPECT_TRUE(StoredLines().empty());
}

TEST_F(TSaleEntryTest, UpAndDownMoveTheRegisterSelection)
{
    PressTile("Cola");
    PressTile("Tea");
    const TPosBillLineArray Lines = StoredLines();
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Sale().Register().SelectedLineId, Lines[1].Id);
    // The selection stops at both ends: a second UP stays on the first line and a second DOWN
    // stays on the last.
    const struct {
        const char *Code;
        int32_t Selected;
    } Steps[] = {{"KEY_UP", Lines[0].Id},
                 {"KEY_UP", Lines[0].Id},
                 {"KEY_DOWN", Lines[1].Id},
                 {"KEY_DOWN", Lines[1].Id}};
    for (const auto &Step : Steps) {
        Function(Step.Code);
        EXPECT_EQ(Sale().Register().SelectedLineId, Step.Selected) << Step.Code;
    }
}

// The register on a small screen, scrolled by the clerk's finger.
class TRegisterDragTest : public TSaleEntryTest {
protected:
    // At 1366 by 768, the register is too short to show twelve lines, which the test asserts
    // before dragging.
    TRegisterDragTest() : TSaleEntryTest(1366, 768) {}

    // A finger put on the register at AFrom, moved by ABy in steps and lifted.
    void DragRegister(const QPoint &AFrom, const QPoint &ABy)
    {
        QWidget *Viewport = Grid()->viewport();
        // Moves carry no button as the cause but the left button as held, and the release holds
        // none, matching a finger kept down until lifted.
        const auto Send = [Viewport](QEvent::Type AType, const QPoint &APoint) {
            const QPoint Global = Viewport->mapToGlobal(APoint);
            QMouseEvent Event(AType, QPointF(APoint), QPointF(Global),
                              AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(Viewport, &Event);
        };
        Send(QEvent::MouseButtonPress, AFrom);
        // Six moves in equal steps; with ABy of (0, 300), the finger passes 50, 100 and so on up
        // to 300 pixels from AFrom.
        for (int Step = 1; Step <= 6; ++Step)
            Send(QEvent::MouseMove, AFrom + ABy * Step / 6);
        Send(QEvent::MouseButtonRelease, AFrom + ABy);
        // Lets the screen finish any handling queued by the drag before the test reads the scroll
        // bar and the selection.
        QApplication::processEvents();
    }
    QTableWidget *Grid() const { return FForm->findChild<QTableWidget *>("grdBill"); }
};

TEST_F(TRegisterDragTest, DraggingTheBillNeverMovesTheSelectedLine)
{
    for (int Item = 1; Item <= 12; ++Item) {
        // Names are zero-padded, "Item 01" to "Item 12", and the tiles fill rows 4 to 6 four to a
        // row; for example, item 5 lands at row 5, column 1.
        const std::string Name = std::string(Item < 10 ? "Item 0" : "Item ") + std::to_string(Item);
        FTiles.push_back(ProductTile(AddProduct(Name, Name, 1.00), 4 + (Item - 1) / 4,
                                     1 + (Item - 1) % 4, 1.0, Name));
    }
    SaveTiles();
    for (int Item = 1; Item <= 12; ++Item)
        PressTile(std::string(Item < 10 ? "Item 0" : "Item ") + std::to_string(Item));
    const TPosBillLineArray Lines = StoredLines();
    ASSERT_EQ(Lines.size(), 12u);
    ASSERT_EQ(Sale().Register().SelectedLineId, Lines[11].Id);

    // The finger lands on an earlier item and drags the bill back towards its top.
    QScrollBar *Scroll = Grid()->verticalScrollBar();
    ASSERT_GT(Scroll->maximum(), 0) << "the bill must be longer than the register";
    // The grid is scrolled to the bottom first so that dragging downwards must move it back
    // towards the top and lower the scroll value.
    Grid()->scrollToBottom();
    QApplication::processEvents();
    const int Scrolled = Scroll->value();
    // The finger lands in the first visible row, which the asserts require to hold a line other
    // than the selected twelfth.
    const QPoint Landing(Grid()->viewport()->width() / 2, Grid()->rowHeight(0) / 2);
    const int LandedRow = Grid()->rowAt(Landing.y());
    ASSERT_GE(LandedRow, 0);
    ASSERT_LT(LandedRow, 11);
    DragRegister(Landing, QPoint(0, Grid()->viewport()->height() / 2));
    EXPECT_LT(Scroll->value(), Scrolled);
    EXPECT_EQ(Sale().Register().SelectedLineId, Lines[11].Id);
    EXPECT_EQ(Sale().Register().SelectedRow(), 11);
    EXPECT_EQ(Grid()->currentRow(), 11);

    // UP goes to the line above the one selected before the drag, and ERROR CORR voids it.
    Function("KEY_UP");
    EXPECT_EQ(Sale().Register().SelectedLineId, Lines[10].Id);
    Function("ERROR_CORR");
    EXPECT_EQ(Bar(), "ITEM REMOVED");
    const TPosBillLineArray Left = StoredLines();
    ASSERT_EQ(Left.size(), 11u);
    EXPECT_TRUE(std::none_of(Left.begin(), Left.end(),
                             [&](const TPosBillLine &ALine) { return ALine.Id == Lines[10].Id; }));
    EXPECT_EQ(Left[static_cast<size_t>(LandedRow)].Id, Lines[static_cast<size_t>(LandedRow)].Id);
}

TEST_F(TSaleEntryTest, CodesWithoutAUnitShowTheirCaption)
{
    PressTile("Cola");
    const Currency Total = Sale().Bill().Summary.Total;
    // QUICK_100 shows its caption unchanged. CUSTOMER and VIEW_PLU report NOT READY, and an
    // unknown code shows its caption in capitals, as "Hello" becomes HELLO. None of them change
    // the total or the amount paid.
    const struct {
        const char *Code;
        const char *Caption;
        const char *Title;
    } Cases[] = {
        {"QUICK_100", "£100", "£100"},
        {"CUSTOMER", "Customer", "CUSTOMER NOT READY"},
        {"VIEW_PLU", "View plu", "VIEW PLU NOT READY"},
        {"SOMETHING_ELSE", "Hello", "HELLO"},
    };
    for (const auto &Case : Cases) {
        Function(Case.Code, Case.Caption);
        EXPECT_EQ(Bar(), Case.Title) << Case.Code;
        EXPECT_EQ(BarValue(), "") << Case.Code;
    }
    EXPECT_EQ(Sale().Bill().Summary.Total, Total);
    EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Currency());
}

TEST_F(TSaleEntryTest, ProgramPluOpensThePluEditorForManagersOnly)
{
    // Closed without a save: nothing was stored, so nothing is confirmed.
    FForm->ShowMessageBar("BEFORE", "");
    QString Opened;
    FDriver.Queue([&Opened](QWidget *AEditor) {
        Opened = AEditor->objectName();
        ClickWidget(AEditor->findChild<QPushButton *>("btnClose"));
    });
    Function("PROGRAM_PLU");
    EXPECT_EQ(Opened.toStdString(), "frmPluEditor");
    EXPECT_EQ(Bar(), "BEFORE");

    // Programming PLUs needs manager access before anything opens.
    AddClerk(2, "Sam", "STANDARD");
    PutClerk(2, "Sam", "STANDARD", false);
    Function("PROGRAM_PLU");
    EXPECT_EQ(Bar(), "MANAGER ACCESS REQUIRED");
}

TEST_F(TSaleEntryTest, RefundModeLetsOnlyTenderAndNavigationKeysThrough)
{
    PressTile("Cola");
    Sale().Entry().SetRefundMode(true);
    // Each refused code replaces the BEFORE text with the same refund refusal. The keypad then
    // stays empty and the subtotal mode is never set.
    for (const char *Code : {"NEW_BILL", "DISCOUNT:10", "KEY_1", "SUBTOTAL", "KITCHEN_MESSAGE"}) {
        FForm->ShowMessageBar("BEFORE", "");
        Function(Code);
        EXPECT_EQ(Bar(), "REFUND MODE ACTIVE") << Code;
        EXPECT_EQ(BarValue(), "USE CASH, CARD, CHEQUE OR CANCEL") << Code;
    }
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    // Navigation keys still work.
    Function("KEY_UP");
    EXPECT_EQ(Bar(), "REFUND MODE ACTIVE");
    EXPECT_EQ(Sale().Register().SelectedLineId, StoredLines()[0].Id);
}

// --- price query ---

TEST_F(TSaleEntryTest, PriceQueryShowsThePriceAndAddsNothing)
{
    PressTile("Cola");
    const int32_t BillId = Sale().Bill().Id;

    Function("PRICE_QUERY");
    EXPECT_EQ(Bar(), "PRICE QUERY");
    EXPECT_EQ(BarValue(), "SELECT ITEM");
    // While the query waits for a product, the register shows a placeholder row in place of the
    // bill's rows.
    EXPECT_EQ(ShownRows(), (std::vector<TShownRow>{{"", "Price Query", "Select item"}}));

    PressTile("Tea");
    EXPECT_EQ(Bar(), "PRICE QUERY");
    EXPECT_EQ(BarValue(), "Tea");
    const std::string Price = Money(Amount(1.80), "GBP");
    // The queried product is shown as its own row plus a query total row, and the total label
    // shows the same price.
    EXPECT_EQ(ShownRows(),
              (std::vector<TShownRow>{{"1", "Tea", Price}, {"", "Price Query Total", Price}}));
    EXPECT_EQ(FForm->findChild<QLabel *>("lblDisplayTotal")->text().toStdString(),
              "Total  " + Price);

    // One product per query; other keys are refused until the query ends.
    PressTile("Cola");
    EXPECT_EQ(Bar(), "PRICE QUERY ACTIVE");
    EXPECT_EQ(BarValue(), "CANCEL FIRST");
    Function("NEW_BILL");
    EXPECT_EQ(Bar(), "PRICE QUERY ACTIVE");
    EXPECT_EQ(BarValue(), "PRESS CANCEL");
    // A second PRICE_QUERY is refused like any other key while the query is active.
    Function("PRICE_QUERY");
    EXPECT_EQ(BarValue(), "PRESS CANCEL");

    // Cancel ends the query, not the bill.
    Function("CANCEL");
    EXPECT_FALSE(Sale().PriceQuery().Active);
    EXPECT_EQ(Bar(), "PRICE QUERY CANCELLED");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    ASSERT_EQ(StoredLines().size(), 1u);
    EXPECT_EQ(StoredLines()[0].ProductName, "Cola");
    EXPECT_DOUBLE_EQ(StoredLines()[0].Qty, 1.0);
    EXPECT_EQ(ShownRows(), (std::vector<TShownRow>{{"1", "Cola", Money(Amount(2.50), "GBP")}}));
    EXPECT_EQ(CountBills(), 1);
}

TEST_F(TSaleEntryTest, PriceQueryAddsTheAddOnsTappedToItsTotal)
{
    const int32_t Syrup = AddModifier("ADDON", "SYRUP", "Syrup", 0.50);
    const int32_t Latte = AddProduct("LATTE", "Latte", 3.00, [&](TPosProduct &AProduct) {
        AProduct.ModifierIds = std::to_string(Syrup);
    });
    FTiles.push_back(ProductTile(Latte, 1, 3));
    SaveTiles();

    Function("PRICE_QUERY");
    // Syrup is tapped twice before Close, so the query counts it twice: 3.00 + 0.50 + 0.50 = 4.00.
    FDriver.Queue([](QWidget *AModal) {
        for (QPushButton *Button : AModal->findChildren<QPushButton *>("btnModifier"))
            if (Button->text().contains("Syrup")) {
                ClickWidget(Button);
                ClickWidget(Button);
            }
        ClickCaption(AModal, "Close");
    });
    PressTile("Latte");
    EXPECT_EQ(Bar(), "PRICE QUERY");
    EXPECT_EQ(BarValue(), Money(Amount(4.00), "GBP"));
    EXPECT_EQ(ShownRows(),
              (std::vector<TShownRow>{{"1", "Latte", Money(Amount(3.00), "GBP")},
                                      {"", "  + Syrup", Money(Amount(0.50), "GBP")},
                                      {"", "  + Syrup", Money(Amount(0.50), "GBP")},
                                      {"", "Price Query Total", Money(Amount(4.00), "GBP")}}));
    // The query ran before any product press, and it opens no bill.
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(CountBills(), 0);
}

// --- PLU lookup ---

TEST_F(TSaleEntryTest, PluLookupRingsUpTheExactCodeOrSaysItIsMissing)
{
    // An inactive product with a valid code, used to show that lookup ignores inactive products.
    AddProduct("OLD", "Old Cola", 1.00, [](TPosProduct &AProduct) { AProduct.IsActive = false; });

    // The typed code has spaces around it and is in lower case, yet it rings up the COLA product.
    QueueInputBox("PLU Lookup", "Enter the exact PLU code:", " cola ");
    Function("PLU_LOOKUP");
    ASSERT_EQ(StoredLines().size(), 1u);
    EXPECT_EQ(StoredLines()[0].ProductName, "Cola");
    EXPECT_EQ(Bar(), "COLA");

    const struct {
        const char *Typed;
        const char *Title;
        const char *Value;
        const char *Box; // nullptr: no box
    } Cases[] = {
        {"X", "PLU NOT FOUND", "X", "No active product has PLU code \"X\"."},
        {"OLD", "PLU NOT FOUND", "OLD", "No active product has PLU code \"OLD\"."},
        {"   ", "ENTER A PLU CODE", "", nullptr},
        {nullptr, "BEFORE", "", nullptr},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Typed ? Case.Typed : "cancelled");
        FForm->ShowMessageBar("BEFORE", "");
        QString Box;
        QueueInputBox("PLU Lookup", "Enter the exact PLU code:", Case.Typed,
                      Case.Box ? &Box : nullptr);
        Function("PLU_LOOKUP");
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), Case.Value);
        if (Case.Box) {
            EXPECT_EQ(Box.toStdString(), Case.Box);
        }
    }
    // No case rang anything up, so the bill still holds only the first Cola line.
    EXPECT_EQ(StoredLines().size(), 1u);
}

// --- discounts ---

TEST_F(TSaleEntryTest, DiscountKeyReadsItsPercentAndCaption)
{
    const struct {
        const char *Code;
        const char *Caption;
        const char *Title;
        const char *Value;
        double Discount;
    } Cases[] = {
        {"discount:12,5", "", "ITEM DISCOUNT", "12.5% Discount", 0.3125},
        {"DISCOUNT: 12.5 ", "  ", "ITEM DISCOUNT", "12.5% Discount", 0.3125},
        {"DISCOUNT:150", "", "ITEM DISCOUNT", "100% Discount", 2.50},
        {"DISCOUNT:10", " Staff ", "ITEM DISCOUNT", "Staff", 0.25},
        {"DISCOUNT:", "", "INVALID DISCOUNT", "", 0.0},
        {"DISCOUNT:ten", "", "INVALID DISCOUNT", "", 0.0},
        {"DISCOUNT:0", "", "INVALID DISCOUNT", "", 0.0},
        {"DISCOUNT:-5", "", "INVALID DISCOUNT", "", 0.0},
        {"DISCOUNT:nan", "", "INVALID DISCOUNT", "", 0.0},
        {"DISCOUNT:1,2,3", "", "INVALID DISCOUNT", "", 0.0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        // Each case starts a new bill with one fresh Cola line, so no earlier discount carries
        // over.
        Function("NEW_BILL");
        PressTile("Cola");
        Function(Case.Code, Case.Caption);
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), Case.Value);
        ASSERT_EQ(StoredLines().size(), 1u);
        EXPECT_EQ(StoredLines()[0].DiscountAmount, Amount(Case.Discount));
    }
}

TEST_F(TSaleEntryTest, SubtotalMakesTheNextDiscountABillDiscount)
{
    PressTile("Cola");
    PressTile("Tea");
    // The subtotal shows 2.50 + 1.80 = 4.30 and arms the next discount as a bill discount.
    Function("SUBTOTAL");
    EXPECT_EQ(Bar(), "SUBTOTAL");
    EXPECT_EQ(BarValue(), Money(Amount(4.30), "GBP"));
    EXPECT_TRUE(Sale().Modes().SubtotalDiscount);

    // The bill discount goes on the bill summary, clears the mode and leaves every line's discount
    // at zero.
    Function("DISCOUNT:10", "10%");
    EXPECT_EQ(Bar(), "BILL DISCOUNT");
    EXPECT_EQ(BarValue(), "10%");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    EXPECT_GT(Sale().Bill().Summary.DiscountAmount, Currency());
    for (const TPosBillLine &Line : StoredLines())
        EXPECT_EQ(Line.DiscountAmount, Currency());
    const std::string Number = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    // The journal entry names the bill by its display number, not by its id.
    EXPECT_NE(Journal().find("BILL DISCOUNT | Bill " + Number + " | 10%"), std::string::npos);

    // A product press in between makes the next discount a line discount again.
    Function("SUBTOTAL");
    // A product press clears the subtotal mode, so the next discount goes on a line. Index 1 is
    // read as the Tea line, the selected line the discount lands on.
    PressTile("Tea");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    Function("DISCOUNT:20", "20%");
    EXPECT_EQ(Bar(), "ITEM DISCOUNT");
    const int32_t TeaLine = StoredLines()[1].Id;
    EXPECT_GT(StoredLines()[1].DiscountAmount, Currency());
    EXPECT_NE(Journal().find("ITEM DISCOUNT | Bill " + Number + " | Line " +
                             std::to_string(TeaLine) + " | 20%"),
              std::string::npos);
}

TEST_F(TSaleEntryTest, DiscountNeedsABillWithLinesAndAnItem)
{
    // With no bill, and then with a new bill that has no lines, the discount asks for a bill
    // first.
    Function("DISCOUNT:10");
    EXPECT_EQ(Bar(), "OPEN A BILL FIRST");
    Function("NEW_BILL");
    Function("DISCOUNT:10");
    EXPECT_EQ(Bar(), "OPEN A BILL FIRST");

    PressTile("Cola");
    // Clearing the selection leaves a line on the bill but none for the discount to go on.
    Sale().CurrentBill().ClearSelection();
    Function("DISCOUNT:10");
    EXPECT_EQ(Bar(), "SELECT ITEM FIRST");

    // A product that allows no discount refuses it.
    const int32_t Water = AddProduct("WATER", "Water", 1.00,
                                     [](TPosProduct &AProduct) { AProduct.AllowDiscount = false; });
    // Water allows no discount, through the fixture's AddProduct change.
    FTiles.push_back(ProductTile(Water, 1, 3));
    SaveTiles();
    PressTile("Water");
    Function("DISCOUNT:10");
    EXPECT_EQ(Bar(), "ITEM DOES NOT ALLOW DISCOUNT");
}

// --- kitchen messages ---

TEST_F(TSaleEntryTest, KitchenMessageGoesOnTheBillAndTheJournal)
{
    FDriver.Queue([](QWidget *AModal) {
        // The message is typed straight into the dialog's edit box and then confirmed with its
        // ENTER key.
        AModal->findChild<QLineEdit *>("FEdit")->setText("No onions");
        ClickCaption(AModal, "ENTER");
    });
    Function("KITCHEN_MESSAGE");
    // The message key opens a bill when none is open, and the message is stored against it.
    ASSERT_NE(Sale().Bill().Id, 0);
    EXPECT_EQ(Bar(), "KITCHEN MESSAGE ADDED");
    const TBillKitchenMessageArray Messages =
        FStore->Sales().LoadBillKitchenMessages(Sale().Bill().Id);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].MessageText, "No onions");
    const std::string Number = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    EXPECT_NE(Journal().find("KITCHEN MESSAGE | Bill " + Number + " | No onions"),
              std::string::npos);

    // Cancelled: nothing is added.
    FDriver.Queue([](QWidget *AModal) { DismissDialog(AModal); });
    Function("NOTES");
    EXPECT_EQ(FStore->Sales().LoadBillKitchenMessages(Sale().Bill().Id).size(), 1u);
}

} // namespace
