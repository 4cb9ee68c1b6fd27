// The touch dialogs driven as a clerk would: the list pickers, the money keypad, the add-on
// picker and the on-screen keyboard. Set ZELKO_SCREENSHOT_DIR to keep pictures of them.
#include "uCoreStore.h"
#include "uModalDriver.h"
#include "uModifierStore.h"
#include "uPosDialogs.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Screenshots are off unless the environment variable read below names a folder, so ordinary runs
// write nothing; a null widget is skipped as well. Each picture lands in that folder as AName plus
// ".png", and a later call with the same name overwrites it.
void SaveScreenshot(QWidget *AWidget, const char *AName)
{
    const QByteArray Folder = qgetenv("ZELKO_SCREENSHOT_DIR");
    if (Folder.isEmpty() || !AWidget)
        return;
    // Pending layout and paint events are run first, so the grab shows the dialog as it now stands
    // rather than before its last change.
    QApplication::processEvents();
    AWidget->grab().save(QString::fromUtf8(Folder) + "/" + AName + ".png");
}

// The picker list is found by its object name "lstItems", and the result is null for a dialog that
// has none, such as a keypad.
QListWidget *ListOf(QWidget *AModal)
{
    return AModal->findChild<QListWidget *>("lstItems");
}

// Rows come back in list order, one string per item; a dialog with no list gives an empty vector
// rather than failing.
std::vector<std::string> RowsOf(QWidget *AModal)
{
    std::vector<std::string> Rows;
    if (QListWidget *List = ListOf(AModal))
        for (int Row = 0; Row < List->count(); ++Row)
            Rows.push_back(List->item(Row)->text().toStdString());
    return Rows;
}

// What a selection dialog showed, read before it is answered.
struct TShownSelection {
    // The window title, which can differ from the heading label inside the dialog.
    std::string Title;
    // Stays empty when the dialog has no "lblHeading" label.
    std::string Heading;
    std::vector<std::string> Rows;
    // Caption of the "btnChoose" button; empty when the dialog has no such button.
    std::string ChooseCaption;
};

// Must be called while the dialog is still open, from a queued answer, because the widgets are
// gone once it returns.
TShownSelection ReadSelection(QWidget *AModal)
{
    TShownSelection Shown;
    Shown.Title = AModal->windowTitle().toStdString();
    if (auto *Heading = AModal->findChild<QLabel *>("lblHeading"))
        Shown.Heading = Heading->text().toStdString();
    Shown.Rows = RowsOf(AModal);
    if (auto *Choose = AModal->findChild<QPushButton *>("btnChoose"))
        Shown.ChooseCaption = Choose->text().toStdString();
    return Shown;
}

// Clicks "btnChoose", so it takes whichever row is current: the first row only when nothing has
// moved the selection, since the pickers preselect row 0.
void ChooseFirstRow(QWidget *AModal)
{
    ClickWidget(AModal->findChild<QPushButton *>("btnChoose"));
}

// Each test gets a fresh modal driver. Every queued answer is handed the next dialog that opens,
// and it must answer that dialog, or the blocking call never returns.
class TDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The driver is built only once EnsureApplication has run, so it starts with an
        // application in place.
        FDriver.emplace();
    }
    // The driver ends with the test, before the next SetUp builds another one.
    void TearDown() override { FDriver.reset(); }

    TModalDriver &Driver() { return *FDriver; }

    std::optional<TModalDriver> FDriver;
};

// ---------------------------------------------------------------------------------------------
// Selection dialog

struct TChoiceCase {
    // Given to SCOPED_TRACE, so a failure names the case it came from.
    const char *Name;
    std::vector<std::string> Items;
    // Parallel to Items: Values[i] is what choosing row i reports.
    std::vector<int32_t> Values;
    // What the clerk does once the dialog is up; it runs inside the dialog's own event loop.
    std::function<void(QWidget *)> Answer;
    bool ExpectedResult;
    // Also checked on refusal: the dialog writes 0 then, whatever the output held before.
    int32_t ExpectedValue;
};

TEST_F(TDialogTest, SelectionDialogReturnsOnlyAChosenNonZeroRow)
{
    // Relies on row 0 already being current when the dialog opens, so A reports 11.
    const auto Choose = [](QWidget *AModal) { ChooseFirstRow(AModal); };
    const auto ChooseSecond = [](QWidget *AModal) {
        ListOf(AModal)->setCurrentRow(1);
        ChooseFirstRow(AModal);
    };
    // With no row selected the choose button has nothing to report, so the dialog returns false
    // even though it was pressed.
    const auto Deselect = [](QWidget *AModal) {
        ListOf(AModal)->clearSelection();
        ChooseFirstRow(AModal);
    };
    const auto Cancel = [](QWidget *AModal) { ClickCaption(AModal, "Cancel"); };
    // Return is sent to the list itself. The dialog must still be the active modal afterwards,
    // which proves the key did not choose; Cancel then ends it.
    const auto Return = [](QWidget *AModal) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(ListOf(AModal), &Press);
        EXPECT_EQ(QApplication::activeModalWidget(), AModal) << "Return must not choose";
        ClickCaption(AModal, "Cancel");
    };
    // The last case shows that a chosen row whose value is 0 still counts as no choice: the result
    // is false and Value is 0.
    const TChoiceCase Cases[] = {
        {"first row is preselected", {"A", "B"}, {11, 12}, Choose, true, 11},
        {"another row", {"A", "B"}, {11, 12}, ChooseSecond, true, 12},
        {"cancel", {"A", "B"}, {11, 12}, Cancel, false, 0},
        {"Return key does nothing", {"A", "B"}, {11, 12}, Return, false, 0},
        {"empty list", {}, {}, Choose, false, 0},
        {"no row selected", {"A"}, {11}, Deselect, false, 0},
        {"row whose value is 0", {"A"}, {0}, Choose, false, 0},
    };
    // One answer is queued per case before the dialog runs, so each dialog finds its own answer
    // waiting.
    for (const TChoiceCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Driver().Queue(Case.Answer);
        // Starting at -1 shows that the dialog wrote Value on every path: 11 or 12 on a choice, 0
        // on every refusal.
        int32_t Value = -1;
        EXPECT_EQ(RunSelectionDialog("Pick", Case.Items, Case.Values, "Use", Value),
                  Case.ExpectedResult);
        EXPECT_EQ(Value, Case.ExpectedValue);
    }
}

TEST_F(TDialogTest, OpenBillRowsShowOrderTableCustomerLocationClerkAndBalance)
{
    // The external order number outranks the display number: this row reads "Online 123", with the
    // padding spaces trimmed, and DisplayBillNo 3 does not appear.
    TPosBillSummary Online;
    Online.Id = 40;
    Online.DisplayBillNo = 3;
    Online.ExternalOrderNumber = "  123  ";
    Online.CustomerName = "Ann";
    Online.UserName = "Sam";
    Online.BalanceDue = Amount(12.5);
    // With no customer the customer field is left blank between its separators, and a balance
    // never set shows as £0.00.
    TPosBillSummary Table;
    Table.Id = 41;
    Table.DisplayBillNo = 7;
    Table.TableName = "T4";
    Table.LocationName = "Patio";
    Table.UserName = "Jo";
    // With no display number the row falls back to BillNo 88, and a negative balance is shown as
    // £-1.50.
    TPosBillSummary Undisplayed;
    Undisplayed.Id = 42;
    Undisplayed.BillNo = 88;
    Undisplayed.UserName = "Jo";
    Undisplayed.BalanceDue = Amount(-1.5);

    TShownSelection Shown;
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = ReadSelection(AModal);
        SaveScreenshot(AModal, "selection-dialog");
        // Row 1 is the table bill, so the reported value is its Id 41, not its bill number 7.
        ListOf(AModal)->setCurrentRow(1);
        ChooseFirstRow(AModal);
    });
    int32_t BillId = 0;
    EXPECT_TRUE(SelectOpenBill({Online, Table, Undisplayed}, "GBP", BillId));
    EXPECT_EQ(BillId, 41);
    EXPECT_EQ(Shown.Title, "Open Bills");
    EXPECT_EQ(Shown.Heading, "Open Bills");
    EXPECT_EQ(Shown.ChooseCaption, "Reopen Bill");
    // Six fields joined by "  |  "; a missing table or location is spelt out as "No table" or "No
    // location", and the GBP code formats money with a £ sign.
    const std::vector<std::string> Expected = {
        "Online 123  |  No table  |  Ann  |  No location  |  Sam  |  £12.50",
        "Bill 7  |  Table T4  |    |  Patio  |  Jo  |  £0.00",
        "Bill 88  |  No table  |    |  No location  |  Jo  |  £-1.50",
    };
    EXPECT_EQ(Shown.Rows, Expected);
}

TEST_F(TDialogTest, TablePlanRowsShowFreeAndOccupiedTables)
{
    // With no active bill the row ends at "Available", after name, area and seat count.
    TPosTableSummary Free;
    Free.Id = 1;
    Free.TableName = "T1";
    Free.AreaName = "Main";
    Free.Seats = 4;
    // Copied from Free, so only the fields overridden below differ.
    TPosTableSummary Full = Free;
    Full.Id = 2;
    Full.TableName = "T2";
    Full.AreaName = "Garden";
    Full.Seats = 2;
    Full.ActiveBillId = 900;
    Full.ActiveBillNo = 12;
    Full.Balance = Amount(8.25);
    Full.LocationName = "Terrace";
    Full.CustomerName = "Bob";
    // With location and customer cleared, those two fields are dropped from the row altogether
    // instead of being left blank as the open-bill rows do.
    TPosTableSummary Plain = Full;
    Plain.Id = 3;
    Plain.TableName = "T3";
    Plain.LocationName.clear();
    Plain.CustomerName.clear();

    TShownSelection Shown;
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = ReadSelection(AModal);
        ChooseFirstRow(AModal);
    });
    int32_t TableId = 0;
    // The answer takes the preselected first row, so TableId is T1's Id 1.
    EXPECT_TRUE(SelectTablePlan({Free, Full, Plain}, "GBP", TableId));
    EXPECT_EQ(TableId, 1);
    EXPECT_EQ(Shown.Title, "Table Plan");
    EXPECT_EQ(Shown.ChooseCaption, "Open Selected Table");
    const std::vector<std::string> Expected = {
        "T1  |  Main  |  4 seats  |  Available",
        "T2  |  Garden  |  2 seats  |  Bill 12  |  £8.25  |  Terrace  |  Bob",
        "T3  |  Garden  |  2 seats  |  Bill 12  |  £8.25",
    };
    EXPECT_EQ(Shown.Rows, Expected);
}

// The row is "number - name" followed by the clock-in text exactly as stored, and the value
// reported is the shift Id 55, not the user number 3.
TEST_F(TDialogTest, ClockedInUsersAreListedWithTheirClockInTime)
{
    TAttendanceShift Shift;
    Shift.Id = 55;
    Shift.UserNumber = 3;
    Shift.UserName = "Ann";
    Shift.ClockInAt = "2024-03-01 09:00:00";
    TShownSelection Shown;
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = ReadSelection(AModal);
        ChooseFirstRow(AModal);
    });
    int32_t EntryId = 0;
    EXPECT_TRUE(SelectClockedInUser({Shift}, EntryId));
    EXPECT_EQ(EntryId, 55);
    EXPECT_EQ(Shown.Title, "Clocked In Users");
    EXPECT_EQ(Shown.ChooseCaption, "Force Clock Off");
    EXPECT_EQ(Shown.Rows, std::vector<std::string>{"3 - Ann  |  clocked in 2024-03-01 09:00:00"});
}

// By default an item keeps no stock count (stock 0, not deducted), and the Oat, Skimmed and Whole
// rows show such items are listed even at zero stock.
TPosModifier OptionItem(int32_t AId, const char *AName, double ADelta, double AStock = 0.0,
                        bool ADeductStock = false)
{
    TPosModifier Item;
    Item.Id = AId;
    Item.Name = AName;
    Item.PriceDelta = Amount(ADelta);
    Item.CurrentStock = AStock;
    Item.DeductStockWhenSold = ADeductStock;
    return Item;
}

TEST_F(TDialogTest, OptionItemsShowPriceDeltasAndLeaveOutItemsOutOfStock)
{
    // It deducts stock but also allows negative stock, so a count of -3 still keeps it in the
    // list.
    TPosModifier Counted = OptionItem(5, "Counted", 0, 5, true);
    Counted.AllowNegativeStock = true;
    Counted.CurrentStock = -3;
    // Of the two counted items just under one unit, Soy at 0.9999998 is left out while Almond at
    // 0.99999995 is kept, so the stock check rounds somewhere between those two values.
    const TPosModifierArray Items = {
        OptionItem(1, "Oat", 0.5),
        OptionItem(2, "Skimmed", -0.5),
        OptionItem(3, "Whole", 0),
        OptionItem(4, "Soy", 0, 0.9999998, true),
        OptionItem(6, "Almond", 0, 0.99999995, true),
        Counted,
    };
    TShownSelection Shown;
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = ReadSelection(AModal);
        // Row 3 of what is shown is Almond, because Soy was left out, so ItemId is 6: rows count
        // only shown items, not positions in Items.
        ListOf(AModal)->setCurrentRow(3);
        ChooseFirstRow(AModal);
    });
    int32_t ItemId = 0;
    EXPECT_TRUE(SelectOptionItem("Latte", "Milk", Items, "GBP", ItemId));
    EXPECT_EQ(ItemId, 6);
    EXPECT_EQ(Shown.Title, "Latte - Milk");
    EXPECT_EQ(Shown.ChooseCaption, "Choose Option");
    // A zero delta shows the name alone, and a negative one is written as -£0.50 rather than
    // +£-0.50.
    const std::vector<std::string> Expected = {"Oat  +£0.50", "Skimmed  -£0.50", "Whole", "Almond",
                                               "Counted"};
    EXPECT_EQ(Shown.Rows, Expected);
}

TEST_F(TDialogTest, OptionMenuWithNothingInStockShowsNoDialog)
{
    // No answer is queued here, so the pass depends on neither call opening a dialog; ItemId still
    // changes from -1 to 0.
    int32_t ItemId = -1;
    EXPECT_FALSE(
        SelectOptionItem("Latte", "Milk", {OptionItem(4, "Soy", 0, 0, true)}, "GBP", ItemId));
    EXPECT_FALSE(SelectOptionItem("Latte", "Milk", {}, "GBP", ItemId));
    EXPECT_EQ(ItemId, 0);
}

// ---------------------------------------------------------------------------------------------
// Store-backed pickers

class TStoreDialogTest : public TStoreTest {
protected:
    // The store comes up first and the driver last; TearDown undoes them in the reverse order.
    void SetUp() override
    {
        TStoreTest::SetUp();
        EnsureApplication();
        FDriver.emplace();
    }
    void TearDown() override
    {
        FDriver.reset();
        TStoreTest::TearDown();
    }
    TModalDriver &Driver() { return *FDriver; }

    std::optional<TModalDriver> FDriver;
};

TEST_F(TStoreDialogTest, RefundReasonAndLocationPickersReportAnEmptyList)
{
    // Every stored row is retired, so the active loads below come back empty.
    TRefundReasonArray Reasons = Store().Core().LoadRefundReasons();
    for (TRefundReason &Reason : Reasons)
        Reason.IsActive = false;
    Store().Core().SaveRefundReasons(Reasons);
    TOrderLocationArray Locations = Store().Core().LoadOrderLocations();
    for (TOrderLocation &Location : Locations)
        Location.IsActive = false;
    Store().Core().SaveOrderLocations(Locations);

    QString ReasonMessage;
    // The next dialog is expected to be a message box, and its text is caught into ReasonMessage
    // instead of a picker opening.
    Driver().QueueMessageBox(&ReasonMessage);
    // "stale" shows that the empty path clears the output as well as returning false.
    std::string ReasonText = "stale";
    EXPECT_FALSE(SelectRefundReason(Store().Core().LoadActiveRefundReasons(), ReasonText));
    EXPECT_EQ(ReasonText, "");
    EXPECT_EQ(ReasonMessage, "No active refund reasons have been set up.");

    QString LocationMessage;
    Driver().QueueMessageBox(&LocationMessage);
    // Both outputs are reset on the empty path: the id to 0 and the name to "".
    int32_t LocationId = -1;
    std::string LocationName = "stale";
    EXPECT_FALSE(
        SelectOrderLocation(Store().Core().LoadActiveOrderLocations(), LocationId, LocationName));
    EXPECT_EQ(LocationId, 0);
    EXPECT_EQ(LocationName, "");
    EXPECT_EQ(LocationMessage, "No active order locations have been set up.");
}

TEST_F(TStoreDialogTest, RefundReasonAndLocationPickersListActiveRowsOnly)
{
    // Whatever a fresh store holds is retired first.
    TRefundReasonArray Reasons = Store().Core().LoadRefundReasons();
    for (TRefundReason &Reason : Reasons)
        Reason.IsActive = false;
    // New rows go in with Id 0; the later check that LocationId is not 0 shows the store gives
    // them their own ids.
    Reasons.push_back({0, "Broken glass", true});
    Reasons.push_back({0, "Retired reason", false});
    Reasons.push_back({0, "Not wanted", true});
    Store().Core().SaveRefundReasons(Reasons);
    TOrderLocationArray Locations = Store().Core().LoadOrderLocations();
    for (TOrderLocation &Location : Locations)
        Location.IsActive = false;
    Locations.push_back({0, "Bar", true});
    Locations.push_back({0, "Closed", false});
    Locations.push_back({0, "Terrace", true});
    Store().Core().SaveOrderLocations(Locations);

    TShownSelection Shown;
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = ReadSelection(AModal);
        // The last shown row is index 1, "Not wanted", since the retired reason is not listed.
        ListOf(AModal)->setCurrentRow(static_cast<int>(Shown.Rows.size()) - 1);
        ChooseFirstRow(AModal);
    });
    std::string ReasonText;
    EXPECT_TRUE(SelectRefundReason(Store().Core().LoadActiveRefundReasons(), ReasonText));
    EXPECT_EQ(ReasonText, "Not wanted");
    EXPECT_EQ(Shown.Title, "Refund Reason");
    EXPECT_EQ(Shown.ChooseCaption, "Use Reason");
    EXPECT_EQ(Shown.Rows, (std::vector<std::string>{"Broken glass", "Not wanted"}));

    // A second answer for the location picker; Shown is overwritten with what that dialog showed.
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = ReadSelection(AModal);
        ListOf(AModal)->setCurrentRow(static_cast<int>(Shown.Rows.size()) - 1);
        ChooseFirstRow(AModal);
    });
    int32_t LocationId = 0;
    std::string LocationName;
    EXPECT_TRUE(
        SelectOrderLocation(Store().Core().LoadActiveOrderLocations(), LocationId, LocationName));
    EXPECT_EQ(LocationName, "Terrace");
    EXPECT_NE(LocationId, 0);
    EXPECT_EQ(Shown.Title, "Order Location");
    EXPECT_EQ(Shown.ChooseCaption, "Use Location");
    EXPECT_EQ(Shown.Rows, (std::vector<std::string>{"Bar", "Terrace"}));
}

// ---------------------------------------------------------------------------------------------
// Money keypad

QString EntryOf(QWidget *AModal)
{
    // The entry label is looked up by the name "FEntry".
    auto *Entry = AModal->findChild<QLabel *>("FEntry");
    // A missing label yields a marker text, so the comparison fails by value instead of
    // dereferencing null.
    return Entry ? Entry->text() : QString("<no entry>");
}

// Captions are clicked in order through ClickCaption, just as a clerk taps them one after another.
void PressKeys(QWidget *AModal, const std::vector<const char *> &AKeys)
{
    for (const char *Key : AKeys)
        ClickCaption(AModal, Key);
}

struct TKeypadCase {
    const char *Name;
    std::vector<const char *> Keys;
    const char *Display;
    double Accepted; // 0: the amount is not accepted; the keypad is cancelled instead
};

TEST_F(TDialogTest, KeypadBuildsTheEntryKeyByKey)
{
    // Worked through the cases: "." on an empty entry becomes "£0."; nine digits then "00" give
    // eleven digits, after which "1" is dropped; and an empty entry shows no currency sign at all.
    const TKeypadCase Cases[] = {
        {"point on an empty entry", {"."}, "£0.", 0},
        {"a third decimal is ignored", {"5", ".", "2", "5", "9"}, "£5.25", 5.25},
        {"00 with one place left adds one 0", {"5", ".", "2", "00"}, "£5.20", 5.20},
        {"a second point is ignored", {"1", ".", ".", "5"}, "£1.5", 1.5},
        {"leading zeros stay", {"0", "5"}, "£05", 5},
        {"00 passes the limit once",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "1"},
         "£12345678900",
         12345678900.0},
        {"back removes the last character", {"1", "2", "Back"}, "£1", 1},
        {"back on an empty entry", {"Back"}, "", 0},
        {"clear", {"4", "Clear"}, "", 0},
    };
    // Display is read before Enter or Cancel, so it shows the entry as typed and not the result.
    for (const TKeypadCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QString Display;
        Driver().Queue([&](QWidget *AModal) {
            PressKeys(AModal, Case.Keys);
            Display = EntryOf(AModal);
            ClickCaption(AModal, Case.Accepted > 0 ? "Enter" : "Cancel");
        });
        // Starting at -1 shows that a cancel writes 0 and does not just leave the output alone.
        Currency Tender = Amount(-1);
        // The balance 99 never appears, because typing replaces it; it shows up only when Enter is
        // pressed on an empty entry.
        EXPECT_EQ(InputCashTender(Amount(99), "GBP", Tender), Case.Accepted > 0);
        EXPECT_EQ(Display.toStdString(), Case.Display);
        EXPECT_EQ(Tender, Amount(Case.Accepted));
    }
}

TEST_F(TDialogTest, EnterOnAnEmptyEntryOffersTheBalanceThenTendersIt)
{
    // The first Enter on an empty entry fills in the balance at two places and leaves the keypad
    // open; the second Enter tenders that amount.
    const struct {
        double Balance;
        const char *Display;
        double Tender;
    } Cases[] = {{12.5, "£12.50", 12.5}, {0.125, "£0.13", 0.13}, {3.1249, "£3.12", 3.12}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Display);
        QString Display;
        bool StayedOpen = false;
        Driver().Queue([&](QWidget *AModal) {
            SaveScreenshot(AModal, "money-keypad-empty");
            ClickCaption(AModal, "Enter");
            Display = EntryOf(AModal);
            StayedOpen = QApplication::activeModalWidget() == AModal;
            SaveScreenshot(AModal, "money-keypad");
            ClickCaption(AModal, "Enter");
        });
        Currency Tender;
        EXPECT_TRUE(InputCashTender(Amount(Case.Balance), "GBP", Tender));
        EXPECT_TRUE(StayedOpen);
        EXPECT_EQ(Display.toStdString(), Case.Display);
        EXPECT_EQ(Tender, Amount(Case.Tender));
    }
}

// An open price has no balance to offer, so the first Enter shows £0.00. The second Enter refuses
// zero with a message box, keeps £0.00, and Cancel then ends the keypad.
TEST_F(TDialogTest, PriceEntryRefusesZeroAndKeepsTheEntry)
{
    QString Title;
    QString Display;
    QString Refusal;
    QString DisplayAfterRefusal;
    Driver().Queue([&](QWidget *AModal) {
        Title = AModal->findChild<QLabel *>("FTitle")->text();
        ClickCaption(AModal, "Enter");
        Display = EntryOf(AModal);
        SaveScreenshot(AModal, "price-keypad");
        // The message box answer is queued from inside the keypad's answer, before the Enter that
        // opens it, so the driver is ready for it.
        Driver().QueueMessageBox(&Refusal);
        ClickCaption(AModal, "Enter");
        DisplayAfterRefusal = EntryOf(AModal);
        ClickCaption(AModal, "Cancel");
    });
    Currency Price = Amount(7);
    EXPECT_FALSE(InputOpenPrice("Latte", "GBP", Price));
    // A cancelled price entry clears Price to an empty Currency rather than keeping the 7 it came
    // in with.
    EXPECT_EQ(Price, Currency());
    EXPECT_EQ(Title, "Enter Latte Price");
    EXPECT_EQ(Display, "£0.00");
    EXPECT_EQ(Refusal, "Enter a valid cash amount.");
    EXPECT_EQ(DisplayAfterRefusal, "£0.00");
}

TEST_F(TDialogTest, EscapeCancelsBothKeypads)
{
    // A digit is typed first, so the Escape cancels a keypad that already holds an entry; the key
    // event must be accepted by the dialog.
    const auto Escape = [](QWidget *AModal) {
        PressKeys(AModal, {"5"});
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(AModal, &Press);
        EXPECT_TRUE(Press.isAccepted());
    };
    Driver().Queue(Escape);
    Currency Tender = Amount(1);
    EXPECT_FALSE(InputCashTender(Amount(5), "GBP", Tender));
    EXPECT_EQ(Tender, Currency());

    Driver().Queue(Escape);
    Currency Price = Amount(1);
    EXPECT_FALSE(InputOpenPrice("Tea", "GBP", Price));
    EXPECT_EQ(Price, Currency());
}

// The form is built and shown directly, without exec, so its geometry can be measured with no
// driver involved.
TEST_F(TDialogTest, KeypadKeysSitWhereTheLayoutPutsThem)
{
    TCashTenderForm Form(nullptr, Amount(1), "Enter Cash", "GBP");
    Form.show();
    QApplication::processEvents();
    QWidget *Content = Form.findChild<QWidget *>("FContent");
    ASSERT_NE(Content, nullptr);
    EXPECT_EQ(Content->size(), QSize(272, 486));
    const struct {
        const char *Caption;
        // Digit keys are 76 wide with a 6-pixel gap (16, 98, 180), and rows step by 58 (114 to 288
        // over three rows). The wide keys are 117 wide, so 139 + 117 = 256 leaves a 16 margin in
        // the 272 width.
        QRect Bounds;
    } Keys[] = {
        {"1", {16, 114, 76, 54}},       {"3", {180, 114, 76, 54}},
        {"0", {16, 288, 76, 54}},       {".", {180, 288, 76, 54}},
        {"Clear", {16, 346, 117, 54}},  {"Back", {139, 346, 117, 54}},
        {"Cancel", {16, 408, 117, 54}}, {"Enter", {139, 408, 117, 54}},
    };
    for (const auto &Key : Keys) {
        SCOPED_TRACE(Key.Caption);
        QLabel *Found = nullptr;
        // Keys are labels and are matched on their text; if two labels share a caption, the last
        // one found is measured.
        for (QLabel *Label : Content->findChildren<QLabel *>())
            if (Label->text() == Key.Caption)
                Found = Label;
        ASSERT_NE(Found, nullptr);
        EXPECT_EQ(Found->geometry(), Key.Bounds);
    }
}

// ---------------------------------------------------------------------------------------------
// Add-on picker

class TPickerTest : public TStoreDialogTest {
protected:
    // Builds one Latte line on a new bill plus two add-ons: Oat costs 0.50 and deducts from a
    // stock of 10, while Syrup is free and keeps no count.
    void SetUp() override
    {
        TStoreDialogTest::SetUp();
        Store().Sql().ExecSQL(TDbKind::dbCatalog,
                              "INSERT INTO products (plu_code, name, price, tax_rate) "
                              "VALUES ('P1', 'Latte', 2.5, 0);",
                              {});
        // Read straight after the insert, so last_insert_rowid still refers to the product row.
        const int32_t ProductId = LastId(TDbKind::dbCatalog);
        const int32_t BillId = Store().Sales().CreateBill(7, "Ann", false);
        FLineId =
            Store().Sales().AddProductVariantToBill(BillId, ProductId, "", Amount(2.5), 1.0, 1.0);
        FBillId = BillId;
        FOat = AddModifier("Oat", 0.5, 10, true);
        FSyrup = AddModifier("Syrup", 0, 0, false);
        FModifiers.clear();
        // The add-ons are read back from the store so FModifiers matches the stored rows field for
        // field, ids included.
        for (const int32_t Id : {FOat, FSyrup}) {
            TPosModifier Modifier;
            // An add-on that cannot be found stops SetUp here, before any test runs against a
            // half-built fixture.
            ASSERT_TRUE(Store().Modifiers().FindModifier(Id, Modifier));
            FModifiers.push_back(Modifier);
        }
    }
    int32_t LastId(TDbKind AKind)
    {
        // last_insert_rowid is per database, so the kind passed must be the one just written; 0 is
        // returned when the query yields nothing.
        return Store().Sql().QueryInteger(AKind, "SELECT last_insert_rowid();", {}, 0);
    }
    int32_t AddModifier(const char *AName, double ADelta, double AStock, bool ADeductStock)
    {
        // The code is "M_" plus the name; negative stock is off and the row is active, and the
        // five values bind to :p1 to :p5 in order.
        Store().Sql().ExecSQL(
            TDbKind::dbModifiers,
            "INSERT INTO modifiers (modifier_code, name, price_delta, current_stock, "
            "deduct_stock_when_sold, allow_negative_stock, is_active) "
            "VALUES (:p1, :p2, :p3, :p4, :p5, 0, 1);",
            {std::string("M_") + AName, AName, ADelta, AStock, ADeductStock});
        return LastId(TDbKind::dbModifiers);
    }
    // One name per unit added.
    std::vector<std::string> LineModifierNames()
    {
        std::vector<std::string> Names;
        for (const TPosBillLine &Line : Store().Sales().LoadBillLines(FBillId))
            for (const TPosBillLineModifier &Modifier : Line.Modifiers)
                for (double Unit = 0; Unit < Modifier.Qty; Unit += 1.0)
                    Names.push_back(Modifier.ModifierName);
        return Names;
    }
    // Captions look like "<id>   Oat  +£0.50", so the match wants three spaces before the name and
    // two after it. A missing button records a failure and returns null.
    static QPushButton *ModifierButton(QWidget *AModal, const char *AName)
    {
        for (QPushButton *Button : AModal->findChildren<QPushButton *>("btnModifier"))
            if (Button->text().contains(QString("   ") + AName + "  "))
                return Button;
        ADD_FAILURE() << "No button for " << AName;
        return nullptr;
    }
    static QString StatusOf(QWidget *AModal)
    {
        // Reads the picker's status line "FStatus", which reports the last tap.
        return AModal->findChild<QLabel *>("FStatus")->text();
    }

    int32_t FBillId = 0;
    int32_t FLineId = 0;
    int32_t FOat = 0;
    int32_t FSyrup = 0;
    TPosModifierArray FModifiers;
};

TEST_F(TPickerTest, NothingToPickShowsNoPicker)
{
    EXPECT_FALSE(ShowModifierMenu(StoreModifierPickerLinks(Store()), "Latte", FModifiers, 0,
                                  nullptr, false));
    EXPECT_FALSE(
        ShowModifierMenu(StoreModifierPickerLinks(Store()), "Latte", {}, FLineId, nullptr, false));
    EXPECT_FALSE(ShowModifierQueryMenu(StoreModifierPickerLinks(Store()), "Latte", {}, nullptr));
}

// Without persist, one tap on Oat adds it and closes the picker. With persist the picker stays
// open, the status names Oat, and Syrup is added before Close; across both runs the line gets Oat
// twice and Syrup once.
TEST_F(TPickerTest, OneTapAddsAndClosesUnlessThePickerPersists)
{
    for (const bool Persist : {false, true}) {
        SCOPED_TRACE(Persist ? "persist" : "close after one");
        std::vector<int32_t> Added;
        QString Heading;
        QString Status;
        bool OpenAfterFirst = false;
        Driver().Queue([&](QWidget *AModal) {
            Heading = AModal->findChild<QLabel *>("lblHeading")->text();
            ClickWidget(ModifierButton(AModal, "Oat"));
            OpenAfterFirst = QApplication::activeModalWidget() == AModal;
            // Once the picker has closed, the remaining clicks would find no dialog, so the answer
            // stops here.
            if (!OpenAfterFirst)
                return;
            Status = StatusOf(AModal);
            ClickWidget(ModifierButton(AModal, "Syrup"));
            ClickCaption(AModal, "Close");
        });
        // The callback receives the line id once per add-on written, and the call returns true
        // because something was added.
        EXPECT_TRUE(ShowModifierMenu(
            StoreModifierPickerLinks(Store()), "Latte", FModifiers, FLineId,
            [&Added](int32_t ALineId) { Added.push_back(ALineId); }, Persist));
        EXPECT_EQ(Heading, "Modifiers for Latte");
        EXPECT_EQ(OpenAfterFirst, Persist);
        if (Persist) {
            EXPECT_EQ(Status, QString("Added: %1   Oat  +£0.50").arg(FOat));
            EXPECT_EQ(Added, (std::vector<int32_t>{FLineId, FLineId}));
        } else {
            EXPECT_EQ(Added, (std::vector<int32_t>{FLineId}));
        }
    }
    EXPECT_EQ(LineModifierNames(), (std::vector<std::string>{"Oat", "Oat", "Syrup"}));
}

TEST_F(TPickerTest, ClosingWithoutATapAddsNothing)
{
    Driver().Queue([](QWidget *AModal) { ClickCaption(AModal, "Close"); });
    // Close with no tap returns false and writes nothing, even though the picker persists.
    EXPECT_FALSE(ShowModifierMenu(StoreModifierPickerLinks(Store()), "Latte", FModifiers, FLineId,
                                  nullptr, true));
    EXPECT_TRUE(LineModifierNames().empty());
}

TEST_F(TPickerTest, StockIsCheckedAgainOnTap)
{
    // Sold out after the list was read: the button is still enabled, the tap is refused.
    Store().Sql().ExecSQL(TDbKind::dbModifiers,
                          "UPDATE modifiers SET current_stock = 0 WHERE id = :p1;", {FOat});
    QString Status;
    Driver().Queue([&Status](QWidget *AModal) {
        QPushButton *Oat = ModifierButton(AModal, "Oat");
        EXPECT_TRUE(Oat->isEnabled());
        ClickWidget(Oat);
        Status = StatusOf(AModal);
        ClickCaption(AModal, "Close");
    });
    // The tap was refused, so nothing was added and the call reports false.
    EXPECT_FALSE(ShowModifierMenu(StoreModifierPickerLinks(Store()), "Latte", FModifiers, FLineId,
                                  nullptr, false));
    EXPECT_EQ(Status, "Oat is out of stock.");
    EXPECT_TRUE(LineModifierNames().empty());

    // Out of stock in the list: the button says so and cannot be tapped.
    TPosModifierArray SoldOut = FModifiers;
    // This time the list itself says 0, so the button gets the " OUT OF STOCK" suffix and is
    // disabled.
    SoldOut[0].CurrentStock = 0;
    QString Caption;
    bool Enabled = true;
    Driver().Queue([&](QWidget *AModal) {
        QPushButton *Oat = ModifierButton(AModal, "Oat");
        Caption = Oat->text();
        Enabled = Oat->isEnabled();
        SaveScreenshot(AModal, "modifier-picker");
        ClickCaption(AModal, "Close");
    });
    EXPECT_FALSE(ShowModifierMenu(StoreModifierPickerLinks(Store()), "Latte", SoldOut, FLineId,
                                  nullptr, false));
    EXPECT_EQ(Caption, QString("%1   Oat  +£0.50   OUT OF STOCK").arg(FOat));
    EXPECT_FALSE(Enabled);
}

TEST_F(TPickerTest, QueryModeReportsTapsAndWritesNothing)
{
    std::vector<std::string> Reported;
    QString Status;
    QString FirstStatus;
    bool StayedOpen = false;
    // In query mode each tap goes to the callback and the picker stays open; the status shows the
    // last tap, and the bill is never written.
    Driver().Queue([&](QWidget *AModal) {
        FirstStatus = StatusOf(AModal);
        ClickWidget(ModifierButton(AModal, "Syrup"));
        ClickWidget(ModifierButton(AModal, "Oat"));
        StayedOpen = QApplication::activeModalWidget() == AModal;
        Status = StatusOf(AModal);
        ClickCaption(AModal, "Close");
    });
    EXPECT_TRUE(
        ShowModifierQueryMenu(StoreModifierPickerLinks(Store()), "Latte", FModifiers,
                              [&Reported](const TPosModifier &A) { Reported.push_back(A.Name); }));
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(FirstStatus, "Tap modifiers to update the price. Close when finished.");
    EXPECT_EQ(Status, QString("Added: %1   Oat  +£0.50").arg(FOat));
    EXPECT_EQ(Reported, (std::vector<std::string>{"Syrup", "Oat"}));
    EXPECT_TRUE(LineModifierNames().empty());

    // Closing without a tap returns false, even in query mode.
    Driver().Queue([](QWidget *AModal) { ClickCaption(AModal, "Close"); });
    EXPECT_FALSE(
        ShowModifierQueryMenu(StoreModifierPickerLinks(Store()), "Latte", FModifiers, nullptr));
}

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

QString EditOf(QWidget *AModal)
{
    // Reads the keyboard's edit box "FEdit".
    return AModal->findChild<QLineEdit *>("FEdit")->text();
}

TEST_F(TDialogTest, KeyboardTypesItsCaptionsAndTrimsTheResult)
{
    QString AllKeys;
    QString Edited;
    bool CaretAtEnd = false;
    Driver().Queue([&](QWidget *AModal) {
        // Every key named "FKeyButtons" is clicked in the order findChildren returns them, which
        // appends the digit row and then the three letter rows after "start".
        for (QPushButton *Key : AModal->findChildren<QPushButton *>("FKeyButtons"))
            ClickWidget(Key);
        AllKeys = EditOf(AModal);
        ClickCaption(AModal, "CLEAR");
        // BACK removes the 2 just typed, so the edit holds " HI 1 " with its spaces; only ENTER
        // trims them, to "HI 1".
        PressKeys(AModal, {"SPACE", "H", "I", "SPACE", "2", "BACK", "1", "SPACE"});
        Edited = EditOf(AModal);
        auto *Edit = AModal->findChild<QLineEdit *>("FEdit");
        CaretAtEnd = Edit->cursorPosition() == Edit->text().size();
        ClickCaption(AModal, "ENTER");
    });
    std::string Value;
    EXPECT_TRUE(InputTextKeyboard("Customer", "start", Value));
    EXPECT_EQ(AllKeys, "start1234567890QWERTYUIOPASDFGHJKLZXCVBNM");
    EXPECT_EQ(Edited, " HI 1 ");
    EXPECT_TRUE(CaretAtEnd);
    EXPECT_EQ(Value, "HI 1");
}

TEST_F(TDialogTest, CancelledKeyboardKeepsTheInitialValue)
{
    QString Shown;
    Driver().Queue([&Shown](QWidget *AModal) {
        Shown = EditOf(AModal);
        PressKeys(AModal, {"X"});
        ClickCaption(AModal, "Cancel");
    });
    // Cancel writes the initial value back, so "overwritten" becomes "Smith" and the X typed is
    // lost.
    std::string Value = "overwritten";
    EXPECT_FALSE(InputTextKeyboard("Customer", "Smith", Value));
    EXPECT_EQ(Shown, "Smith");
    EXPECT_EQ(Value, "Smith");
}

TEST_F(TDialogTest, KitchenMessageRefusesABlankText)
{
    QString Title;
    QString Refusal;
    bool StayedOpen = false;
    Driver().Queue([&](QWidget *AModal) {
        Title = AModal->findChild<QLabel *>("FHeader")->text();
        // A lone space counts as blank, so ENTER brings up a refusal and the keyboard stays open.
        PressKeys(AModal, {"SPACE"});
        Driver().QueueMessageBox(&Refusal);
        ClickCaption(AModal, "ENTER");
        StayedOpen = QApplication::activeModalWidget() == AModal;
        PressKeys(AModal, {"N", "O", "SPACE", "I", "C", "E", "SPACE"});
        SaveScreenshot(AModal, "text-keyboard");
        ClickCaption(AModal, "ENTER");
    });
    std::string Message = "stale";
    EXPECT_TRUE(InputKitchenMessage(Message));
    EXPECT_EQ(Title, "Kitchen Message");
    EXPECT_EQ(Refusal, "Enter a kitchen message first.");
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(Message, "NO ICE");

    // A cancelled kitchen message clears Message to "" and returns false.
    Driver().Queue([](QWidget *AModal) { ClickCaption(AModal, "Cancel"); });
    EXPECT_FALSE(InputKitchenMessage(Message));
    EXPECT_EQ(Message, "");
}

TEST_F(TDialogTest, KeyboardLayoutKeepsToItsNarrowestWidthAndTenColumns)
{
    TTextKeyboardForm Form(nullptr, "Kitchen Message");
    Form.show();
    QApplication::processEvents();
    // Set after show, so that the form can then be resized below its natural size.
    Form.setMinimumSize(100, 100);
    const auto KeyRect = [&Form](const char *ACaption) {
        QAbstractButton *Key = FindButton(&Form, ACaption);
        return Key ? Key->geometry() : QRect();
    };

    // 3 gaps, 2 margins and 4 touch sizes: 234 pixels, laid out as if the window were so wide.
    Form.resize(200, 500);
    QApplication::processEvents();
    EXPECT_EQ(Form.findChild<QWidget *>("pnlKeyboard")->width(), 234);
    // Key 1 sits at the 12 margin and is 48 wide, and key 9 starts at 66, a 54 pitch (48 plus a 6
    // gap): 4 × 48 + 2 × 12 + 3 × 6 = 234.
    EXPECT_EQ(KeyRect("1"), QRect(12, KeyRect("1").top(), 48, 48));
    EXPECT_EQ(KeyRect("5").left(), KeyRect("1").left());
    // Key 5 sits directly below key 1, one 54 pitch down, so the narrow layout wraps the digits
    // after four columns.
    EXPECT_EQ(KeyRect("5").top(), KeyRect("1").top() + 54);
    EXPECT_EQ(KeyRect("9").left(), 66);
    // ENTER ends at 222, which is 234 minus the 12 right margin.
    EXPECT_EQ(KeyRect("ENTER").right() + 1, 222);
    EXPECT_EQ(KeyRect("Cancel").width(), 150);

    // As tall as the keyboard asks for, so no scroll bar takes from the width.
    Form.resize(1600, 500 + TouchDialogFrameHeightDip());
    QApplication::processEvents();
    std::set<int> RowTops;
    // With the window wide, every digit shares one top edge, so the digit row fits in a single
    // line.
    for (const char *Caption : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        RowTops.insert(KeyRect(Caption).top());
    EXPECT_EQ(RowTops.size(), 1u) << "ten columns hold the whole digit row";
    const int ViewWidth = Form.findChild<QScrollArea *>("scrKeyboard")->viewport()->width();
    const int LeftGap = KeyRect("Z").left();
    const int RightGap = ViewWidth - (KeyRect("M").right() + 1);
    EXPECT_NEAR(LeftGap, RightGap, 1) << "the letter rows are centred";
    // SPACE takes a quarter of the width that is left once the frame, the two 12 margins and the
    // three 6 gaps (24 and 18) are taken off.
    EXPECT_EQ(KeyRect("SPACE").width(), (1600 - TouchDialogFrameWidthDip() - 24 - 18) / 4);
}

} // namespace
