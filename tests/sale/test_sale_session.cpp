// The sale session's face on a store alone: the current bill it hands out read from the store
// and whether it shows VAT, and the till's start.
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"
#include "uTillStart.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Ann signed on, with a latte to sell.
class TSaleStartTest : public TAnnsSessionTest {
protected:
    bool JournalHas(const std::string &APart) const
    {
        return Journal().find(APart) != std::string::npos;
    }
};

} // namespace

TEST_F(TSaleStartTest, TheStartClearsWhatAnEarlierRunLeft)
{
    const int32_t Training = NewBill(true);
    Add(Training, FLatteId, 1);
    const int32_t Refund = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Refund));
    Add(Refund, FLatteId, 1);
    const int32_t Open = NewBill();
    Add(Open, FLatteId, 1);
    OpenBill();
    Sale().Start();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {Training}), 0);
    EXPECT_EQ(Bill(Refund).Status, "CLOSED");
    EXPECT_EQ(Bill(Open).Status, "OPEN");
    EXPECT_TRUE(JournalHas("REFUND CANCELLED AT START"));
    // The session starts as Reset leaves it.
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Sale().Bill().Id, 0);
}

// A refund left open and a start whose journal refuses lines: the refund is cancelled all the
// same and the start's notice names it. Its line is told, not written later: nothing is kept
// to hold up the next sale, and no later start writes it.
TEST_F(TSaleStartTest, ARefundCancelTheJournalRefusesIsToldInTheStartsNotice)
{
    const int32_t Refund = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Refund));
    Add(Refund, FLatteId, 1);
    const std::string DayFile = FDir->Path() + "sales/2024-03-05.txt";
    SetJournalRefusing(DayFile, true);
    const std::string Notice = StartAsTheTill(Sale());
    EXPECT_EQ(Bill(Refund).Status, "CLOSED");
    EXPECT_EQ(Notice.rfind("The sales journal could not be written, so the cancel of refund bill " +
                               std::to_string(Bill(Refund).DisplayBillNo) +
                               " at start was not journalled: ",
                           0),
              0u)
        << Notice;
    EXPECT_NE(Notice.find(DayFile), std::string::npos) << Notice;
    EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);

    SetJournalRefusing(DayFile, false);
    SignOnAnn(Sale());
    const int32_t Sold = OpenBill(3.00);
    TFunctionKey Cash;
    Cash.Kind = fkQuickCash;
    Cash.Amount = Amount(5.00);
    TScriptedDialogs Dialogs;
    Sale().Tenders().PressTenderKey(Cash, TAppPreferences(), Dialogs);
    EXPECT_EQ(Bill(Sold).Status, "PAID");
    EXPECT_EQ(StartAsTheTill(Store()), "");
    EXPECT_TRUE(JournalHas(BILL_FINALISED));
    EXPECT_FALSE(JournalHas("REFUND CANCELLED AT START"));
}

TEST(SaleVatLines, ShowWhileVatIsChargedAtARate)
{
    const struct {
        bool Charge;
        double Rate;
        bool Shown;
    } Cases[] = {{true, 20.0, true},
                 {true, 0.001, true},
                 {true, 0.0001, false},
                 {true, 0.0, false},
                 {false, 20.0, false}};
    for (const auto &Case : Cases) {
        TAppPreferences Preferences;
        Preferences.ChargeVat = Case.Charge;
        Preferences.VatRate = Case.Rate;
        EXPECT_EQ(TSaleCurrentBill::ShowsVat(Preferences), Case.Shown)
            << Case.Charge << " " << Case.Rate;
    }
}

// A start told to stop while it reads a long day stops between two pieces, writes nothing of
// what it read and keeps the note, so the next start writes the owed line once.
TEST_F(TSaleStartTest, AStartStoppedWhileItReadsKeepsTheNoteForTheNextStart)
{
    // A cash sale cut between its block and its commit, and a long day after it.
    const int32_t BillId = OpenBill();
    Sale().Settlement().Note(BillId, sjBeforeCommit);
    Sale().Settlement().WriteNoted(Sale().Staff().TransactionLog(BILL_FINALISED, Currency()));
    const std::vector<std::string> Filler(40000, std::string(80, 'x'));
    AppendSalesLogLines(FDir->Path(), Filler, Store().Clock().NowLocal());
    const std::string Correction = "BILL NOT SETTLED AT START | Bill " +
                                   std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                   " | Not settled before the till stopped";

    // Told to stop at its second question, after the first piece.
    class TStoppingReader : public IJournalReader {
    public:
        int Asked = 0;
        bool HandedBack = false;
        void Read(TRead ARead) override
        {
            ARead([this] { return ++Asked < 2; })();
            HandedBack = true;
        }
    } Reader;
    TSaleSession Stopped(Store());
    Stopped.Start();
    bool Finished = false;
    Stopped.Settlement().RepairAtStart(Reader,
                                       [&Finished](const std::string &) { Finished = true; });
    EXPECT_TRUE(Reader.HandedBack);
    EXPECT_EQ(Reader.Asked, 2);
    EXPECT_FALSE(Finished);
    EXPECT_FALSE(JournalHas(Correction));
    EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), BillId);

    StartAsTheTill(Store());
    StartAsTheTill(Store());
    const std::string Text = Journal();
    EXPECT_EQ(Text.find(Correction), Text.rfind(Correction));
    EXPECT_TRUE(JournalHas(Correction));
    EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);
}
