// The sale session's manager menu and the till day's last rules on a store alone: which action a
// manager's choice runs, the order of the read guards, the cash movement's prompts, the questions
// before a partial tender is cancelled and a clerk forced off and the locks the keys that change
// a bill's lines meet.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Each test starts from the session fixture's till and clerk state.
class TSaleMenusTest : public TAnnsSessionTest {
protected:
    // The till opens with a count of 5000 pence in its first slot.
    void OpenTill()
    {
        TCashCount Count;
        Count.AmountsPence[0] = 5000;
        Sale().TillDay().OpenTill(Count);
    }
    // rfind(ABoxStart, 0) finds a match only at the start of the box, so this is a prefix check;
    // an empty ABoxStart matches any box, even an empty one.
    static void ExpectRefused(const TSaleOutcome &AOutcome, const std::string &ATitle,
                              const std::string &ABoxStart)
    {
        EXPECT_FALSE(AOutcome.Done);
        EXPECT_EQ(AOutcome.BarTitle, ATitle);
        EXPECT_EQ(AOutcome.Box.rfind(ABoxStart, 0), 0u) << AOutcome.Box;
    }
};

} // namespace

TEST_F(TSaleMenusTest, OnlyTheZReadsAndClockedInUsersAreOpenToAClockedOutManager)
{
    // Every action value from maNone to maClockedInUsers is tried, so exactly three of them are
    // allowed while the manager is clocked out.
    for (int Value = maNone; Value <= maClockedInUsers; ++Value) {
        const auto Action = static_cast<TManagerAction>(Value);
        EXPECT_EQ(TSaleTillDay::ManagerActionAllowedWhileClockedOut(Action),
                  Action == maZRead || Action == maReconciledZRead || Action == maClockedInUsers)
            << Value;
    }
}

// Each row sets the till, the clerk's restriction and the reconciliation option, then checks which
// action a chosen one runs, or the bar that refuses it.
TEST_F(TSaleMenusTest, TheManagersChoiceRunsItsActionOrSaysWhyNot)
{
    // Restricted stands for a manager clocked out and allowed only end-of-day actions.
    // Reconciliation is the option ManagerActionToRun is given.
    struct TCase {
        const char *Name;
        bool Restricted;
        bool Reconciliation;
        bool TillOpen;
        TManagerAction Chosen;
        TManagerAction Run;
        const char *Title;
        const char *Value;
    };
    // A Z read becomes the reconciled read only when reconciliation is on. A refund meets the
    // closed till only with reconciliation on; without it, it runs on a closed till.
    const std::vector<TCase> Cases = {
        {"nothing chosen", false, true, false, maNone, maNone, "", ""},
        {"nothing chosen, clocked out", true, true, false, maNone, maNone, "", ""},
        {"standard Z read", false, false, false, maZRead, maZRead, "", ""},
        {"reconciled Z read", false, true, true, maZRead, maReconciledZRead, "", ""},
        {"Z read, clocked out", true, true, true, maZRead, maReconciledZRead, "", ""},
        {"standard Z read, clocked out", true, false, false, maZRead, maZRead, "", ""},
        {"clocked-in users, clocked out", true, true, false, maClockedInUsers, maClockedInUsers, "",
         ""},
        {"cash in, clocked out", true, true, true, maCashIn, maNone, "END OF DAY ACCESS ONLY", ""},
        {"X read, clocked out", true, false, true, maXRead, maNone, "END OF DAY ACCESS ONLY", ""},
        {"refund, clocked out", true, true, false, maRefund, maNone, "END OF DAY ACCESS ONLY", ""},
        {"refund, till closed", false, true, false, maRefund, maNone, "TILL CLOSED",
         "MANAGER MENU > OPEN TILL"},
        {"refund, till open", false, true, true, maRefund, maRefund, "", ""},
        {"refund without reconciliation", false, false, false, maRefund, maRefund, "", ""},
        {"open till", false, true, false, maOpenTill, maOpenTill, "", ""},
        {"cancel the opening", false, true, true, maCancelTillOpening, maCancelTillOpening, "", ""},
        {"cash out", false, true, true, maCashOut, maCashOut, "", ""},
        {"reports", false, false, false, maReports, maReports, "", ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The till is opened or cancelled only when its state differs from the row's, so rows can
        // run in any order.
        if (Case.TillOpen != Sale().Staff().TillSessionOpen()) {
            if (Case.TillOpen)
                OpenTill();
            else
                Sale().TillDay().CancelTillOpening();
        }
        TSaleArrange(Sale()).Clerk().RestrictedEndOfDayManager = Case.Restricted;
        // Run starts as maOpenTill so that each row shows ManagerActionToRun overwrites it, with
        // maNone when it refuses or nothing is chosen.
        TManagerAction Run = maOpenTill;
        const TSaleOutcome Outcome =
            Sale().TillDay().ManagerActionToRun(Case.Chosen, Case.Reconciliation, Run);
        EXPECT_EQ(Run, Case.Run);
        // A row refuses exactly when it names a bar title.
        const bool Refused = std::string(Case.Title).empty() == false;
        EXPECT_EQ(Outcome.Done, !Refused);
        EXPECT_EQ(Outcome.HasBar, Refused);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        EXPECT_EQ(Outcome.BarValue, Case.Value);
        // Neither the refusals nor the actions run here show a box.
        EXPECT_TRUE(Outcome.Box.empty());
    }
}

TEST_F(TSaleMenusTest, TheReadGuardsStopAtTheFirstHoldUpInTheirOwnOrder)
{
    // A sale of the period in another currency, a bill still open, a clerk still clocked in
    // and the till closed: each read names the first of these it meets.
    const int32_t Sold = OpenBill(10.00);
    // The bill of 10.00 is settled and paid in full, so it counts as a sale of the period.
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    ASSERT_EQ(Bill(Sold).Status, "PAID");
    // Each sale row is marked EUR, which fails the currency check.
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='EUR';");
    // Created but not taken, so it stays open without becoming the session's bill.
    const int32_t Open = Sale().CurrentBill().CreateBill();
    AddActiveClerk(Store(), 11, "Max", "STANDARD");
    std::string Name;
    bool ClockedIn = false;
    // User 11 is now clocked in, the third hold-up.
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(11, Name, ClockedIn));
    ASSERT_TRUE(ClockedIn);
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    // Off, so the clocked-in clerk holds up both Z reads.
    Preferences.AllowZReadWhileClockedIn = false;

    const std::string Currency = "The current sales period is in EUR";
    const std::string Bills = "All bills must be closed before a Z read.";
    const std::string Clerks = "Every user in till group ";
    // The X read and the reconciled Z read meet the currency first, while the standard Z read
    // meets the open bill first.
    ExpectRefused(Sale().TillDay().CheckXRead(), "CURRENCY CHECK FAILED", Currency);
    ExpectRefused(Sale().TillDay().CheckStandardZRead(Preferences), "CLOSE ALL BILLS BEFORE Z READ",
                  Bills);
    ExpectRefused(Sale().TillDay().CheckReconciledZRead(Preferences), "CURRENCY CHECK FAILED",
                  Currency);

    // With the currency right again, the X read passes despite the open bill and the clocked-in
    // clerk, and the reconciled read now meets the closed till first.
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='GBP';");
    EXPECT_TRUE(Sale().TillDay().CheckXRead().Done);
    ExpectRefused(Sale().TillDay().CheckStandardZRead(Preferences), "CLOSE ALL BILLS BEFORE Z READ",
                  Bills);
    ExpectRefused(Sale().TillDay().CheckReconciledZRead(Preferences), "TILL ALREADY CLOSED", "");

    // The till opens with no bill open; one is opened again after.
    const auto Cancel = [this](int32_t ABillId) {
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='CANCELLED' WHERE id=:p1;",
                              {ABillId});
    };
    // The till can open only once the open bill is cancelled.
    Cancel(Open);
    OpenTill();
    // A bill opened after the till, so the bill guard is met with the till open.
    const int32_t Reopened = Sale().CurrentBill().CreateBill();
    ExpectRefused(Sale().TillDay().CheckStandardZRead(Preferences), "CLOSE ALL BILLS BEFORE Z READ",
                  Bills);
    // The reconciled read says so in its box only.
    ExpectRefused(Sale().TillDay().CheckReconciledZRead(Preferences), "", Bills);

    // With no bill open and the till open, only the clocked-in clerk is left.
    Cancel(Reopened);
    for (const bool Reconciled : {false, true}) {
        SCOPED_TRACE(Reconciled ? "reconciled" : "standard");
        const auto Check = [&] {
            return Reconciled ? Sale().TillDay().CheckReconciledZRead(Preferences)
                              : Sale().TillDay().CheckStandardZRead(Preferences);
        };
        // Both reads stop at the clocked-in clerk until the preference allows it. The preference
        // is turned off again for the next pass of the loop.
        ExpectRefused(Check(), "CLOCK OUT ALL USERS BEFORE Z READ", Clerks);
        Preferences.AllowZReadWhileClockedIn = true;
        EXPECT_TRUE(Check().Done);
        EXPECT_FALSE(Check().HasBar);
        Preferences.AllowZReadWhileClockedIn = false;
    }
}

TEST_F(TSaleMenusTest, ACashMovementAsksInTheWordsOfItsDirection)
{
    // CountTitle is filled beforehand, so the refusal is shown to clear the prompts.
    TCashMovementPrompts Prompts;
    Prompts.CountTitle = "left over";
    const TSaleOutcome Closed = Sale().TillDay().PrepareCashMovement("CASH_IN", Prompts);
    EXPECT_FALSE(Closed.Done);
    ExpectBar(Closed, "TILL CLOSED", "OPEN TILL BEFORE CASH MOVEMENTS");
    EXPECT_TRUE(Prompts.CountTitle.empty());

    OpenTill();
    struct TCase {
        const char *Type;
        const char *CountTitle;
        const char *CountText;
        const char *ReasonTitle;
        const char *ReasonText;
    };
    // The Type member is unused; the direction is given by the pair in the loop.
    const TCase In{"", "Cash In", "Enter the cash being put into the drawer.", "Cash In Reason",
                   "Reason for cash in:"};
    const TCase Out{"", "Cash Out", "Enter the cash being taken from the drawer.",
                    "Cash Out Reason", "Safe, bank, offsite or other reason:"};
    // " cash_in " is trimmed and matched without regard to case. An empty type gets the cash-out
    // prompts.
    for (const auto &[Type, Expected] : {std::pair{"CASH_IN", In}, std::pair{" cash_in ", In},
                                         std::pair{"CASH_OUT", Out}, std::pair{"", Out}}) {
        SCOPED_TRACE(Type);
        const TSaleOutcome Outcome = Sale().TillDay().PrepareCashMovement(Type, Prompts);
        EXPECT_TRUE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Prompts.CountTitle, Expected.CountTitle);
        EXPECT_EQ(Prompts.CountText, Expected.CountText);
        EXPECT_EQ(Prompts.ReasonTitle, Expected.ReasonTitle);
        EXPECT_EQ(Prompts.ReasonText, Expected.ReasonText);
    }
}

TEST_F(TSaleMenusTest, CancellingAPartialTenderNamesTheAmountPaid)
{
    // The amount is shown as GBP money and written into a fixed sentence.
    EXPECT_EQ(Sale().Tenders().CancelPartialTenderQuestion(Amount(4.50)),
              "Cancel the recorded cash/cheque tender of " + Money(Amount(4.50), "GBP") +
                  " and start payment again? Return any cash or cheque already received. The "
                  "bill items will stay in place.");
}

TEST_F(TSaleMenusTest, AClerkForcedOffTheClockIsNamedFromTheShiftsShown)
{
    // Two shifts whose ids, 4 and 9, differ from their places in the list.
    TAttendanceShiftArray Shifts(2);
    Shifts[0].Id = 4;
    Shifts[0].UserName = "Max";
    Shifts[1].Id = 9;
    Shifts[1].UserName = "Zoe";
    // Filled in so a failed lookup can be seen to leave them as they were or change them.
    std::string Name = "unchanged";
    std::string Question = "unchanged";
    // The shift is found by its id, 9, not by its index, and its user name goes into both outputs.
    ASSERT_TRUE(TSaleTillDay::ForceClockOffQuestion(Shifts, 9, Name, Question));
    EXPECT_EQ(Name, "Zoe");
    EXPECT_EQ(Question, "Force Zoe to clock off?");
    // A shift gone from the list meanwhile is not asked about.
    EXPECT_FALSE(TSaleTillDay::ForceClockOffQuestion(Shifts, 5, Name, Question));
    // An empty list finds no shift at all.
    EXPECT_FALSE(TSaleTillDay::ForceClockOffQuestion({}, 4, Name, Question));
}

// The same locks as the grid-touch test, met here through the entry methods directly, with each
// lock written straight into the store.
TEST_F(TSaleMenusTest, TheKeysThatChangeABillsLinesMeetItsLocksInTurn)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    const TPosActionButton AddOn = AddOnButton(ModifierId, "Oat milk");

    // Done, or refused with the bar's title ("" for a box alone).
    struct TKey {
        bool Done;
        const char *Title;
    };
    struct TCase {
        const char *Name;
        std::function<void(int32_t)> Lock;
        bool Refund;
        TKey Product;
        TKey AddOn;
        TKey Discount;
        TKey Subtotal;
    };
    // The unlocked and refund-mode rows add no lock.
    const auto None = [](int32_t) {};
    const TKey Locked{false, "ONLINE ORDER LOCKED"};
    const TKey CardLocked{false, "SUMUP PAYMENT LOCK"};
    const TCase Cases[] = {
        {"unlocked",
         None,
         false,
         {true, ""},
         {true, "MODIFIER ADDED"},
         {true, "ITEM DISCOUNT"},
         {true, "SUBTOTAL"}},
        // A bill rung up as a sale cannot become the refund bill.
        {"refund mode",
         None,
         true,
         {false, "OPEN A REFUND FIRST"},
         {false, "REFUND MODE ACTIVE"},
         {false, "REFUND MODE ACTIVE"},
         {true, "SUBTOTAL"}},
        {"online order",
         [this](int32_t ABillId) {
             // A received receipt row tied to the bill by its id is enough to lock the bill as an
             // online order.
             Store().Sql().ExecSQL(
                 SALES,
                 "INSERT INTO online_order_receipts (order_key, local_bill_id, status) "
                 "VALUES (:p1,:p2,'RECEIVED');",
                 {"ORDER-" + std::to_string(ABillId), ABillId});
         },
         false, Locked, Locked, Locked, Locked},
        {"pending card payment",
         [this](int32_t ABillId) { AddCardPayment(ABillId, "PENDING"); },
         false,
         CardLocked,
         CardLocked,
         CardLocked,
         {true, "SUBTOTAL"}},
        {"pending booking arrival",
         [this](int32_t ABillId) { AddArrival(ABillId, "PENDING"); },
         false,
         {false, ""},
         {false, ""},
         {false, ""},
         {false, ""}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // All modes are reset, so neither refund mode nor the subtotal discount carries over from
        // the last row.
        TSaleArrange(Sale()).Modes() = TSaleModes();
        const int32_t BillId = OpenBill();
        Case.Lock(BillId);
        // Refund mode is set after the bill is opened and locked, so the lock is met on a bill
        // that was rung up as a sale.
        TSaleArrange(Sale()).Modes().Refund = Case.Refund;
        const auto Select = [this] {
            // Selects the first line of the bill, the one OpenBill rang up, for the add-on and
            // discount keys.
            TSaleArrange(Sale()).Register().Select(TSaleArrange(Sale()).Bill().Lines.front().Id, 0);
        };
        const auto Expect = [](const TSaleOutcome &AOutcome, const TKey &AKey) {
            EXPECT_EQ(AOutcome.Done, AKey.Done);
            EXPECT_EQ(AOutcome.BarTitle, AKey.Title);
            if (!AKey.Done && std::string(AKey.Title).empty()) {
                EXPECT_FALSE(AOutcome.Box.empty());
            }
        };
        {
            SCOPED_TRACE("product");
            // Only checks whether a product key may sell; no line is added.
            Expect(Sale().Entry().CheckProductKeySale(), Case.Product);
        }
        {
            SCOPED_TRACE("add-on");
            Select();
            Expect(Sale().Entry().AddOnKey(AddOn), Case.AddOn);
            // The add-on is written to the store, so the bill is reloaded before its modifiers are
            // counted.
            ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
            EXPECT_EQ(Sale().Bill().Lines.front().Modifiers.size(), Case.AddOn.Done ? 1u : 0u);
        }
        {
            SCOPED_TRACE("discount");
            Select();
            Expect(Sale().Entry().DiscountKey("DISCOUNT:10", "Ten off"), Case.Discount);
            EXPECT_EQ(Store().Sales().LoadBillLines(BillId).front().DiscountCaption,
                      Case.Discount.Done ? "Ten off" : "");
        }
        {
            SCOPED_TRACE("subtotal");
            // Here, unlike the grid, the subtotal key goes through in refund mode and with a
            // pending card payment.
            Expect(Sale().Entry().SubtotalKey(), Case.Subtotal);
            // A refused subtotal must not leave the next discount on the whole bill.
            EXPECT_EQ(Sale().Modes().SubtotalDiscount, Case.Subtotal.Done);
        }
    }
}

TEST_F(TSaleMenusTest, ASignOnCancelledLeavesTheClerkOnOrSaysNobodyIs)
{
    // The fixture's clerk is signed on, so a cancelled sign-on leaves them on with no bar.
    const TSaleOutcome StillOn = Sale().Staff().SignOnCancelled();
    EXPECT_TRUE(StillOn.Done);
    EXPECT_FALSE(StillOn.HasBar);
    EXPECT_TRUE(Sale().SignedOn());

    // With nobody signed on, a cancelled sign-on is refused with a bar only.
    Sale().Staff().SignOff();
    const TSaleOutcome Nobody = Sale().Staff().SignOnCancelled();
    EXPECT_FALSE(Nobody.Done);
    ExpectBar(Nobody, "CLERK NOT SIGNED ON", "");
    EXPECT_TRUE(Nobody.Box.empty());
}
