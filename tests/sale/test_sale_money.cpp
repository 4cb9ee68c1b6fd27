// The sale session's last rules around the money keys on a store alone: the drawer, the card
// reader's amounts in minor units and its verified payment, the read figures, the clerks still
// clocked in and the copy receipt.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <memory>
#include <set>
#include <vector>

namespace {

bool TextHas(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

class TSaleMoneyTest : public TAnnsSessionTest {
protected:
    int32_t OpenBill(double APrice = 10.00) { return TAnnsSessionTest::OpenBill(APrice); }
    static std::string Unchanged(const std::string &AText) { return AText; }
};

} // namespace

TEST_F(TSaleMoneyTest, TheDrawerStaysShutForATraineeAndOpensForACashRefund)
{
    EXPECT_TRUE(Sale().Tenders().CheckDrawer().Done);
    EXPECT_FALSE(Sale().Tenders().CheckDrawer().HasBar);
    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    const TSaleOutcome Trainee = Sale().Tenders().CheckDrawer();
    EXPECT_FALSE(Trainee.Done);
    ExpectBar(Trainee, "DRAWER DISABLED", "TRAINING MODE");

    for (const auto &[Method, Opens] : {std::pair{"CASH", true}, std::pair{"cash", true},
                                        std::pair{"CARD", false}, std::pair{"CHEQUE", false}}) {
        SCOPED_TRACE(Method);
        EXPECT_EQ(TSaleRefunds::RefundOpensDrawer(Method), Opens);
    }
}

TEST_F(TSaleMoneyTest, MinorUnitsRoundHalfToEvenAndComeBackExact)
{
    struct TCase {
        double Major;
        int32_t Unit;
        int64_t Minor;
    };
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{0.125, 2, 12}, TCase{0.375, 2, 38}, TCase{7.5, 0, 8},
          TCase{6.5, 0, 6}, TCase{1.2345, 4, 12345}, TCase{3.0, 3, 3000}, TCase{-2.50, 2, -250}}) {
        SCOPED_TRACE(std::to_string(Case.Major) + " at " + std::to_string(Case.Unit));
        EXPECT_EQ(MajorToMinor(Amount(Case.Major).ToDouble(), Case.Unit), Case.Minor);
    }
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{1.2345, 4, 12345}, TCase{7.0, 0, 7}, TCase{0.003, 3, 3}}) {
        SCOPED_TRACE(Case.Minor);
        EXPECT_EQ(Currency::FromDouble(MinorToMajor(Case.Minor, Case.Unit)), Amount(Case.Major));
    }
}

TEST_F(TSaleMoneyTest, TheCardReaderChargesTheEntryOrTheBalanceWithinWhatIsDue)
{
    OpenBill(10.00);
    struct TCase {
        const char *Entry;
        const char *Currency;
        int32_t Unit;
        bool Done;
        int64_t Minor;
        const char *Title;
        TSaleBoxKind Kind;
        const char *BoxPart;
    };
    for (const TCase &Case :
         {TCase{"", "GBP", 2, true, 1000, "", sbWarning, ""},
          TCase{" 4 ", "gbp ", 2, true, 400, "", sbWarning, ""},
          TCase{"4,25", "GBP", 2, true, 425, "", sbWarning, ""},
          TCase{"", "GBP", 0, true, 10, "", sbWarning, ""},
          TCase{"abc", "GBP", 2, false, 0, "INVALID CARD AMOUNT", sbWarning, ""},
          TCase{"0", "GBP", 2, false, 0, "ENTER A CARD AMOUNT", sbWarning, ""},
          TCase{"0.004", "GBP", 2, false, 0, "ENTER A CARD AMOUNT", sbWarning, ""},
          TCase{"-3", "GBP", 2, false, 0, "ENTER A CARD AMOUNT", sbWarning, ""},
          TCase{"10.01", "GBP", 2, false, 0, "CARD AMOUNT EXCEEDS BALANCE", sbWarning,
                "cannot exceed the balance due of "},
          TCase{"4", "EUR", 2, false, 0, "", sbError, "currency does not match this bill"}}) {
        SCOPED_TRACE(std::string(Case.Entry) + " " + Case.Currency);
        TSaleArrange(Sale()).Keypad().Clear();
        TSaleArrange(Sale()).Keypad().Append(Case.Entry);
        int64_t Minor = 0;
        const TSaleOutcome Outcome = Sale().CardPayments().CardReaderAmount(
            TCardReaderMoney{Case.Currency, Case.Unit}, Minor);
        EXPECT_EQ(Outcome.Done, Case.Done);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        EXPECT_EQ(Outcome.HasBar, *Case.Title != '\0');
        if (Case.Done) {
            EXPECT_EQ(Minor, Case.Minor);
        }
        EXPECT_EQ(Outcome.Box.empty(), *Case.BoxPart == '\0');
        EXPECT_TRUE(TextHas(Outcome.Box, Case.BoxPart)) << Outcome.Box;
        if (!Outcome.Box.empty()) {
            EXPECT_EQ(Outcome.BoxKind, Case.Kind);
            EXPECT_FALSE(Outcome.BoxFirst);
        }
        // The entry stays until the payment is sent.
        EXPECT_EQ(Sale().Keypad().Text(), Case.Entry);
    }
    TSaleArrange(Sale()).Keypad().Clear();
    TSaleArrange(Sale()).Keypad().Append("10.01");
    int64_t Minor = 0;
    EXPECT_EQ(Sale().CardPayments().CardReaderAmount(TCardReaderMoney{"GBP", 2}, Minor).BarValue,
              Money(Amount(10.00), "GBP"));
    // Sent, the payment takes the entry with it.
    Sale().CardPayments().PaymentUnderway();
    EXPECT_EQ(Sale().Keypad().Text(), "");
}

TEST_F(TSaleMoneyTest, AVerifiedPaymentMustMatchTheBillAndTheReadersMoney)
{
    const int32_t BillId = OpenBill(10.00);
    const TCardReaderMoney Money{"GBP", 2};
    struct TCase {
        const char *Name;
        TCardReaderPayment Payment;
        bool Done;
        const char *BoxPart;
    };
    for (const TCase &Case :
         {TCase{"matching", {BillId, 1000, "gbp", 2, "ZLKW-1-A"}, true, ""},
          TCase{"another bill",
                {BillId + 1, 1000, "GBP", 2, "ZLKW-1-A"},
                false,
                "belongs to a different bill"},
          TCase{"no amount", {BillId, 0, "GBP", 2, "ZLKW-1-A"}, false, "does not match"},
          TCase{"other currency", {BillId, 1000, "EUR", 2, "ZLKW-1-A"}, false, "does not match"},
          TCase{
              "other minor unit", {BillId, 1000, "GBP", 3, "ZLKW-1-A"}, false, "does not match"}}) {
        SCOPED_TRACE(Case.Name);
        const TSaleOutcome Outcome =
            Sale().CardPayments().CheckCardReaderPayment(Case.Payment, Money);
        EXPECT_EQ(Outcome.Done, Case.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_TRUE(TextHas(Outcome.Box, Case.BoxPart)) << Outcome.Box;
        if (!Case.Done) {
            EXPECT_EQ(Outcome.BoxKind, sbError);
        }
    }
    Sale().CurrentBill().ForgetBill();
    EXPECT_FALSE(
        Sale().CardPayments().CheckCardReaderPayment({0, 1000, "GBP", 2, "ZLKW-1-A"}, Money).Done);
}

TEST_F(TSaleMoneyTest, AVerifiedPaymentsTenderIsRecordedOnceAndItsBillSettlesByIt)
{
    const int32_t BillId = OpenBill(10.00);
    EXPECT_FALSE(Sale().Tenders().NothingDue());
    const TCardReaderPayment Payment{BillId, 1000, "GBP", 2, "ZLKW-1-AB"};
    for (int Press = 0; Press < 2; ++Press) {
        SCOPED_TRACE(Press);
        Currency Paid;
        EXPECT_TRUE(Sale().CardPayments().RecordCardReaderTender(Payment, Paid, Unchanged).Done);
        EXPECT_EQ(Paid, Amount(10.00));
        EXPECT_EQ(Tenders(BillId), 1);
    }
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_TRUE(Sale().Tenders().NothingDue());
    EXPECT_EQ(Sale().Bill().Tenders.front().TenderCaption, "SUMUP CARD");

    // The same reference for another amount is refused, and the store's words reach the clerk
    // through the cleaner.
    Currency Paid;
    const TSaleOutcome Refused = Sale().CardPayments().RecordCardReaderTender(
        {BillId, 500, "GBP", 2, "ZLKW-1-AB"}, Paid,
        [](const std::string &AText) { return "[" + AText + "]"; });
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "SUMUP PAID - BILL OPEN", "LOCAL TENDER NOT SAVED");
    EXPECT_EQ(Refused.BoxKind, sbError);
    EXPECT_FALSE(Refused.BoxFirst);
    EXPECT_TRUE(TextHas(Refused.Box, "Do not charge the customer again.\n\n[The external"))
        << Refused.Box;
    EXPECT_EQ(Tenders(BillId), 1);

    // Once settled, the bill leaves with the entry and the whole-bill discount mode.
    TSaleArrange(Sale()).Keypad().Append("5");
    TSaleArrange(Sale()).Modes().SubtotalDiscount = true;
    Sale().CardPayments().ForgetCardReaderBill();
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
}

TEST_F(TSaleMoneyTest, AnUnverifiedPaymentLeavesTheBillOpenOrLocked)
{
    struct TCase {
        bool NotTaken;
        bool Recovered;
        const char *Title;
        const char *Value;
        const char *Start;
        const char *Next;
    };
    for (const TCase &Case :
         {TCase{true, false, "SUMUP PAYMENT NOT TAKEN", "",
                "SumUp reports that the payment was not completed.", "can be tried again."},
          TCase{true, true, "SUMUP PAYMENT NOT TAKEN", "",
                "SumUp reports that this payment was not completed.", "can be tried again."},
          TCase{false, false, "SUMUP PAYMENT PENDING", "DO NOT TAKE ANOTHER PAYMENT",
                "The SumUp outcome is not verified.",
                "Press Card to recover and check this same payment."},
          TCase{false, true, "SUMUP PAYMENT PENDING", "DO NOT TAKE ANOTHER PAYMENT",
                "The SumUp outcome is not verified.",
                "Press Card to check this same payment again."}}) {
        SCOPED_TRACE(std::string(Case.Title) + (Case.Recovered ? " recovered" : ""));
        const TSaleOutcome Outcome =
            Sale().CardPayments().CardReaderNotSettled(Case.NotTaken, Case.Recovered, "Declined.");
        EXPECT_FALSE(Outcome.Done);
        ExpectBar(Outcome, Case.Title, Case.Value);
        EXPECT_EQ(Outcome.BoxKind, sbWarning);
        EXPECT_FALSE(Outcome.BoxFirst);
        EXPECT_EQ(Outcome.Box.rfind(Case.Start, 0), 0u) << Outcome.Box;
        EXPECT_TRUE(TextHas(Outcome.Box, std::string(Case.Next) + "\n\nDeclined.")) << Outcome.Box;
    }
}

TEST_F(TSaleMoneyTest, TheReadsCountThePeriodAndTheClockedInClerksAreListed)
{
    OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    const TPosReadSummary Summary = Sale().TillDay().CurrentReadSummary();
    EXPECT_EQ(Summary.TransactionCount, 1);
    EXPECT_EQ(Summary.CashTotal, Amount(10.00));

    const int32_t Group = Store().Core().LoadPreferences().TillGroupNumber;
    TAttendanceShiftArray Shifts;
    const TSaleOutcome Nobody = Sale().TillDay().ClockedInUsers(Group, Shifts);
    EXPECT_FALSE(Nobody.Done);
    ExpectBar(Nobody, "NO USERS CLOCKED IN", "");
    EXPECT_EQ(Nobody.Box, "No users are clocked in for till group " + std::to_string(Group) + ".");
    EXPECT_EQ(Nobody.BoxKind, sbInformation);
    EXPECT_TRUE(Nobody.BoxFirst);

    AddActiveClerk(Store(), 11, "Max", "STANDARD");
    std::string Name;
    bool ClockedIn = false;
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(11, Name, ClockedIn));
    ASSERT_TRUE(ClockedIn);
    EXPECT_TRUE(Sale().TillDay().ClockedInUsers(Group, Shifts).Done);
    ASSERT_EQ(Shifts.size(), 1u);
    EXPECT_EQ(Shifts.front().UserName, "Max");
}

TEST_F(TSaleMoneyTest, TheCopyReceiptIsTheLatestCompletedBillAndIsJournalled)
{
    TPreviousReceipt Receipt;
    const TSaleOutcome None = Sale().TillDay().PreviousReceipt(Receipt);
    EXPECT_FALSE(None.Done);
    ExpectBar(None, "NO PREVIOUS RECEIPT", "");
    EXPECT_EQ(None.Box, "There is no completed receipt to print.");
    EXPECT_EQ(None.BoxKind, sbInformation);
    EXPECT_TRUE(None.BoxFirst);

    const int32_t BillId = OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(12.00), "CASH").Stage,
              tsSettled);
    // A bill still open is not a receipt.
    OpenBill(3.00);
    ASSERT_TRUE(Sale().TillDay().PreviousReceipt(Receipt).Done);
    EXPECT_EQ(Receipt.BillId, BillId);
    EXPECT_EQ(Receipt.Summary.Id, BillId);
    EXPECT_EQ(Receipt.Lines.size(), 1u);
    ASSERT_EQ(Receipt.Tenders.size(), 1u);
    EXPECT_EQ(Receipt.Tenders.front().Amount, Amount(12.00));

    struct TCase {
        int32_t DisplayNo;
        int32_t BillNo;
        const char *Number;
    };
    for (const TCase &Case : {TCase{31, 5, "31"}, TCase{0, 5, "5"}}) {
        SCOPED_TRACE(Case.Number);
        Receipt.Summary.DisplayBillNo = Case.DisplayNo;
        Receipt.Summary.BillNo = Case.BillNo;
        const TSaleOutcome Printed = Sale().TillDay().PreviousReceiptPrinted(Receipt);
        ExpectBar(Printed, "COPY RECEIPT PRINTED", std::string("BILL ") + Case.Number);
        EXPECT_EQ(Printed.JournalEvent,
                  std::string("PRINT PREVIOUS RECEIPT | Bill ") + Case.Number);
    }
}
