// The sale session's bills on a store alone: keeping a bill open, the totals shown, the bar
// over a bill drawn afresh, the locks on online-order, booking and card-payment bills in and
// out of refund mode, the store-table guards, the order location and the offers of online
// orders.
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <functional>
#include <memory>

namespace {

class TSaleBillsTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FSale = AnnsSession(Store());
        FProductId = AddProduct(Item("Cola"));
    }
    void TearDown() override
    {
        FSale.reset();
        TSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    // A line of AQty on the current bill, read again and selected.
    int32_t AddLine(double AQty)
    {
        const int32_t LineId = Add(Sale().Bill().Id, FProductId, AQty, 2.50);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        TSaleArrange(Sale()).Register().Select(LineId, 0);
        return LineId;
    }
    void MarkOnlineOrder(int32_t ABillId)
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO online_order_receipts (order_key, local_bill_id, status) "
            "VALUES (:p1,:p2,'RECEIVED');",
            {"ORDER-" + std::to_string(ABillId), ABillId});
    }

    std::unique_ptr<TSaleSession> FSale;
    int32_t FProductId = 0;
};

TEST_F(TSaleBillsTest, EnsureBillReplacesABillFinishedElsewhere)
{
    const TSaleOutcome Opened = Sale().CurrentBill().OpenNewBill();
    ExpectBar(Opened, "NEW BILL OPENED",
              "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    const int32_t First = Sale().Bill().Id;
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srNone);
    EXPECT_EQ(Sale().Bill().Id, First);
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;", {First});
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srRegister);
    EXPECT_NE(Sale().Bill().Id, First);
    EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
}

TEST_F(TSaleBillsTest, TotalsFollowTheModeAndThePaidAmount)
{
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    struct TCase {
        double Paid;
        bool Shown;
    };
    const TCase Cases[] = {{0.005, true}, {0.004, false}, {-0.005, true}, {0.0, false}};
    for (const TCase &Case : Cases) {
        TSaleArrange(Sale()).Bill().Summary.PaidAmount = Amount(Case.Paid);
        EXPECT_EQ(Sale().CurrentBill().Totals().Paid,
                  Case.Shown ? "Paid  " + Money(Amount(Case.Paid), "GBP") : "")
            << Case.Paid;
    }
    const TPosBillSummary Bill = Sale().Bill().Summary;
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  " + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Tax, "VAT  " + Money(Bill.Tax, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Bill.Total, "GBP"));

    TSaleArrange(Sale()).Modes().Refund = true;
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Refund  -" + Money(Bill.Total, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  -" + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Paid, "");

    TSaleArrange(Sale()).Modes().Refund = false;
    Sale().CurrentBill().ForgetBill();
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Currency(), "GBP"));
}

TEST_F(TSaleBillsTest, TheBarOverABillDrawnAfreshSaysWhoMustSignOnOrThatTheTillIsReady)
{
    ExpectBar(Sale().CurrentBill().ShownBillBar(), "READY", "");
    Sale().CurrentBill().OpenNewBill();
    EXPECT_FALSE(Sale().CurrentBill().ShownBillBar().HasBar);
    TSaleArrange(Sale()).Clerk().Clear();
    ExpectBar(Sale().CurrentBill().ShownBillBar(), "CLERK NOT SIGNED ON", "");
}

TEST_F(TSaleBillsTest, LockedBillsRefuseChangesAndCancellation)
{
    struct TCase {
        const char *Name;
        std::function<void(int32_t)> Lock;
        bool RefundMode;
        bool RemoveRefused;
        const char *Title;
        const char *CancelTitle;
    };
    const TCase Cases[] = {
        {"online order", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, false, true,
         "ONLINE ORDER LOCKED", "ONLINE ORDER CANNOT BE CANCELLED"},
        // In refund mode its lines are free, but it still cannot be cancelled.
        {"online order in refund mode", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, true,
         false, nullptr, "ONLINE ORDER CANNOT BE CANCELLED"},
        {"pending card payment", [this](int32_t ABillId) { AddCardPayment(ABillId, "PENDING"); },
         false, true, "SUMUP PAYMENT LOCK", "SUMUP PAYMENT LOCK"},
        {"pending booking arrival", [this](int32_t ABillId) { AddArrival(ABillId, "PENDING"); },
         false, true, nullptr, nullptr},
        // Once arrived, its lines may change, but the bill stays open until paid.
        {"arrived booking", [this](int32_t ABillId) { AddArrival(ABillId, "IMPORTED"); }, false,
         false, nullptr, nullptr},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSaleArrange(Sale()).Modes().Refund = false;
        Sale().CurrentBill().OpenNewBill();
        const int32_t LineId = AddLine(3.0);
        Case.Lock(Sale().Bill().Id);
        TSaleArrange(Sale()).Modes().Refund = Case.RefundMode;
        TSaleArrange(Sale()).Register().Select(LineId, 0);
        TScriptedDialogs Dialogs;
        const TSaleDraw Pressed = Sale().Tables().PressErrorCorrect(Dialogs);
        // A removal draws its bar first, then the bill afresh.
        const TSaleOutcome Removed =
            Dialogs.Drawn.empty() ? Pressed.Outcome : Dialogs.Drawn.front().Outcome;
        EXPECT_EQ(Removed.Done, !Case.RemoveRefused);
        EXPECT_EQ(Pressed.Bill, !Case.RemoveRefused);
        if (Case.RemoveRefused) {
            EXPECT_EQ(Removed.BarTitle, Case.Title ? Case.Title : "");
            EXPECT_FALSE(Removed.Box.empty());
            EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).front().Qty, 3.0);
        } else {
            ExpectBar(Removed, "ITEM REMOVED", "");
            EXPECT_EQ(Dialogs.Drawn.size(), 1u);
        }

        const TSaleOutcome Cancel = Sale().Tables().CheckCancelBill();
        EXPECT_FALSE(Cancel.Done);
        EXPECT_FALSE(Cancel.Box.empty());
        EXPECT_EQ(Cancel.BarTitle, Case.CancelTitle ? Case.CancelTitle : "");
        EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
    }
}

TEST_F(TSaleBillsTest, StoringAtATableWaitsForTheRefundAndANameKeptShort)
{
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    const TAppPreferences Preferences;
    TSaleArrange(Sale()).Modes().Refund = true;
    TScriptedDialogs Unasked;
    const TSaleDraw Refused = Sale().Tables().PressStoreTable(Preferences, Unasked);
    EXPECT_FALSE(Refused.Outcome.Done);
    ExpectBar(Refused.Outcome, "FINISH OR CANCEL REFUND", "");

    TSaleArrange(Sale()).Modes().Refund = false;
    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    ExpectBar(Sale().Tables().PressStoreTable(Preferences, Unasked).Outcome, "STORE TABLE DISABLED",
              "TRAINING MODE");
    TSaleArrange(Sale()).Clerk().UserType = "STANDARD";
    ExpectBar(Sale().Tables().PressStoreTable(Preferences, Unasked).Outcome, "NO AVAILABLE TABLES",
              "");
    EXPECT_TRUE(Unasked.Asked.empty());

    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T1');");
    const int32_t TableId = Store().Sales().LoadRestaurantTables().front().Id;
    const int32_t BillId = Sale().Bill().Id;
    {
        // Cancelling the table or the name stores nothing.
        TScriptedDialogs NoTable;
        NoTable.Table(TableId).Cancelled();
        EXPECT_FALSE(Sale().Tables().PressStoreTable(Preferences, NoTable).Outcome.HasBar);
        TScriptedDialogs NoName;
        NoName.Table(TableId).Reason("").Cancelled();
        EXPECT_FALSE(Sale().Tables().PressStoreTable(Preferences, NoName).Outcome.HasBar);
        EXPECT_EQ(Bill(BillId).Status, "OPEN");
        EXPECT_EQ(Sale().Bill().Id, BillId);
    }
    {
        TScriptedDialogs Blank;
        Blank.Table(TableId).Reason("   ");
        EXPECT_FALSE(Sale().Tables().PressStoreTable(Preferences, Blank).Outcome.Box.empty());
        EXPECT_EQ(Bill(BillId).Status, "OPEN");
    }
    // Whole characters: a two-byte letter at the cut is kept or left out whole.
    TScriptedDialogs Dialogs;
    Dialogs.Table(TableId).Reason("  " + std::string(159, 'a') + "\xC3\xA9\xC3\xA9  ");
    Sale().Tables().PressStoreTable(Preferences, Dialogs);
    EXPECT_EQ(Dialogs.Asked, (std::vector<std::string>{"table", "Store Table"}));
    ASSERT_EQ(Dialogs.Drawn.size(), 1u);
    EXPECT_TRUE(Dialogs.Drawn.front().Bill);
    ExpectBar(Dialogs.Drawn.front().Outcome, "TABLE STORED",
              "T1 | " + std::string(159, 'a') + "\xC3\xA9");
    EXPECT_EQ(Bill(BillId).Status, "STORED");
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_TRUE(Sale().SignedOn());
}

TEST_F(TSaleBillsTest, ABillAtATableWithANameIsStoredWithoutAQuestionAndTheClerkSignedOff)
{
    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T2');");
    const int32_t TableId = Store().Sales().LoadRestaurantTables().front().Id;
    Sale().CurrentBill().OpenNewBill();
    AddLine(2.0);
    const int32_t BillId = Sale().Bill().Id;
    ASSERT_TRUE(Sale().Tables().SeatBillAtTable(TableId).Done);
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET customer_name='Jo' WHERE id=:p1;", {BillId});

    TAppPreferences Preferences;
    Preferences.ClerkSignOffAfterOrder = true;
    TScriptedDialogs Dialogs;
    Sale().Tables().PressStoreTable(Preferences, Dialogs);
    EXPECT_TRUE(Dialogs.Asked.empty());
    ASSERT_FALSE(Dialogs.Drawn.empty());
    ExpectBar(Dialogs.Drawn.front().Outcome, "TABLE STORED", "T2 | Jo");
    EXPECT_EQ(Bill(BillId).Status, "STORED");
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_TRUE(Dialogs.Drawn.back().Clerk);
}

TEST_F(TSaleBillsTest, AnOrderLocationIsNeededOnlyWhenRequiredAndUnset)
{
    Sale().CurrentBill().OpenNewBill();
    EXPECT_FALSE(Sale().Tables().NeedsLocation(false));
    EXPECT_TRUE(Sale().Tables().NeedsLocation(true));
    TSaleArrange(Sale()).Modes().Refund = true;
    EXPECT_FALSE(Sale().Tables().NeedsLocation(true));
    TSaleArrange(Sale()).Modes().Refund = false;

    ExpectBar(TSaleTables::LocationRequired(), "ORDER LOCATION REQUIRED", "");
    TOrderLocation Location;
    Location.LocationName = "Terrace";
    Location.IsActive = true;
    Store().Core().SaveOrderLocations({Location});
    int32_t TerraceId = 0;
    for (const TOrderLocation &Stored : Store().Core().LoadActiveOrderLocations())
        if (Stored.LocationName == "Terrace")
            TerraceId = Stored.Id;
    ASSERT_NE(TerraceId, 0);
    ExpectBar(Sale().Tables().SetBillLocation(TerraceId, "Terrace"), "ORDER LOCATION", "Terrace");
    EXPECT_EQ(Bill(Sale().Bill().Id).LocationName, "Terrace");
    // Settled once, it is not asked again.
    EXPECT_FALSE(Sale().Tables().NeedsLocation(true));
}

TEST_F(TSaleBillsTest, WithoutABillNothingIsOfferedForReprintOrCompletion)
{
    TOnlineReprint Reprint;
    EXPECT_FALSE(Sale().Tables().OnlineReprintOffer(Reprint));
    EXPECT_FALSE(Sale().Tables().PrepaidOffer().Handled);
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    EXPECT_FALSE(Sale().Tables().OnlineReprintOffer(Reprint));
    EXPECT_FALSE(Sale().Tables().PrepaidOffer().Handled);
}

} // namespace
