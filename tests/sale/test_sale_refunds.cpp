// Refunds in the sale session on a store alone: the refund key's checks and the bill it opens,
// refund mode, the reason asked, the journal block and the store's settlement, a refund
// cancelled, and the refund bills an earlier run left unsettled.
#include "uSaleBuilder.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

bool RefundTextHas(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

size_t RefundOccurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

class TSaleRefundsTest : public TAnnsSessionTest {
protected:
    // Ann again, now as the store lists her: a standard clerk who may refund.
    void SignOnAnnWithRefunds()
    {
        TClerkSpec Ann;
        Ann.Name = "Ann";
        Ann.AllowRefunds = true;
        SignOnClerk(Sale(), Store(), Ann);
    }
    // A tender key as the screen runs it, with AScript's answers.
    void PressTender(TFunctionKeyKind AKind, TScriptedDialogs &AScript)
    {
        TFunctionKey Key;
        Key.Kind = AKind;
        Sale().Tenders().PressTenderKey(Key, TAppPreferences(), AScript);
    }
    // Whether any draw asked for a sync, or opened the drawer.
    static bool DrewSync(const TScriptedDialogs &AScript)
    {
        for (const TSaleDraw &Draw : AScript.Drawn)
            if (Draw.Outcome.RequestSync)
                return true;
        return false;
    }
    static bool DrewDrawer(const TScriptedDialogs &AScript)
    {
        for (const TSaleDraw &Draw : AScript.Drawn)
            if (Draw.Outcome.OpenDrawer)
                return true;
        return false;
    }
    // The outcome drawn with the bar titled ATitle; an empty outcome, and a failure, when none.
    static TSaleOutcome DrawnWithBar(const TScriptedDialogs &AScript, const std::string &ATitle)
    {
        for (const TSaleDraw &Draw : AScript.Drawn)
            if (Draw.Outcome.HasBar && Draw.Outcome.BarTitle == ATitle)
                return Draw.Outcome;
        ADD_FAILURE() << "no bar " << ATitle;
        return TSaleOutcome();
    }
    // A refund bill of one latte, in refund mode.
    int32_t OpenRefund()
    {
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        EXPECT_TRUE(Sale().Refunds().StartRefund().Done);
        Add(BillId, FLatteId, 1, 3.00);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
};

} // namespace

TEST_F(TSaleRefundsTest, EachCheckKeepsRefundModeShut)
{
    struct TCase {
        const char *Name;
        TClerkSpec Clerk;
        std::function<void()> Arrange;
        const char *Title;
        const char *Value;
        const char *Box;
    };
    const TCase Cases[] = {
        {"a trainee",
         {.Type = "TRAINEE", .AllowRefunds = true},
         [] {},
         "REFUNDS DISABLED",
         "TRAINING MODE",
         "Refunds are unavailable in training mode."},
        {"no right",
         {},
         [] {},
         "REFUND NOT ALLOWED",
         "",
         "This clerk is not allowed to use refunds."},
        {"a price query",
         {.AllowRefunds = true},
         [this] { Sale().Entry().StartPriceQuery(); },
         "PRICE QUERY ACTIVE",
         "PRESS CANCEL",
         ""},
        {"refund mode",
         {.AllowRefunds = true},
         [this] { Sale().Entry().SetRefundMode(true); },
         "REFUND MODE ACTIVE",
         "SELECT ITEMS",
         ""},
        {"a bill with lines",
         {.AllowRefunds = true},
         [this] { OpenBill(); },
         "FINISH CURRENT BILL FIRST",
         "",
         "Complete or cancel the current sale before starting a refund."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SignOnClerk(Sale(), Store(), Case.Clerk);
        Case.Arrange();
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome = Sale().Refunds().PressRefund(Dialogs).Outcome;
        EXPECT_TRUE(Dialogs.Drawn.empty());
        EXPECT_FALSE(Outcome.Done);
        ExpectBar(Outcome, Case.Title, Case.Value);
        EXPECT_EQ(Outcome.Box, Case.Box);
        Sale().Entry().CancelPriceQuery();
        Sale().Entry().SetRefundMode(false);
        Sale().CurrentBill().ForgetBill();
    }
    CreateBookingArrivals();
    SignOnAnnWithRefunds();
    const int32_t Booked = Sale().CurrentBill().CreateBill();
    AddArrival(Booked, "PENDING");
    Sale().CurrentBill().TakeBill(Booked);
    TScriptedDialogs Dialogs;
    const TSaleOutcome Outcome = Sale().Refunds().PressRefund(Dialogs).Outcome;
    EXPECT_FALSE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_TRUE(RefundTextHas(Outcome.Box, "Finish this booking bill")) << Outcome.Box;
}

TEST_F(TSaleRefundsTest, ARefundIsMarkedRungUpSettledAndLeavesItsTotalOnShow)
{
    SignOnAnnWithRefunds();
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    Sale().Entry().KeyIn("3");
    // The refund key's checks let the empty bill on show through, and refund mode goes on it.
    TScriptedDialogs Started;
    Sale().Refunds().PressRefund(Started);
    ASSERT_FALSE(Started.Drawn.empty());
    ExpectBar(Started.Drawn.back().Outcome, "REFUND MODE", "SELECT ITEMS");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_EQ(Bill(BillId).Notes, REFUND_BILL_NOTES);
    // The mark goes on once.
    EXPECT_TRUE(Sale().Refunds().MarkBillForRefund());

    // A tender key on the empty refund asks nothing and says why.
    TScriptedDialogs Empty;
    PressTender(fkCheque, Empty);
    EXPECT_TRUE(Empty.Asked.empty());
    ASSERT_EQ(Empty.Drawn.size(), 1u);
    ExpectBar(Empty.Drawn[0].Outcome, "THIS REFUND HAS NO ITEMS", "");
    EXPECT_EQ(Empty.Drawn[0].Outcome.Box, "This refund has no items.");
    EXPECT_TRUE(Sale().Modes().Refund);

    // With items, the cheque key asks the reason, journals the refund and settles it.
    Add(BillId, FLatteId, 2, 3.00);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    TScriptedDialogs Cheque;
    Cheque.RefundReason("Faulty");
    PressTender(fkCheque, Cheque);
    EXPECT_EQ(Cheque.Asked, std::vector<std::string>{"refund reason"});
    EXPECT_TRUE(RefundTextHas(Journal(), "|  METHOD CHEQUE  |  REASON Faulty")) << Journal();
    EXPECT_TRUE(DrewSync(Cheque));
    // Only a cash refund opens the drawer.
    EXPECT_FALSE(DrewDrawer(Cheque));
    EXPECT_EQ(Bill(BillId).Status, "REFUND");
    ExpectBar(DrawnWithBar(Cheque, "REFUND COMPLETE"), "REFUND COMPLETE",
              "-" + Money(Amount(6.00), "GBP"));
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, DisplayNo);
    EXPECT_EQ(Sale().Bill().CompletedRefundTotal, Amount(6.00));
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM sales WHERE notes=:p1;",
              {"Refund bill #" + std::to_string(DisplayNo) + " by Ann (cheque) reason: Faulty"}),
        1);

    // Out of refund mode the tender keys are the sale's again: no refund's words, no reason.
    TScriptedDialogs After;
    PressTender(fkCheque, After);
    EXPECT_TRUE(After.Asked.empty());
    for (const std::string &Bar : After.Bars())
        EXPECT_FALSE(RefundTextHas(Bar, "REFUND")) << Bar;
}

TEST_F(TSaleRefundsTest, ARefusedRefundStaysInRefundModeAndACancelledOneClosesItsBill)
{
    SignOnAnnWithRefunds();
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_TRUE(Sale().Refunds().StartRefund().Done);
    Add(BillId, FLatteId, 1, 3.00);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    Store().Sales().CloseBillWithReason(BillId, 9, "Other till", "Closed elsewhere");
    const std::string Reason =
        "The refund could not be settled because the bill is no longer open or has no items.";
    TScriptedDialogs Cash;
    Cash.RefundReason("Faulty");
    PressTender(fkCash, Cash);
    EXPECT_TRUE(Cash.Finished.empty());
    EXPECT_FALSE(DrewDrawer(Cash));
    EXPECT_FALSE(DrewSync(Cash));
    const TSaleOutcome Refused = DrawnWithBar(Cash, "REFUND NOT SETTLED");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "REFUND NOT SETTLED", Reason);
    EXPECT_EQ(Refused.Box, Reason);
    // The journal's block said the refund completed; its correction follows.
    const std::string Correction = "REFUND NOT SETTLED | Bill " + DisplayNo + " | " + Reason;
    EXPECT_TRUE(RefundTextHas(Journal(), Correction)) << Journal();
    EXPECT_LT(Journal().find("|  METHOD CASH  |  REASON Faulty"), Journal().find(Correction));
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, BillId);

    // Cancelling closes an open refund bill only, and lets the register go.
    const int32_t Open = Sale().CurrentBill().CreateBill();
    for (const int32_t Id : {BillId, Open}) {
        SCOPED_TRACE(Id);
        Sale().Entry().SetRefundMode(true);
        Sale().CurrentBill().TakeBill(Id);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        Sale().CurrentBill().HoldRows(true);
        Sale().CurrentBill().RememberRefundTotal(Amount(1.00));
        ExpectBar(Sale().Refunds().CancelRefund(), "REFUND CANCELLED", "");
        EXPECT_FALSE(Sale().Modes().Refund);
        EXPECT_EQ(Sale().Bill().Id, 0);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Bill().CompletedRefundTotal, Currency());
    }
    EXPECT_EQ(Bill(BillId).Notes, "Closed elsewhere");
    EXPECT_EQ(Bill(Open).Notes, "REFUND CANCELLED");
    EXPECT_FALSE(Sale().Refunds().CancelRefund().Done);
}

TEST_F(TSaleRefundsTest, AnUnsettledRefundIsCancelledAtStartWithAJournalLine)
{
    const int32_t Refund = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Refund));
    Add(Refund, FLatteId, 2, 3.00);
    const int32_t Sale2 = NewBill();
    Add(Sale2, FLatteId, 1, 3.00);
    Sale().Refunds().CancelUnsettledRefunds();
    EXPECT_EQ(Bill(Refund).Status, "CLOSED");
    EXPECT_EQ(Bill(Sale2).Status, "OPEN");
    EXPECT_TRUE(RefundTextHas(Journal(), "REFUND CANCELLED AT START | Bill " +
                                             std::to_string(Bill(Refund).DisplayBillNo) + " | -" +
                                             Money(Amount(6.00), "GBP") +
                                             " | Not settled before the till stopped"));
    Sale().Refunds().CancelUnsettledRefunds();
    EXPECT_EQ(RefundOccurrences(Journal(), "REFUND CANCELLED AT START"), 1u);
}

TEST_F(TSaleRefundsTest, TheRefundReasonBoxClosedWithoutAReasonCancelsTheRefund)
{
    // With a reason the refund's block is journalled and the refund goes on to its settlement,
    // here refused, as its bill was closed meanwhile: refund mode and the bill stay.
    const int32_t Given = OpenRefund();
    Store().Sales().CloseBillWithReason(Given, 9, "Other till", "Closed elsewhere");
    TScriptedDialogs Chosen;
    Chosen.RefundReason("Faulty");
    PressTender(fkCash, Chosen);
    for (const std::string &Bar : Chosen.Bars())
        EXPECT_NE(Bar, "REFUND CANCELLED|");
    DrawnWithBar(Chosen, "REFUND NOT SETTLED");
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, Given);
    EXPECT_TRUE(RefundTextHas(Journal(), "|  METHOD CASH  |  REASON Faulty")) << Journal();

    Sale().Entry().SetRefundMode(false);
    Sale().CurrentBill().ForgetBill();
    const int32_t Declined = OpenRefund();
    const std::string Before = Journal();
    TScriptedDialogs NoReason;
    NoReason.RefundReason("").Cancelled();
    PressTender(fkCheque, NoReason);
    ASSERT_FALSE(NoReason.Drawn.empty());
    // The register drawn again without the refund, then the bar.
    EXPECT_TRUE(NoReason.Drawn.front().Rows && NoReason.Drawn.front().Totals);
    const TSaleOutcome Cancelled = NoReason.Drawn.back().Outcome;
    EXPECT_FALSE(Cancelled.Done);
    ExpectBar(Cancelled, "REFUND CANCELLED", "");
    EXPECT_EQ(Cancelled.Redraw, srRegister);
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Bill(Declined).Status, "CLOSED");
    EXPECT_EQ(Bill(Declined).Notes, "REFUND CANCELLED");
    // Nothing of the declined refund is journalled.
    EXPECT_EQ(Journal(), Before);
}

TEST_F(TSaleRefundsTest, TheRefundKeyOpensABillWhenThereIsNoneAndTurnsRefundModeOnIt)
{
    TScriptedDialogs Refused;
    ExpectBar(Sale().Refunds().PressRefund(Refused).Outcome, "REFUND NOT ALLOWED", "");
    EXPECT_EQ(Sale().Bill().Id, 0);
    SignOnAnnWithRefunds();
    TScriptedDialogs Dialogs;
    const TSaleDraw Last = Sale().Refunds().PressRefund(Dialogs);
    EXPECT_TRUE(Sale().Modes().Refund);
    ASSERT_NE(Sale().Bill().Id, 0);
    EXPECT_TRUE(Last.Bill && Last.Totals && Last.Context);
    // The bill opened is drawn first with its bar, then refund mode's.
    ASSERT_EQ(Dialogs.Drawn.size(), 2u);
    EXPECT_TRUE(Dialogs.Drawn[0].Bill);
    ExpectBar(Dialogs.Drawn[1].Outcome, "REFUND MODE", "SELECT ITEMS");
    EXPECT_TRUE(Dialogs.Asked.empty());

    Sale().Entry().SetRefundMode(false);
    SignOnClerk(Sale(), Store(), {.Name = "Tina", .Type = "TRAINEE", .AllowRefunds = true});
    TScriptedDialogs Trainee;
    ExpectBar(Sale().Refunds().PressRefund(Trainee).Outcome, "REFUNDS DISABLED", "TRAINING MODE");
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_TRUE(Trainee.Drawn.empty());
}

// A refund meets a kept note as a sale does: refused, naming the journal, while the journal
// will not take what the note owes, and once it will, the kept block goes in before the
// refund's own.
TEST_F(TSaleRefundsTest, ARefundSettlesAKeptNoteFirstOrIsRefusedNamingTheJournal)
{
    const std::string DayFile = FDir->Path() + "sales/2024-03-05.txt";
    const std::string Data = FDir->Path() + "data/";
    // A card-reader sale stored without its block, as a stop leaves it.
    const int32_t Kept = NewBill();
    Add(Kept, FLatteId, 1, 3.00);
    Store().Sales().AddBillTender(Kept, "TENDER_SUMUP_CARD", "SUMUP CARD", Amount(3.00));
    ASSERT_TRUE(Store().FinalizeBillAsCash(Kept, 7, "Ann", "CARD", "Paid").Settled);
    WriteFileText(Data + ".zelko-epos.settling", std::to_string(Kept) + " AFTER\n2024-03-05 0\n");
    SignOnAnnWithRefunds();
    const int32_t Refund = OpenRefund();
    std::filesystem::remove(DayFile);
    std::filesystem::create_directories(DayFile);
    TScriptedDialogs Refused;
    Refused.RefundReason("Faulty");
    PressTender(fkCash, Refused);
    const TSaleOutcome Told = DrawnWithBar(Refused, "JOURNAL NOT WRITTEN");
    EXPECT_TRUE(RefundTextHas(Told.Box, "The sales journal could not be written, so the refund "
                                        "was not settled: The sales journal could not take the "
                                        "lines bill " +
                                            std::to_string(Bill(Kept).DisplayBillNo) + " owes it"))
        << Told.Box;
    EXPECT_FALSE(DrewDrawer(Refused));
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Bill(Refund).Status, "OPEN");
    EXPECT_EQ(SettlementUnderway(Data), Kept);

    std::filesystem::remove(DayFile);
    TScriptedDialogs Settled;
    Settled.RefundReason("Faulty");
    PressTender(fkCash, Settled);
    EXPECT_EQ(Bill(Refund).Status, "REFUND");
    const std::string Text = Journal();
    EXPECT_EQ(RefundOccurrences(Text, SUMUP_FINALISED), 1u) << Text;
    EXPECT_EQ(RefundOccurrences(Text, REFUND_COMPLETE), 1u) << Text;
    EXPECT_LT(Text.find(SUMUP_FINALISED), Text.find(REFUND_COMPLETE)) << Text;
    EXPECT_EQ(SettlementUnderway(Data), 0);
}
