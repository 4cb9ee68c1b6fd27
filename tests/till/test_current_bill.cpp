// The till screen's current bill, offscreen: opening and re-using bills, totals, removing a
// line or an add-on, cancelling, the open-bill list, the table plan, parking a bill at a table
// and the guards for online-order and card-payment bills.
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

const char TRAINING_NOTES[] = "__TRAINING__";

class TCurrentBillTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        PutClerk(1, "Admin", "ADMIN");
        // Order locations are off unless a test turns them on.
        SetLocationsEnabled(false);
        FProductId = AddProduct("COLA", "Cola", 2.50);
    }

    void SetLocationsEnabled(bool AOn)
    {
        SetPreferences(
            [AOn](TAppPreferences &APreferences) { APreferences.LocationsEnabled = AOn; });
    }
    // A line on the current bill, then the screen reloads it.
    int32_t AddLine(double AQty = 1.0)
    {
        const int32_t LineId = FStore->Sales().AddProductVariantToBill(
            Sale().Bill().Id, FProductId, "Cola", Amount(2.50), 1.0, AQty);
        Access().Refresh();
        return LineId;
    }
    int32_t AddTable(const std::string &AName)
    {
        FStore->ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES (:p1);", {AName});
        return FStore->QueryInteger(SALES, "SELECT id FROM restaurant_tables WHERE table_name=:p1;",
                                    {AName}, 0);
    }
    void MarkOnlineOrder(int32_t ABillId)
    {
        FStore->ExecSQL(SALES,
                        "INSERT INTO online_order_receipts (order_key, local_bill_id, status) "
                        "VALUES (:p1,:p2,'RECEIVED');",
                        {"ORDER-" + std::to_string(ABillId), ABillId});
    }
    void AddCardPayment(int32_t ABillId, const std::string &AStatus)
    {
        FStore->ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "bill_id INTEGER NOT NULL DEFAULT 0, "
                                  "status TEXT NOT NULL DEFAULT 'UNKNOWN', "
                                  "verified_successful INTEGER NOT NULL DEFAULT 0);");
        FStore->ExecSQL(SALES,
                        "INSERT INTO sumup_cloud_transactions (bill_id, status) VALUES (:p1,:p2);",
                        {ABillId, AStatus});
    }
    void AddArrival(int32_t ABillId, const std::string &AState)
    {
        FStore->ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS booking_arrivals ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "bill_id INTEGER NOT NULL UNIQUE, state TEXT NOT NULL);");
        FStore->ExecSQL(SALES, "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,:p2);",
                        {ABillId, AState});
    }
    TPosBillSummary StoredBill(int32_t ABillId)
    {
        TPosBillSummary Bill;
        EXPECT_TRUE(FStore->Sales().LoadBillSummary(ABillId, Bill)) << ABillId;
        return Bill;
    }
    // Picks the list row whose text starts with AText and presses the choose button.
    void QueueListChoice(const QString &AText, const std::function<void()> &AThen = {})
    {
        ::QueueListChoice(FDriver, AText, AThen);
    }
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
    Access().OpenNewBill();
    const int32_t First = Sale().Bill().Id;
    ASSERT_NE(First, 0);
    EXPECT_EQ(Bar(), "NEW BILL OPENED");
    EXPECT_EQ(BarValue(), "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    EXPECT_EQ(Label("lblRegister")->text().toStdString(),
              "Bill " + std::to_string(Sale().Bill().Summary.DisplayBillNo));

    FForm->ShowMessageBar("untouched", "");
    Access().OpenNewBill();
    EXPECT_EQ(Sale().Bill().Id, First);
    EXPECT_EQ(Bar(), "UNTOUCHED");

    AddLine();
    Access().OpenNewBill();
    EXPECT_NE(Sale().Bill().Id, First);
    EXPECT_EQ(Bar(), "NEW BILL OPENED");
    EXPECT_EQ(StoredBill(First).Status, "OPEN");
}

TEST_F(TCurrentBillTest, EnsureCurrentBillReplacesABillFinishedElsewhere)
{
    Access().OpenNewBill();
    const int32_t First = Sale().Bill().Id;
    Access().EnsureCurrentBill();
    EXPECT_EQ(Sale().Bill().Id, First);
    FStore->ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;", {First});
    Access().EnsureCurrentBill();
    EXPECT_NE(Sale().Bill().Id, First);
    EXPECT_EQ(StoredBill(Sale().Bill().Id).Status, "OPEN");
}

TEST_F(TCurrentBillTest, RefreshShowsTheBillAndTheReadyState)
{
    Access().Refresh();
    EXPECT_EQ(Bar(), "READY");
    Access().OpenNewBill();
    AddLine(2.0);
    EXPECT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Label("lblDisplayTotal")->text().toStdString(),
              "Total  " + Money(Amount(5.00), "GBP"));
    EXPECT_EQ(Sale().Register().Rows.front().Col1, "Cola");

    PutClerk(0, "", "");
    Access().Refresh();
    EXPECT_EQ(Bar(), "CLERK NOT SIGNED ON");
}

TEST_F(TCurrentBillTest, TotalsFollowTheModeAndThePaidAmount)
{
    Access().OpenNewBill();
    AddLine();
    struct TCase {
        double Paid;
        bool Shown;
    };
    const TCase Cases[] = {{0.005, true}, {0.004, false}, {-0.005, true}, {0.0, false}};
    for (const TCase &Case : Cases) {
        Sale().Bill().Summary.PaidAmount = Amount(Case.Paid);
        Access().UpdateTotals();
        QLabel *Paid = Label("lblTotal");
        EXPECT_EQ(!Paid->isHidden(), Case.Shown) << Case.Paid;
        EXPECT_EQ(Paid->text().toStdString(),
                  Case.Shown ? "Paid  " + Money(Amount(Case.Paid), "GBP") : "")
            << Case.Paid;
    }
    const TPosBillSummary Bill = Sale().Bill().Summary;
    EXPECT_EQ(Label("lblSubTotal")->text().toStdString(),
              "Subtotal  " + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Label("lblTax")->text().toStdString(), "VAT  " + Money(Bill.Tax, "GBP"));

    Sale().Modes().Refund = true;
    Access().UpdateTotals();
    EXPECT_EQ(Label("lblDisplayTotal")->text().toStdString(),
              "Refund  -" + Money(Bill.Total, "GBP"));
    EXPECT_EQ(Label("lblSubTotal")->text().toStdString(),
              "Subtotal  -" + Money(Bill.Subtotal, "GBP"));
    EXPECT_TRUE(Label("lblTotal")->isHidden());
}

TEST_F(TCurrentBillTest, RemovingTakesTheSelectedAddOnOrTheSelectedItem)
{
    Access().RemoveSelectedLine();
    EXPECT_EQ(Bar(), "OPEN A BILL FIRST");

    Access().OpenNewBill();
    const int32_t LineId = AddLine();
    const int32_t AddOnId = AddModifier("ADDON", "CHS", "Cheese", 0.50);
    FStore->Sales().AddModifierToBillLine(LineId, AddOnId, 1.0);
    Access().Refresh();
    Access().RemoveSelectedLine();
    EXPECT_EQ(Bar(), "SELECT AN ITEM FIRST");

    const int32_t ModifierLineId = FStore->QueryInteger(
        SALES, "SELECT id FROM bill_line_modifiers WHERE bill_line_id=:p1;", {LineId}, 0);
    TapRow(LineId, ModifierLineId);
    EXPECT_EQ(Sale().Register().SelectedLineId, LineId);
    EXPECT_EQ(Sale().Register().SelectedModifierLineId, ModifierLineId);
    Access().RemoveSelectedLine();
    EXPECT_EQ(Bar(), "MODIFIER REMOVED");
    EXPECT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(FStore->Sales().LoadBillLines(Sale().Bill().Id).front().Modifiers.size(), 0u);

    Access().SelectLine(LineId);
    EXPECT_EQ(Sale().Register().SelectedModifierLineId, 0);
    Access().RemoveSelectedLine();
    EXPECT_EQ(Bar(), "ITEM REMOVED");
    EXPECT_EQ(Sale().Bill().Lines.size(), 0u);
}

TEST_F(TCurrentBillTest, CancelAsksThenClosesTheBillAndWritesTheJournal)
{
    Access().CancelCurrentBill();
    EXPECT_EQ(Bar(), "OPEN A BILL FIRST");

    Access().OpenNewBill();
    AddLine();
    const int32_t BillId = Sale().Bill().Id;
    FDriver.Queue([](QWidget *AModal) {
        auto *Box = qobject_cast<QMessageBox *>(AModal);
        ASSERT_NE(Box, nullptr);
        EXPECT_EQ(Box->text(), "Cancel this order and close the bill?");
        Box->button(QMessageBox::No)->click();
    });
    Access().CancelCurrentBill();
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(StoredBill(BillId).Status, "OPEN");

    FDriver.Queue([](QWidget *AModal) {
        qobject_cast<QMessageBox *>(AModal)->button(QMessageBox::Yes)->click();
    });
    Access().CancelCurrentBill();
    EXPECT_EQ(Bar(), "ORDER CANCELLED");
    EXPECT_EQ(Sale().Bill().Id, 0);
    const TPosBillSummary Bill = StoredBill(BillId);
    EXPECT_EQ(Bill.Status, "CLOSED");
    EXPECT_EQ(Bill.Notes, "CANCEL ORDER");
    // The register keeps showing what was cancelled.
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().Rows.front().Col1, "Cola");
    const std::string Text = Journal();
    EXPECT_NE(Text.find("1 | Cola | " + Money(Amount(2.50), "GBP") + "\r\n"), std::string::npos);
    EXPECT_NE(Text.find("BALANCE DUE |  | " + Money(Currency(), "GBP") +
                        "\r\nBILL CLOSED | CANCEL ORDER\r\n" + std::string(64, '-')),
              std::string::npos);
}

TEST_F(TCurrentBillTest, ATraineeCancelDiscardsTheTrainingBill)
{
    PutClerk(1, "Admin", "TRAINEE");
    Access().OpenNewBill();
    const int32_t BillId = Sale().Bill().Id;
    EXPECT_EQ(StoredBill(BillId).Notes, TRAINING_NOTES);
    AddLine();
    FDriver.Queue([](QWidget *AModal) {
        qobject_cast<QMessageBox *>(AModal)->button(QMessageBox::Yes)->click();
    });
    Access().CancelCurrentBill();
    EXPECT_EQ(Bar(), "TRAINING ORDER DISCARDED");
    TPosBillSummary Bill;
    EXPECT_FALSE(FStore->Sales().LoadBillSummary(BillId, Bill));
    EXPECT_EQ(Sale().Register().Rows.front().Kind, rrEmpty);
    EXPECT_EQ(Journal(), "");
}

TEST_F(TCurrentBillTest, LockedBillsRefuseChangesAndCancellation)
{
    struct TCase {
        const char *Name;
        std::function<void(int32_t)> Lock;
        bool RefundMode;
        bool RemoveRefused;
        bool CancelRefused;
        const char *Title;
    };
    const TCase Cases[] = {
        {"online order", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, false, true, true,
         "ONLINE ORDER LOCKED"},
        // In refund mode its lines are free, but it still cannot be cancelled.
        {"online order in refund mode", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, true,
         false, true, "ONLINE ORDER CANNOT BE CANCELLED"},
        {"pending card payment", [this](int32_t ABillId) { AddCardPayment(ABillId, "PENDING"); },
         false, true, true, "SUMUP PAYMENT LOCK"},
        {"pending booking arrival", [this](int32_t ABillId) { AddArrival(ABillId, "PENDING"); },
         false, true, true, nullptr},
        // Once arrived, its lines may change, but the bill stays open until paid.
        {"arrived booking", [this](int32_t ABillId) { AddArrival(ABillId, "IMPORTED"); }, false,
         false, true, nullptr},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sale().Modes().Refund = false;
        Access().OpenNewBill();
        const int32_t LineId = AddLine(3.0);
        Case.Lock(Sale().Bill().Id);
        Sale().Modes().Refund = Case.RefundMode;
        Access().SelectLine(LineId);
        FForm->ShowMessageBar("", "");
        if (Case.RemoveRefused)
            FDriver.QueueMessageBox(nullptr);
        Access().RemoveSelectedLine();
        if (Case.RemoveRefused) {
            EXPECT_EQ(Bar(), Case.Title ? Case.Title : "");
            EXPECT_EQ(FStore->Sales().LoadBillLines(Sale().Bill().Id).front().Qty, 3.0);
        } else {
            EXPECT_EQ(Bar(), "ITEM REMOVED");
        }

        QString BoxText;
        FDriver.QueueMessageBox(&BoxText);
        Access().CancelCurrentBill();
        EXPECT_FALSE(BoxText.startsWith("Cancel this order")) << BoxText.toStdString();
        if (Case.Title && !Case.RemoveRefused) {
            EXPECT_EQ(Bar(), Case.Title);
        }
        EXPECT_EQ(StoredBill(Sale().Bill().Id).Status, "OPEN");
    }
}

TEST_F(TCurrentBillTest, OpenBillsListReopensAChosenBill)
{
    FDriver.QueueMessageBox(nullptr);
    Access().ShowOpenBills();
    EXPECT_EQ(Bar(), "NO OPEN BILLS");

    Access().OpenNewBill();
    const TPosBillSummary First = Sale().Bill().Summary;
    AddLine();
    Access().OpenNewBill();
    ASSERT_NE(Sale().Bill().Id, First.Id);
    QueueListChoice(QString::fromStdString("Bill " + std::to_string(First.DisplayBillNo) + " "));
    Access().ShowOpenBills();
    EXPECT_EQ(Sale().Bill().Id, First.Id);
    EXPECT_EQ(Bar(), "BILL REOPENED");
    EXPECT_EQ(BarValue(), "BILL " + std::to_string(First.DisplayBillNo));

    PutClerk(1, "Admin", "TRAINEE");
    Access().ShowOpenBills();
    EXPECT_EQ(Bar(), "LIVE BILLS DISABLED");
    EXPECT_EQ(BarValue(), "TRAINING MODE");
}

TEST_F(TCurrentBillTest, ABillParkedAtATableIsReopenedByAnotherClerk)
{
    AddTable("T1");
    const int32_t Table2 = AddTable("T2");
    Access().OpenNewBill();
    AddLine();
    const int32_t BillId = Sale().Bill().Id;

    QueueListChoice("T2", [this] { QueueTextInput("Store Table", "  Mrs Smith  "); });
    Access().StoreAtTable();
    EXPECT_EQ(Bar(), "TABLE STORED");
    EXPECT_EQ(BarValue(), "T2 | Mrs Smith");
    EXPECT_EQ(Sale().Bill().Id, 0);
    TPosBillSummary Parked = StoredBill(BillId);
    EXPECT_EQ(Parked.Status, "STORED");
    EXPECT_EQ(Parked.TableId, Table2);
    EXPECT_EQ(Parked.CustomerName, "Mrs Smith");

    PutClerk(2, "Bob", "STANDARD");
    QueueListChoice("T2");
    Access().ShowTablePlan();
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(Bar(), "TABLE OPENED");
    EXPECT_EQ(BarValue(), "T2");
    Parked = StoredBill(BillId);
    EXPECT_EQ(Parked.Status, "OPEN");
    EXPECT_EQ(Parked.UserName, "Bob");
    EXPECT_EQ(Label("lblRegister")->text(), "T2 | Mrs Smith");

    // The bill already has its table and its name: no list and no question.
    Access().StoreAtTable();
    EXPECT_EQ(Bar(), "TABLE STORED");
    EXPECT_EQ(StoredBill(BillId).Status, "STORED");
}

TEST_F(TCurrentBillTest, TheTablePlanSeatsTheCurrentBillAtAFreeTable)
{
    FDriver.QueueMessageBox(nullptr);
    Access().ShowTablePlan();
    EXPECT_EQ(Bar(), "NO TABLES CONFIGURED");

    const int32_t TableId = AddTable("T5");
    QueueListChoice("T5");
    Access().ShowTablePlan();
    EXPECT_EQ(Bar(), "TABLE ASSIGNED");
    EXPECT_EQ(BarValue(), "T5");
    EXPECT_EQ(StoredBill(Sale().Bill().Id).TableId, TableId);

    PutClerk(1, "Admin", "TRAINEE");
    Access().ShowTablePlan();
    EXPECT_EQ(Bar(), "TABLES DISABLED");
}

TEST_F(TCurrentBillTest, StoringNeedsAnOrderAFreeTableAndAName)
{
    FDriver.QueueMessageBox(nullptr);
    Access().StoreAtTable();
    EXPECT_EQ(Bar(), "NO ORDER TO STORE");

    Access().OpenNewBill();
    AddLine();
    FDriver.QueueMessageBox(nullptr);
    Access().StoreAtTable();
    EXPECT_EQ(Bar(), "NO AVAILABLE TABLES");

    AddTable("T1");
    QString BoxText;
    QueueListChoice("T1", [&] {
        QueueTextInput("Store Table", "   ", [&] { FDriver.QueueMessageBox(&BoxText); });
    });
    Access().StoreAtTable();
    EXPECT_EQ(BoxText.toStdString(), "Enter the customer name before storing the table.");
    EXPECT_EQ(StoredBill(Sale().Bill().Id).Status, "OPEN");

    // A long name is kept to its first 160 characters.
    const std::string Long = std::string(150, 'a') + std::string(50, 'b');
    QueueListChoice("T1", [&] { QueueTextInput("Store Table", QString::fromStdString(Long)); });
    const int32_t BillId = Sale().Bill().Id;
    Access().StoreAtTable();
    EXPECT_EQ(StoredBill(BillId).CustomerName, Long.substr(0, 160));

    Access().OpenNewBill();
    Sale().Modes().Refund = true;
    Access().StoreAtTable();
    EXPECT_EQ(Bar(), "FINISH OR CANCEL REFUND");
}

TEST_F(TCurrentBillTest, AnOrderLocationIsAskedOnlyWhenRequired)
{
    Access().OpenNewBill();
    EXPECT_TRUE(Access().EnsureLocation());

    SetLocationsEnabled(true);
    TOrderLocation Location;
    Location.LocationName = "Terrace";
    Location.IsActive = true;
    FStore->Core().SaveOrderLocations({Location});

    FDriver.Queue([](QWidget *AModal) { DismissDialog(AModal); });
    EXPECT_FALSE(Access().EnsureLocation());
    EXPECT_EQ(Bar(), "ORDER LOCATION REQUIRED");

    QueueListChoice("Terrace");
    EXPECT_TRUE(Access().EnsureLocation());
    EXPECT_EQ(Bar(), "ORDER LOCATION");
    EXPECT_EQ(BarValue(), "Terrace");
    EXPECT_EQ(StoredBill(Sale().Bill().Id).LocationName, "Terrace");
    // Settled once, it is not asked again.
    EXPECT_TRUE(Access().EnsureLocation());
}

TEST(SafeSumUpErrorTest, MakesProviderErrorsSafeToShow)
{
    struct TCase {
        std::string Value;
        std::string Key;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"Bad key sk_live_1\r\nsent sk_live_1 again\n", "sk_live_1",
         "Bad key [redacted]  sent [redacted] again"},
        {"   \r\n  ", "", "The SumUp operation did not complete."},
        {" plain ", "  ", "plain"},
        {std::string(600, 'x'), "k", std::string(500, 'x')},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(SafeSumUpError(Case.Value, Case.Key), Case.Expected);
}

TEST(SafeSumUpErrorTest, TheAffiliateKeyIsRedactedToo)
{
    // The affiliate key goes out with every checkout, so a provider may quote it back.
    EXPECT_EQ(SafeSumUpError("key sk_1 affiliate afk_sk_1_x", "sk_1", "afk_sk_1_x"),
              "key [redacted] affiliate [redacted]");
    EXPECT_EQ(SafeSumUpError(std::string(495, 'z') + "afk_secret", "", "afk_secret"),
              std::string(495, 'z') + "[reda");
}

} // namespace
