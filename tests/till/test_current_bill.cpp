// The till screen's current bill, offscreen, pressed through its tiles: opening and re-using
// bills, totals, removing a line or an add-on, cancelling, the open-bill list, the table plan,
// parking a bill at a table and the guards for online-order and card-payment bills.
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>

namespace {

// This is the Notes value a trainee's bill is stored with, as the trainee test checks.
const char TRAINING_NOTES[] = "__TRAINING__";

// Each test starts with order locations off, one product tile (Cola at 2.50), the NEW BILL and
// STORE TABLE function tiles, and clerk 1 put on as ADMIN.
class TCurrentBillTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        // Order locations are off unless a test turns them on.
        SetLocationsEnabled(false);
        FProductId = AddProduct("COLA", "Cola", 2.50);
        AddFunctionTiles({{"NEW BILL", "NEW_BILL"}, {"STORE TABLE", "STORE_TABLE"}}, {FProductId});
        PutClerk(1, "Admin", "ADMIN");
    }

    // Only LocationsEnabled is changed; the callback leaves the other preferences as they are.
    void SetLocationsEnabled(bool AOn)
    {
        SetPreferences(
            [AOn](TAppPreferences &APreferences) { APreferences.LocationsEnabled = AOn; });
    }
    void NewBill() { PressFunctionTile({"NEW_BILL"}); }
    // AQty of the product tile on the current bill, one press each: one line.
    int32_t AddLine(int AQty = 1)
    {
        for (int Press = 0; Press < AQty; ++Press)
            PressTile("Cola");
        // This returns the Id of the last line, or 0 when the bill has no lines, such as when AQty
        // is 0.
        return Sale().Bill().Lines.empty() ? 0 : Sale().Bill().Lines.back().Id;
    }
    void RemoveLine() { PressFunctionTile({"ERROR_CORR"}); }
    void CancelBill() { PressFunctionTile({"CANCEL"}); }
    void OpenBills() { PressFunctionTile({"OPEN_BILLS"}); }
    void TablePlan() { PressFunctionTile({"TABLE_PLAN"}); }
    void StoreAtTable() { PressFunctionTile({"STORE_TABLE"}); }
    int32_t AddTable(const std::string &AName)
    {
        FStore->Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES (:p1);",
                              {AName});
        // Looks up the new table's id by name and returns 0 when no row matches.
        return FStore->Sql().QueryInteger(
            SALES, "SELECT id FROM restaurant_tables WHERE table_name=:p1;", {AName}, 0);
    }
    // Inserts a RECEIVED receipt keyed "ORDER-<id>", so bill 7 gets key ORDER-7. This is what
    // makes a bill an online order here.
    void MarkOnlineOrder(int32_t ABillId)
    {
        FStore->Sql().ExecSQL(
            SALES,
            "INSERT INTO online_order_receipts (order_key, local_bill_id, status) "
            "VALUES (:p1,:p2,'RECEIVED');",
            {"ORDER-" + std::to_string(ABillId), ABillId});
    }
    void AddCardPayment(int32_t ABillId, const std::string &AStatus)
    {
        // CREATE TABLE IF NOT EXISTS lets this helper run many times, whether or not the schema
        // already has the table.
        FStore->Sql().ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
                                        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "bill_id INTEGER NOT NULL DEFAULT 0, "
                                        "status TEXT NOT NULL DEFAULT 'UNKNOWN', "
                                        "verified_successful INTEGER NOT NULL DEFAULT 0);");
        FStore->Sql().ExecSQL(
            SALES, "INSERT INTO sumup_cloud_transactions (bill_id, status) VALUES (:p1,:p2);",
            {ABillId, AStatus});
    }
    void AddArrival(int32_t ABillId, const std::string &AState)
    {
        // bill_id is UNIQUE, so a second arrival for the same bill makes the insert fail.
        FStore->Sql().ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS booking_arrivals ("
                                        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "bill_id INTEGER NOT NULL UNIQUE, state TEXT NOT NULL);");
        FStore->Sql().ExecSQL(SALES,
                              "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,:p2);",
                              {ABillId, AState});
    }
    TPosBillSummary StoredBill(int32_t ABillId)
    {
        TPosBillSummary Bill;
        // EXPECT rather than ASSERT, since the function returns a value. A failed load reports the
        // bill id and returns a default summary.
        EXPECT_TRUE(FStore->Sales().LoadBillSummary(ABillId, Bill)) << ABillId;
        return Bill;
    }
    // Picks the list row whose text starts with AText and presses the choose button.
    void QueueListChoice(const QString &AText, const std::function<void()> &AThen = {})
    {
        ::QueueListChoice(FDriver, AText, AThen);
    }
    // Checks the prompt's title and its fixed "Customer name:" text. AThen runs before the answer,
    // so the next dialog's handler is already queued.
    void QueueTextInput(const QString &ATitle, const QString &AText,
                        const std::function<void()> &AThen = {})
    {
        FDriver.Queue([ATitle, AText, AThen](QWidget *AModal) {
            const TTouchPromptShown Shown = ReadTouchPrompt(AModal);
            EXPECT_EQ(Shown.Title, ATitle);
            EXPECT_EQ(Shown.Prompt, "Customer name:");
            if (AThen)
                AThen();
            AnswerTouchPrompt(AModal, AText.toUtf8().constData());
        });
    }

    int32_t FProductId = 0;
};

TEST_F(TCurrentBillTest, NewBillReusesAnEmptyBillAndOpensAnotherAfterSales)
{
    NewBill();
    const int32_t First = Sale().Bill().Id;
    ASSERT_NE(First, 0);
    EXPECT_EQ(Bar(), "NEW BILL OPENED");
    // The bar value spells "BILL <number>", while the register label spells "Bill <number>", both
    // from DisplayBillNo.
    EXPECT_EQ(BarValue(), "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    EXPECT_EQ(Label("lblRegister")->text().toStdString(),
              "Bill " + std::to_string(Sale().Bill().Summary.DisplayBillNo));

    // The bar shows text in upper case: "untouched" reads back as "UNTOUCHED". An empty bill is
    // reused with the bar left as it was.
    FForm->ShowMessageBar("untouched", "");
    NewBill();
    EXPECT_EQ(Sale().Bill().Id, First);
    EXPECT_EQ(Bar(), "UNTOUCHED");

    AddLine();
    NewBill();
    // Once the bill has a line, NEW BILL opens another, and the first stays stored as OPEN.
    EXPECT_NE(Sale().Bill().Id, First);
    EXPECT_EQ(Bar(), "NEW BILL OPENED");
    EXPECT_EQ(StoredBill(First).Status, "OPEN");
}

TEST_F(TCurrentBillTest, TheScreenShowsTheBillAndWhoMustSignOn)
{
    NewBill();
    AddLine(2);
    // Two presses of the same tile make one line, and the total is 2 x 2.50 = 5.00.
    EXPECT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Label("lblDisplayTotal")->text().toStdString(),
              "Total  " + Money(Amount(5.00), "GBP"));
    const TPosBillSummary Bill = Sale().Bill().Summary;
    EXPECT_EQ(Label("lblSubTotal")->text().toStdString(),
              "Subtotal  " + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Label("lblTax")->text().toStdString(), "VAT  " + Money(Bill.Tax, "GBP"));
    EXPECT_TRUE(Label("lblTotal")->isHidden());
    EXPECT_EQ(Sale().Register().Rows.front().Col1, "Cola");

    // Opened afresh with nobody signed on.
    CloseScreen();
    OpenScreen();
    EXPECT_EQ(Bar(), "CLERK NOT SIGNED ON");
}

TEST_F(TCurrentBillTest, RemovingTakesTheSelectedAddOnOrTheSelectedItem)
{
    // With no bill open, removal is refused before any selection is looked at.
    RemoveLine();
    EXPECT_EQ(Bar(), "OPEN A BILL FIRST");

    NewBill();
    const int32_t LineId = AddLine();
    const int32_t AddOnId = AddModifier("ADDON", "CHS", "Cheese", 0.50);
    FStore->Sales().AddModifierToBillLine(LineId, AddOnId, 1.0);
    // Reopened from the list, the bill is read with its add-on and nothing selected.
    OpenBillFromList(QString::fromStdString(OpenBillRow(Sale().Bill().Id)));
    RemoveLine();
    EXPECT_EQ(Bar(), "SELECT AN ITEM FIRST");

    // The add-on's row id comes from bill_line_modifiers, since the register is selected by line
    // and modifier row ids.
    const int32_t ModifierLineId = FStore->Sql().QueryInteger(
        SALES, "SELECT id FROM bill_line_modifiers WHERE bill_line_id=:p1;", {LineId}, 0);
    // A non-zero modifier id selects the add-on row. TapRow(LineId, 0) below selects the item
    // itself.
    TapRow(LineId, ModifierLineId);
    EXPECT_EQ(Sale().Register().SelectedLineId, LineId);
    EXPECT_EQ(Sale().Register().SelectedModifierLineId, ModifierLineId);
    RemoveLine();
    EXPECT_EQ(Bar(), "MODIFIER REMOVED");
    // Removing the add-on keeps the line; only its modifier list empties.
    EXPECT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(FStore->Sales().LoadBillLines(Sale().Bill().Id).front().Modifiers.size(), 0u);

    TapRow(LineId, 0);
    EXPECT_EQ(Sale().Register().SelectedModifierLineId, 0);
    RemoveLine();
    EXPECT_EQ(Bar(), "ITEM REMOVED");
    EXPECT_EQ(Sale().Bill().Lines.size(), 0u);
}

TEST_F(TCurrentBillTest, CancelAsksThenClosesTheBillAndWritesTheJournal)
{
    CancelBill();
    EXPECT_EQ(Bar(), "OPEN A BILL FIRST");

    NewBill();
    AddLine();
    const int32_t BillId = Sale().Bill().Id;
    // Answering No leaves the same bill current and stored as OPEN.
    FDriver.Queue([](QWidget *AModal) {
        auto *Box = qobject_cast<QMessageBox *>(AModal);
        ASSERT_NE(Box, nullptr);
        EXPECT_EQ(Box->text(), "Cancel this order and close the bill?");
        Box->button(QMessageBox::No)->click();
    });
    CancelBill();
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(StoredBill(BillId).Status, "OPEN");

    FDriver.Queue([](QWidget *AModal) {
        qobject_cast<QMessageBox *>(AModal)->button(QMessageBox::Yes)->click();
    });
    CancelBill();
    EXPECT_EQ(Bar(), "ORDER CANCELLED");
    EXPECT_EQ(Sale().Bill().Id, 0);
    const TPosBillSummary Bill = StoredBill(BillId);
    EXPECT_EQ(Bill.Status, "CLOSED");
    EXPECT_EQ(Bill.Notes, "CANCEL ORDER");
    // The register keeps showing what was cancelled.
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().Rows.front().Col1, "Cola");
    const std::string Text = Journal();
    // Each journal line is "qty | name | price" ending in CRLF. The close block is followed by a
    // 64-dash rule.
    EXPECT_NE(Text.find("1 | Cola | " + Money(Amount(2.50), "GBP") + "\r\n"), std::string::npos);
    EXPECT_NE(Text.find("BALANCE DUE |  | " + Money(Currency(), "GBP") +
                        "\r\nBILL CLOSED | CANCEL ORDER\r\n" + std::string(64, '-')),
              std::string::npos);
}

// A trainee's bill is stored with the training notes. Cancelling it deletes the bill outright, so
// it cannot be loaded, the register empties and nothing reaches the journal.
TEST_F(TCurrentBillTest, ATraineeCancelDiscardsTheTrainingBill)
{
    PutClerk(1, "Admin", "TRAINEE");
    NewBill();
    const int32_t BillId = Sale().Bill().Id;
    EXPECT_EQ(StoredBill(BillId).Notes, TRAINING_NOTES);
    AddLine();
    FDriver.Queue([](QWidget *AModal) {
        qobject_cast<QMessageBox *>(AModal)->button(QMessageBox::Yes)->click();
    });
    CancelBill();
    EXPECT_EQ(Bar(), "TRAINING ORDER DISCARDED");
    TPosBillSummary Bill;
    EXPECT_FALSE(FStore->Sales().LoadBillSummary(BillId, Bill));
    EXPECT_EQ(Sale().Register().Rows.front().Kind, rrEmpty);
    EXPECT_EQ(Journal(), "");
}

TEST_F(TCurrentBillTest, LockedBillsRefuseChangesAndCancellation)
{
    // The same locks in refund mode are the sale session's own tests.
    struct TCase {
        // Name labels the trace. Lock marks the bill. RemoveRefused means a box is expected and
        // the line's qty must stay 3. Title is the bar expected on refusal, with nullptr meaning
        // an empty bar.
        const char *Name;
        std::function<void(int32_t)> Lock;
        bool RemoveRefused;
        const char *Title;
    };
    const TCase Cases[] = {
        {"online order", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, true,
         "ONLINE ORDER LOCKED"},
        {"pending card payment", [this](int32_t ABillId) { AddCardPayment(ABillId, "PENDING"); },
         true, "SUMUP PAYMENT LOCK"},
        {"pending booking arrival", [this](int32_t ABillId) { AddArrival(ABillId, "PENDING"); },
         true, nullptr},
        // Once arrived, its lines may change, but the bill stays open until paid.
        {"arrived booking", [this](int32_t ABillId) { AddArrival(ABillId, "IMPORTED"); }, false,
         nullptr},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The previous round's bill has lines, so each round opens a fresh bill.
        NewBill();
        const int32_t LineId = AddLine(3);
        Case.Lock(Sale().Bill().Id);
        TapRow(LineId, 0);
        // The bar is cleared so the refusal's own bar text, or its absence, is what gets checked.
        FForm->ShowMessageBar("", "");
        if (Case.RemoveRefused)
            FDriver.QueueMessageBox(nullptr);
        RemoveLine();
        if (Case.RemoveRefused) {
            EXPECT_EQ(Bar(), Case.Title ? Case.Title : "");
            EXPECT_EQ(FStore->Sales().LoadBillLines(Sale().Bill().Id).front().Qty, 3.0);
        } else {
            EXPECT_EQ(Bar(), "ITEM REMOVED");
        }

        QString BoxText;
        // A box is expected for every case. Its text must not be the cancel question, so
        // cancelling is refused before asking, and the bill stays OPEN.
        FDriver.QueueMessageBox(&BoxText);
        CancelBill();
        EXPECT_FALSE(BoxText.startsWith("Cancel this order")) << BoxText.toStdString();
        EXPECT_EQ(StoredBill(Sale().Bill().Id).Status, "OPEN");
    }
}

TEST_F(TCurrentBillTest, OpenBillsListReopensAChosenBill)
{
    FDriver.QueueMessageBox(nullptr);
    OpenBills();
    EXPECT_EQ(Bar(), "NO OPEN BILLS");

    NewBill();
    const TPosBillSummary First = Sale().Bill().Summary;
    AddLine();
    NewBill();
    ASSERT_NE(Sale().Bill().Id, First.Id);
    // The row prefix ends with a space, so "Bill 1 " cannot match the row of bill 12.
    QueueListChoice(QString::fromStdString("Bill " + std::to_string(First.DisplayBillNo) + " "));
    OpenBills();
    EXPECT_EQ(Sale().Bill().Id, First.Id);
    EXPECT_EQ(Bar(), "BILL REOPENED");
    EXPECT_EQ(BarValue(), "BILL " + std::to_string(First.DisplayBillNo));

    // The same clerk put on as TRAINEE is refused the list, with a training-mode value on the bar.
    PutClerk(1, "Admin", "TRAINEE");
    OpenBills();
    EXPECT_EQ(Bar(), "LIVE BILLS DISABLED");
    EXPECT_EQ(BarValue(), "TRAINING MODE");
}

TEST_F(TCurrentBillTest, ABillParkedAtATableIsReopenedByAnotherClerk)
{
    AddTable("T1");
    const int32_t Table2 = AddTable("T2");
    NewBill();
    AddLine();
    const int32_t BillId = Sale().Bill().Id;

    // The name prompt is queued only once the table row is chosen, matching the order the dialogs
    // appear. The padded name is stored trimmed.
    QueueListChoice("T2", [this] { QueueTextInput("Store Table", "  Mrs Smith  "); });
    StoreAtTable();
    EXPECT_EQ(Bar(), "TABLE STORED");
    EXPECT_EQ(BarValue(), "T2 | Mrs Smith");
    // Storing at a table leaves no current bill.
    EXPECT_EQ(Sale().Bill().Id, 0);
    TPosBillSummary Parked = StoredBill(BillId);
    EXPECT_EQ(Parked.Status, "STORED");
    EXPECT_EQ(Parked.TableId, Table2);
    EXPECT_EQ(Parked.CustomerName, "Mrs Smith");

    // The second clerk reopens the bill from the table plan, and the stored bill takes that
    // clerk's name.
    AddClerk(2, "Bob", "STANDARD");
    PutClerk(2, "Bob", "STANDARD");
    QueueListChoice("T2");
    TablePlan();
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(Bar(), "TABLE OPENED");
    EXPECT_EQ(BarValue(), "T2");
    Parked = StoredBill(BillId);
    EXPECT_EQ(Parked.Status, "OPEN");
    EXPECT_EQ(Parked.UserName, "Bob");
    EXPECT_EQ(Label("lblRegister")->text(), "T2 | Mrs Smith");

    // The bill already has its table and its name: no list and no question.
    StoreAtTable();
    EXPECT_EQ(Bar(), "TABLE STORED");
    EXPECT_EQ(StoredBill(BillId).Status, "STORED");
}

TEST_F(TCurrentBillTest, TheTablePlanSeatsTheCurrentBillAtAFreeTable)
{
    FDriver.QueueMessageBox(nullptr);
    TablePlan();
    EXPECT_EQ(Bar(), "NO TABLES CONFIGURED");

    const int32_t TableId = AddTable("T5");
    QueueListChoice("T5");
    TablePlan();
    EXPECT_EQ(Bar(), "TABLE ASSIGNED");
    EXPECT_EQ(BarValue(), "T5");
    // No NEW BILL is pressed first, yet the stored bill for the current id carries the chosen
    // table.
    EXPECT_EQ(StoredBill(Sale().Bill().Id).TableId, TableId);

    PutClerk(1, "Admin", "TRAINEE");
    TablePlan();
    EXPECT_EQ(Bar(), "TABLES DISABLED");
}

TEST_F(TCurrentBillTest, StoringNeedsAnOrderAFreeTableAndAName)
{
    FDriver.QueueMessageBox(nullptr);
    StoreAtTable();
    EXPECT_EQ(Bar(), "NO ORDER TO STORE");

    NewBill();
    AddLine();
    FDriver.QueueMessageBox(nullptr);
    StoreAtTable();
    EXPECT_EQ(Bar(), "NO AVAILABLE TABLES");

    AddTable("T1");
    QString BoxText;
    // A name made only of spaces is refused with a box, and the bill stays OPEN.
    QueueListChoice("T1", [&] {
        QueueTextInput("Store Table", "   ", [&] { FDriver.QueueMessageBox(&BoxText); });
    });
    StoreAtTable();
    EXPECT_EQ(BoxText.toStdString(), "Enter the customer name before storing the table.");
    EXPECT_EQ(StoredBill(Sale().Bill().Id).Status, "OPEN");

    // A long name is kept to its first 160 characters.
    const std::string Long = std::string(150, 'a') + std::string(50, 'b');
    QueueListChoice("T1", [&] { QueueTextInput("Store Table", QString::fromStdString(Long)); });
    // The id is read before storing, because a stored bill is no longer the current one.
    const int32_t BillId = Sale().Bill().Id;
    StoreAtTable();
    // The name is 150 a's plus 50 b's (200 characters), so the kept 160 are 150 a's and 10 b's.
    EXPECT_EQ(StoredBill(BillId).CustomerName, Long.substr(0, 160));
}

TEST_F(TCurrentBillTest, TheTablePlanAsksForAnOrderLocationOnlyWhenRequired)
{
    // Each table is chosen for the bill on show; the location comes first when required.
    AddTable("T1");
    AddTable("T2");
    AddTable("T3");
    NewBill();
    QueueListChoice("T1");
    TablePlan();
    EXPECT_EQ(Bar(), "TABLE ASSIGNED");

    // From here tables need an order location, with one active location available.
    SetLocationsEnabled(true);
    TOrderLocation Location;
    Location.LocationName = "Terrace";
    Location.IsActive = true;
    FStore->Core().SaveOrderLocations({Location});

    // The location list is dismissed, so the table choice is not applied and the bill keeps T1.
    QueueListChoice("T2",
                    [this] { FDriver.Queue([](QWidget *AModal) { DismissDialog(AModal); }); });
    TablePlan();
    EXPECT_EQ(Bar(), "ORDER LOCATION REQUIRED");
    EXPECT_EQ(StoredBill(Sale().Bill().Id).TableName, "T1");

    // The location handler is queued while the table list is still open, so it answers the dialog
    // that follows the table choice.
    QueueListChoice("T2", [this] { QueueListChoice("Terrace"); });
    TablePlan();
    EXPECT_EQ(Bar(), "TABLE ASSIGNED");
    EXPECT_EQ(StoredBill(Sale().Bill().Id).LocationName, "Terrace");
    // Settled once, it is not asked again.
    QueueListChoice("T3");
    TablePlan();
    EXPECT_EQ(Bar(), "TABLE ASSIGNED");
    EXPECT_EQ(BarValue(), "T3");
}

} // namespace
