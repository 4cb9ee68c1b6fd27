// Tenders in the sale session on a store alone, pressed on the grid as the till presses them:
// where the cash, quick-cash, cheque and card keys go from each state of the bill and the
// modes, the amounts they take, recording a tender and settling the bill (a split tender
// pressed whole), refused settlements, training bills, the drawer, No Sale, cancelling a
// partial tender and amounts in minor units.
#include "uSaleCardPayments.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleSettlement.h"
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

// Searches for a substring so the journal and box checks can look for one phrase without matching
// the whole text.
bool Contains(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

// Counts every match, overlapping ones included, because each search restarts one character past
// the last hit.
size_t TenderOccurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

// The box text shown when the bill has a booking arrival still pending. The tests recognise the
// prepaid offer by this exact text.
const char PREPAID_BOX[] = "Retry this pending arrival from Bookings before settling its bill.";

// The cancel key's question in full. The amount is formatted as money the same way the bar values
// are.
std::string CancelQuestion(Currency APaid)
{
    return "Cancel the recorded cash/cheque tender of " + Money(APaid, "GBP") +
           " and start payment again? Return any cash or cheque already received. The "
           "bill items will stay in place.";
}

// The last outcome drawn with a bar.
TSaleOutcome LastShown(const TScriptedDialogs &ADialogs)
{
    // Walks back from the newest draw and skips draws without a bar, such as a redraw of the bill.
    // If no draw has a bar, it records a failure and returns an empty outcome.
    for (auto Drawn = ADialogs.Drawn.rbegin(); Drawn != ADialogs.Drawn.rend(); ++Drawn)
        if (Drawn->Outcome.HasBar)
            return Drawn->Outcome;
    ADD_FAILURE() << "no bar drawn";
    return TSaleOutcome();
}

bool DrawerOpened(const TScriptedDialogs &ADialogs)
{
    // True if any outcome drawn during the press asked for the drawer, whichever draw it came in.
    for (const TSaleDraw &Drawn : ADialogs.Drawn)
        if (Drawn.Outcome.OpenDrawer)
            return true;
    return false;
}

// The script that also keeps what each cash question offered, and the entry when it was asked.
class TCashDialogs : public TScriptedDialogs {
public:
    // Holds a reference to the keypad so each question can record the entry as it stood when
    // asked; the keypad must outlive the script.
    explicit TCashDialogs(const TKeypadEntry &AKeypad) : FKeypad(AKeypad) {}
    // The offer and the entry are recorded first, and then the scripted answer decides the amount
    // as usual.
    bool KeyCashAmount(Currency AOffered, Currency &AAmount) override
    {
        Offered.push_back(AOffered);
        EntryWhenAsked.push_back(FKeypad.Text());
        return TScriptedDialogs::KeyCashAmount(AOffered, AAmount);
    }

    std::vector<Currency> Offered;
    std::vector<std::string> EntryWhenAsked;

private:
    const TKeypadEntry &FKeypad;
};

class TSaleTenderTest : public TAnnsSessionTest {
protected:
    // Only the kind is set, because PressTenderKey and PressCard switch on the kind.
    static TFunctionKey Key(TFunctionKeyKind AKind)
    {
        TFunctionKey Pressed;
        Pressed.Kind = AKind;
        return Pressed;
    }
    // The cash key's tender: recorded, and the bill settled when nothing is left to pay.
    TTenderResult TakeCash(double AAmount)
    {
        // The code, caption and method are passed directly, so the keypad entry plays no part in
        // what is tendered.
        return Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(AAmount), "CASH");
    }
    // A refund bill of one latte, in refund mode.
    int32_t OpenRefund()
    {
        // Refund mode is started while the bill is still empty, and the latte is added afterwards,
        // since starting a refund refuses a bill that already has lines.
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        EXPECT_TRUE(Sale().Refunds().StartRefund().Done);
        Add(BillId, FLatteId, 1, 3.00);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
    // A bill of one AProductId at 17.50, current and read.
    int32_t OpenBillOf(int32_t AProductId)
    {
        // The line is added before the bill is taken, so reading it into the session includes the
        // item.
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Add(BillId, AProductId, 1, 17.50);
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
    int32_t OpenEmptyBill()
    {
        // A bill with no lines, current in the session, for the checks that refuse an empty bill.
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
    // Tia, a trainee the store lists, signed on.
    void SignOnTrainee()
    {
        // The first call creates the trainee and remembers the id. Later calls sign that same user
        // on again, so each call meets the same trainee; the 1 is passed as given.
        if (FTraineeId == 0) {
            FTraineeId = SignOnClerk(Sale(), Store(), TClerkSpec{.Name = "Tia", .Type = "TRAINEE"});
            return;
        }
        TSignOnAnswer Tia;
        Tia.UserId = FTraineeId;
        Tia.Name = "Tia";
        Sale().Staff().SignOn(Tia, 1);
        EXPECT_EQ(Sale().Clerk().UserId, FTraineeId);
    }
    std::vector<TPosBillTender> Tendered(int32_t ABillId)
    {
        // Reads the rows straight from the store, so the count includes rows added behind the
        // session's back.
        return Store().Sales().LoadBillTenders(ABillId);
    }

    // A touch on the grid's function key ACode. The keys sale entry hands back run as the
    // screen runs them (the card key on an external terminal), and what they return is drawn;
    // FEntryAfterKey is the keypad entry as that key left it.
    void Press(const std::string &ACode, TScriptedDialogs &ADialogs)
    {
        // The button carries the code as its caption too. The code decides which key the sale
        // entry recognises.
        TPosActionButton Button;
        Button.ActionKind = pakFunction;
        Button.FunctionCode = ACode;
        Button.Caption = ACode;
        const TAppPreferences Preferences;
        // Runs the keys that sale entry hands back, as the screen would, and draws what they
        // return. Cash, cheque and quick cash go through PressTenderKey.
        const auto RunOther = [&](const TFunctionKey &AKey) {
            TSaleDraw Ran;
            switch (AKey.Kind) {
            case fkCash:
            case fkCheque:
            case fkQuickCash:
                Ran = Sale().Tenders().PressTenderKey(AKey, Preferences, ADialogs);
                break;
            case fkCard: {
                TCardKey Card;
                // The card key always goes to an external terminal, so no card reader is contacted
                // and the key records a keyed card tender.
                Card.Provider = cpExternalTerminal;
                Card.ProviderName = "Terminal";
                Ran = Sale().CardPayments().PressCard(Card, Preferences, ADialogs);
                break;
            }
            case fkCancelTender:
                Ran = Sale().Tenders().PressCancelTender(ADialogs);
                break;
            case fkNoSale:
                Ran = TSaleDraw::Of(Sale().Tenders().NoSale());
                break;
            // Any other kind handed back fails the test, because only these keys are expected.
            default:
                ADD_FAILURE() << "unexpected key " << AKey.Code;
                break;
            }
            // The entry is recorded after the handed-back key has run, before its result is drawn.
            FEntryAfterKey = Sale().Keypad().Text();
            ADialogs.Draw(Ran);
        };
        // The entry is recorded before the press, so a key that sale entry settles without handing
        // it back leaves FEntryAfterKey as the entry before the press.
        FEntryAfterKey = Sale().Keypad().Text();
        ADialogs.Draw(Sale().Entry().Press(Button, Preferences, ADialogs, RunOther));
    }

    std::string FEntryAfterKey;
    int32_t FTraineeId = 0;
};

} // namespace

// Each case presses the cheque key on a new 17.50 bill. An empty entry tenders the whole 17.50 and
// settles the bill. "12,50" and " 12.50 " leave 5.00 due. A refused entry tenders nothing and
// stays keyed.
TEST_F(TSaleTenderTest, TheKeyedAmountIsTheEntryOrTheBalanceDue)
{
    struct TCase {
        const char *Entry;
        bool Taken;
        double Amount;
        std::string Bar;
    };
    // A taken amount is tendered and the entry goes; a refused one stays keyed.
    for (const TCase &Case :
         {TCase{"", true, 17.50, "BILL FINALISED|"},
          TCase{"12,50", true, 12.50, "BALANCE DUE|" + Money(Amount(5.00), "GBP")},
          TCase{" 12.50 ", true, 12.50, "BALANCE DUE|" + Money(Amount(5.00), "GBP")},
          TCase{"abc", false, 0, "INVALID CHEQUE AMOUNT|"},
          TCase{"1e12", false, 0, "INVALID CHEQUE AMOUNT|"},
          TCase{"0", false, 0, "ENTER A CHEQUE AMOUNT|"},
          TCase{"-5", false, 0, "ENTER A CHEQUE AMOUNT|"}}) {
        SCOPED_TRACE(Case.Entry);
        // A fresh bill per case keeps the row count and the bar independent of earlier cases.
        const int32_t BillId = OpenBill();
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn(Case.Entry);
        TScriptedDialogs Dialogs;
        Press("CHEQUE", Dialogs);
        EXPECT_EQ(Dialogs.Bars(), std::vector<std::string>{Case.Bar});
        const std::vector<TPosBillTender> Taken = Tendered(BillId);
        if (Case.Taken) {
            ASSERT_EQ(Taken.size(), 1u);
            EXPECT_EQ(Taken[0].Amount, Amount(Case.Amount));
            EXPECT_EQ(FEntryAfterKey, "");
        } else {
            EXPECT_TRUE(Taken.empty());
            EXPECT_EQ(FEntryAfterKey, Case.Entry);
        }
        // The bill is dropped so the next case's OpenBill starts anew, whether or not this one
        // settled.
        Sale().CurrentBill().ForgetBill();
    }

    // The till's regional format decides what an entry means, for the card key too, which
    // names its own amount.
    Sale().Start(TNumberFormat{",", "."});
    SignOnAnn(Sale());
    const int32_t BillId = OpenBill();
    // Both keys refuse "3.00" with their own name in the title. This shows the card key reads its
    // amount through the same format.
    for (const char *Code : {"CHEQUE", "CARD"}) {
        SCOPED_TRACE(Code);
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn("3.00");
        TScriptedDialogs Refused;
        Press(Code, Refused);
        EXPECT_EQ(Refused.Bars(),
                  std::vector<std::string>{"INVALID " + std::string(Code) + " AMOUNT|"});
    }
    Sale().Entry().ClearEntry();
    // The card key takes "3,00" as a 3.00 tender row, since the terminal in Press records a keyed
    // card tender.
    Sale().Entry().KeyIn("3,00");
    TScriptedDialogs Taken;
    Press("CARD", Taken);
    ASSERT_EQ(Tendered(BillId).size(), 1u);
    EXPECT_EQ(Tendered(BillId)[0].Amount, Amount(3.00));
}

TEST_F(TSaleTenderTest, TheCashKeyAsksForMoreThanAFractionOfAPennyAndRefusesNothing)
{
    struct TCase {
        double Left;
        bool Done;
        bool Ask;
    };
    // Each case opens a new bill with 17.50 minus Left already paid in cash. Only the cases that
    // ask get a scripted cash question, and it is cancelled, so nothing is tendered.
    for (const TCase &Case :
         {TCase{17.50, true, true}, TCase{0.0041, true, true}, TCase{0.0040, true, false},
          TCase{0.0030, true, false}, TCase{0.0, false, false}}) {
        SCOPED_TRACE(Case.Left);
        const int32_t BillId = OpenBill();
        Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(17.50 - Case.Left));
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        // Before counts the rows already there, which is the one paid row from the setup.
        const size_t Before = Tendered(BillId).size();
        TCashDialogs Dialogs(Sale().Keypad());
        if (Case.Ask)
            Dialogs.Cash(Currency()).Cancelled();
        Press("TENDER_CASH", Dialogs);
        const std::vector<TPosBillTender> Taken = Tendered(BillId);
        // Three outcomes: nothing to pay, shown with a box before the bar and no question; an
        // offer of the balance that is cancelled; or a fraction tendered unasked that settles the
        // bill.
        if (!Case.Done) {
            const TSaleOutcome Outcome = LastShown(Dialogs);
            ExpectBar(Outcome, "NOTHING TO PAY", "");
            EXPECT_EQ(Outcome.Box, "Nothing to pay.");
            EXPECT_TRUE(Outcome.BoxFirst);
            EXPECT_TRUE(Dialogs.Asked.empty());
            EXPECT_EQ(Taken.size(), Before);
        } else if (Case.Ask) {
            // The balance due is offered; cancelled, nothing is tendered.
            EXPECT_EQ(Dialogs.Offered, std::vector<Currency>{Amount(Case.Left)});
            EXPECT_EQ(Taken.size(), Before);
        } else {
            // A fraction is tendered exactly, unasked, and the bill settles.
            EXPECT_TRUE(Dialogs.Asked.empty());
            ASSERT_EQ(Taken.size(), Before + 1);
            EXPECT_EQ(Taken.back().Amount, Amount(Case.Left));
            EXPECT_EQ(Bill(BillId).Status, "PAID");
        }
        // The bill is dropped so the next case's OpenBill starts anew, whether or not this one
        // settled.
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleTenderTest, ATenderNeedsABillWithItemsOutsideRefundMode)
{
    // The cash key's own check shows its box first; the tender's, which the quick-cash key
    // meets, is on the bar only.
    const auto Check = [this](const char *ATitle, const char *ABox) {
        // The cash key meets the ready check, which shows its box before the bar.
        TScriptedDialogs Cash;
        Press("TENDER_CASH", Cash);
        const TSaleOutcome Ready = LastShown(Cash);
        EXPECT_FALSE(Ready.Done);
        ExpectBar(Ready, ATitle, "");
        EXPECT_EQ(Ready.Box, ABox);
        EXPECT_TRUE(Ready.BoxFirst);
        TScriptedDialogs Quick;
        // The quick-cash key meets only the tender's check, so the same title comes on the bar
        // with no box.
        Press("QUICK_5", Quick);
        const TSaleOutcome Tender = LastShown(Quick);
        EXPECT_FALSE(Tender.Done);
        ExpectBar(Tender, ATitle, "");
        EXPECT_TRUE(Tender.Box.empty());
    };
    // With no bill, the cash key's box asks for a bill before cashing off.
    Check("OPEN A BILL FIRST", "Open or create a bill before cashing off.");
    OpenEmptyBill();
    Check("THIS BILL HAS NO ITEMS", "This bill has no items.");

    const int32_t BillId = OpenBill();
    TScriptedDialogs Cash;
    // The cash question is answered by cancelling, so nothing is recorded by the cash key.
    Cash.Cash(Currency()).Cancelled();
    Press("TENDER_CASH", Cash);
    EXPECT_EQ(Cash.Asked, std::vector<std::string>{"cash tendered"});
    TScriptedDialogs Quick;
    // QUICK_5 tenders 5.00 at once without a question, giving the single row counted below.
    Press("QUICK_5", Quick);
    EXPECT_EQ(Tenders(BillId), 1);
    // No key records a tender in refund mode, each finishes the refund instead; the check
    // refuses one all the same.
    Sale().Entry().SetRefundMode(true);
    // The bill still holds the quick-cash tender. In refund mode the tender check refuses all the
    // same.
    ExpectBar(Sale().Tenders().CheckTender(), "REFUND MODE", "USE CASH OR CARD");
}

TEST_F(TSaleTenderTest, APartTenderLeavesABalanceAndTheRestSettlesTheBillWithChange)
{
    const int32_t BillId = OpenBill();
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    const TTenderResult Part = TakeCash(10.00);
    EXPECT_GT(Part.Taken.TenderId, 0);
    EXPECT_TRUE(Part.Taken.OpensDrawer);
    EXPECT_EQ(Part.Stage, tsBalanceDue);
    const TSaleOutcome &Due = Part.Outcome;
    EXPECT_FALSE(Due.Done);
    ExpectBar(Due, "BALANCE DUE", Money(Amount(7.50), "GBP"));
    EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));

    // The "5" is keyed through sale entry. TakeCash never reads it, but settling clears it.
    Sale().Entry().KeyIn("5");
    const TTenderResult Rest = TakeCash(10.00);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    ASSERT_EQ(Rest.Stage, tsSettled);
    EXPECT_EQ(Rest.Taken.FinalBalance, Amount(-2.50));
    const TSaleOutcome &Settled = Rest.Outcome;
    ASSERT_TRUE(Settled.Done);
    // The back office hears of a settled sale at once.
    EXPECT_TRUE(Settled.RequestSync);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales WHERE notes=:p1;",
                    {"Paid bill #" + std::to_string(DisplayNo) + " by Ann (cash)"}),
              1);
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED\r\n"));

    Sale().Tenders().RememberSettledBill();
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, DisplayNo);
    EXPECT_EQ(Sale().Bill().Summary.UserName, "Ann");
    EXPECT_TRUE(Sale().Tenders().PrintsKitchenAtCompletion());
    Sale().Entry().KeyIn("9");
    Sale().Tenders().ForgetCompletedBill();
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Keypad().Text(), "9");
    // The entry is cleared so the presses below start with an empty keypad.
    Sale().Entry().ClearEntry();

    // The completed bill's message: the change or the bill finalised, and a receipt that did
    // not print; the change stays on show.
    struct TCase {
        const char *Key;
        double Cash;
        bool Printed;
        const char *Title;
        std::string Value;
        double Change;
    };
    // Each case presses a real key on a new 17.50 bill. Cash given as 20.00 leaves 2.50 change. A
    // cheque with an empty entry tenders the whole balance and leaves no change. The printed flag
    // decides whether the unprinted note appears.
    for (const TCase &Case :
         {TCase{"TENDER_CASH", 20.00, true, "CHANGE DUE", Money(Amount(2.50), "GBP"), 2.50},
          TCase{"TENDER_CASH", 20.00, false, "CHANGE DUE",
                Money(Amount(2.50), "GBP") + " RECEIPT NOT PRINTED", 2.50},
          TCase{"CHEQUE", 0.0, true, "BILL FINALISED", "", 0.0},
          TCase{"CHEQUE", 0.0, false, "BILL FINALISED", "RECEIPT NOT PRINTED", 0.0}}) {
        SCOPED_TRACE(Case.Value);
        OpenBill();
        TScriptedDialogs Dialogs;
        // Only the cash key asks an amount, so the cheque cases script no answer.
        if (Case.Cash > 0)
            Dialogs.Cash(Amount(Case.Cash));
        Dialogs.ReceiptPrints = Case.Printed;
        Press(Case.Key, Dialogs);
        ExpectBar(LastShown(Dialogs), Case.Title, Case.Value);
        EXPECT_EQ(Sale().Bill().CompletedChange, Amount(Case.Change));
    }
}

TEST_F(TSaleTenderTest, ASplitTenderIsOneCallPerKeyAndTheLastSettlesAndPrintsTheBill)
{
    const int32_t BillId = OpenBill();
    // Default preferences are enough here; the keys under test do not depend on any setting being
    // changed.
    const TAppPreferences Preferences;

    // A cheque for part, keyed on the keypad: no question, the balance left on the bar.
    Sale().Entry().KeyIn("10");
    TScriptedDialogs Cheque;
    // The keyed 10 is tendered against 17.50 with no question asked. The draw reports Context, and
    // the bar shows the 7.50 left.
    const TSaleDraw ChequeDone =
        Sale().Tenders().PressTenderKey(Key(fkCheque), Preferences, Cheque);
    EXPECT_TRUE(ChequeDone.Context);
    EXPECT_TRUE(Cheque.Asked.empty());
    EXPECT_TRUE(Cheque.Finished.empty());
    EXPECT_EQ(Cheque.Bars(),
              (std::vector<std::string>{"BALANCE DUE|" + Money(Amount(7.50), "GBP")}));
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Bill(BillId).Status, "OPEN");

    // The cash key asks for the cash handed over, then settles, opens the drawer and prints.
    TScriptedDialogs Cash;
    // 20.00 against the 7.50 still due gives the -12.50 final balance checked below.
    Cash.Cash(Amount(20.00));
    // The receipt is scripted to fail, so the change bar carries the unprinted note.
    Cash.ReceiptPrints = false;
    Sale().Tenders().PressTenderKey(Key(fkCash), Preferences, Cash);
    EXPECT_EQ(Cash.Asked, (std::vector<std::string>{"cash tendered"}));
    EXPECT_EQ(Tenders(BillId), 2);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    ASSERT_EQ(Cash.Finished.size(), 1u);
    EXPECT_TRUE(Cash.Finished[0].OpenDrawer);
    EXPECT_TRUE(Cash.Finished[0].KitchenTicket);
    EXPECT_EQ(Cash.Finished[0].FinalBalance, Amount(-12.50));
    EXPECT_EQ(Cash.Bars(), (std::vector<std::string>{"CHANGE DUE|" + Money(Amount(12.50), "GBP") +
                                                     " RECEIPT NOT PRINTED"}));
    // The settled bill left the session; its number and change stay on show.
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Bill().CompletedChange, Amount(12.50));
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED\r\n"));

    // With nothing on the bill, the cash key says so and asks nothing.
    TScriptedDialogs Nothing;
    // The settled bill has left the session, so this press meets a session with no bill.
    Sale().Tenders().PressTenderKey(Key(fkCash), Preferences, Nothing);
    EXPECT_TRUE(Nothing.Asked.empty());
    EXPECT_TRUE(Nothing.Finished.empty());
}

TEST_F(TSaleTenderTest, ARefusedSettlementTakesItsTenderBackAndCorrectsTheJournal)
{
    struct TCase {
        const char *Name;
        std::function<int32_t()> Open;
        std::function<void(int32_t)> Break;
        const char *Title;
        const char *Reason;
    };
    // One case stores the open bill at a table for another clerk between the two tenders. The
    // other case's product is counted with no stock from the start, so its Break does nothing.
    const TCase Cases[] = {
        {"stored elsewhere", [this] { return OpenBill(); },
         [this](int32_t ABillId) {
             // Storing the bill moves it out of the open state, which makes the settlement's check
             // fail.
             EXPECT_TRUE(Store().Sales().StoreBillAtTable(ABillId, 1, "Jo"));
         },
         "BILL NOT SETTLED",
         "The bill could not be settled because it is no longer open or has no items."},
        {"out of stock", [this] { return OpenBillOf(AddProduct(Counted("Latte", 0))); },
         [](int32_t) {}, "OUT OF STOCK", "Out of stock: Latte"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = Case.Open();
        const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
        // The first 10.00 is taken while the bill can still be paid, so only the settlement
        // triggered by the second tender fails.
        TakeCash(10.00);
        Case.Break(BillId);
        const TTenderResult Rest = TakeCash(10.00);
        EXPECT_EQ(Rest.Stage, tsKeptOpen);
        EXPECT_EQ(Rest.Taken.TenderId, 0);
        const TSaleOutcome &Outcome = Rest.Outcome;
        EXPECT_FALSE(Outcome.Done);
        EXPECT_FALSE(Outcome.RequestSync);
        ExpectBar(Outcome, Case.Title, Case.Reason);
        EXPECT_EQ(Outcome.Box, Case.Reason);
        EXPECT_EQ(Outcome.BoxKind, sbWarning);
        EXPECT_FALSE(Outcome.BoxFirst);
        EXPECT_EQ(Outcome.JournalEvent,
                  "BILL NOT SETTLED | Bill " + DisplayNo + " | " + Case.Reason);
        // The earlier part stays; the last tender goes, and the journal keeps its block.
        EXPECT_EQ(Tenders(BillId), 1);
        EXPECT_EQ(SalesOfBill(BillId), 0);
        EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));
        // The journal keeps the bill's block header, and the refusal adds a correcting line rather
        // than removing that block.
        EXPECT_TRUE(Contains(Journal(), "BILL " + DisplayNo + "  |"));
        // Zero means no settlement note is left behind after the refusal.
        EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleTenderTest, AJournalThatCannotBeWrittenTakesTheTenderBack)
{
    const int32_t BillId = OpenBill();
    // A directory is created where the day's journal file would go, so writing the journal fails.
    std::filesystem::create_directories(FDir->Path() + "sales/2024-03-05.txt");
    const TTenderResult Taken = TakeCash(20.00);
    EXPECT_EQ(Taken.Stage, tsKeptOpen);
    const TSaleOutcome &Outcome = Taken.Outcome;
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.JournalEvent.empty());
    EXPECT_EQ(Outcome.BarTitle, "JOURNAL NOT WRITTEN");
    EXPECT_TRUE(Outcome.Box.rfind("The sales journal could not be written, so the bill was not "
                                  "settled: ",
                                  0) == 0)
        << Outcome.Box;
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Bill(BillId).Status, "OPEN");

    // A write refused at its sync may have left the block after all: the note stays, and the
    // next sale corrects the block it finds before writing its own.
    EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), BillId);
    // Removing the directory lets the journal be written again.
    std::filesystem::remove(FDir->Path() + "sales/2024-03-05.txt");
    // A finalised block is appended straight to the journal. It stands for lines that reached the
    // file even though the write reported failure.
    AppendSalesLogLines(FDir->Path(), Sale().Staff().TransactionLog(BILL_FINALISED, Amount(-2.50)),
                        Store().Clock().NowLocal());
    // The same bill is still current with no tenders, so 20.00 settles its 17.50. Before writing
    // its own block, the settlement corrects the block it finds.
    EXPECT_EQ(TakeCash(20.00).Stage, tsSettled);
    const std::string Text = Journal();
    const std::string Late = "BILL NOT SETTLED LATE | Bill " +
                             std::to_string(Bill(BillId).DisplayBillNo) +
                             " | Not settled; the journal refused its lines when they were due";
    // The late correction appears once, and before the new finalised block, so a reader of the
    // journal meets the correction first.
    ASSERT_NE(Text.find(Late), std::string::npos) << Text;
    EXPECT_EQ(Text.find(Late), Text.rfind(Late)) << Text;
    EXPECT_LT(Text.find(Late), Text.rfind("BILL FINALISED\r\n")) << Text;
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    // The note is cleared once the bill finally settles.
    EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);
}

// A card-reader sale stored without the block a stop cut off, its note kept by a start the
// journal refused: the next sale is refused naming the journal while the journal still refuses
// the kept lines, and the note is kept; once the journal takes them, they go in first.
TEST_F(TSaleTenderTest, ANoteStillOwedRefusesTheSaleUntilTheJournalTakesItsLines)
{
    // The kept bill is opened and then dropped, paid by the card reader, and finalised in the
    // store directly, so its journal lines were never written.
    const int32_t Kept = OpenBill();
    Sale().CurrentBill().ForgetBill();
    Store().Sales().AddBillTender(Kept, "TENDER_SUMUP_CARD", "SUMUP CARD", Amount(17.50));
    Store().FinalizeBillAsCash(Kept, 1, "Ann", "CARD", "Paid");
    // The settling note is written by hand and names the kept bill; its content is used exactly as
    // given.
    WriteFileText(Store().DataDir() + ".zelko-epos.settling",
                  std::to_string(Kept) + " AFTER\n2024-03-05 0\n");
    const std::string DayFile = FDir->Path() + "sales/2024-03-05.txt";
    // A directory stands in the journal's place, so both the owed lines and any new lines are
    // refused.
    std::filesystem::create_directories(DayFile);

    const int32_t BillId = OpenBill();
    const TTenderResult Refused = TakeCash(20.00);
    EXPECT_EQ(Refused.Stage, tsKeptOpen);
    EXPECT_EQ(Refused.Outcome.BarTitle, "JOURNAL NOT WRITTEN");
    // The box nests three causes in order: the bill not settled, the lines owed by the kept bill,
    // and the day file that could not be read.
    EXPECT_EQ(Refused.Outcome.Box,
              "The sales journal could not be written, so the bill was not settled: The sales "
              "journal could not take the lines bill " +
                  std::to_string(Bill(Kept).DisplayBillNo) +
                  " owes it from before the till stopped: The sales journal " + DayFile +
                  " could not be read: Is a directory.");
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Bill(BillId).Status, "OPEN");
    // The note still names the kept bill, so the owed lines are tried again at the next sale.
    EXPECT_EQ(SettlementUnderway(Store().DataDir()), Kept);

    std::filesystem::remove(DayFile);
    // With the file writable again, the owed card-reader lines go in once and before the new
    // sale's own block, and the note is cleared.
    EXPECT_EQ(TakeCash(20.00).Stage, tsSettled);
    const std::string Text = Journal();
    const size_t Late = Text.find("BILL FINALISED | SUMUP VERIFIED");
    ASSERT_NE(Late, std::string::npos) << Text;
    EXPECT_EQ(Text.find("BILL FINALISED | SUMUP VERIFIED", Late + 1), std::string::npos);
    EXPECT_LT(Late, Text.find("BILL FINALISED\r\n"));
    EXPECT_EQ(SettlementUnderway(Store().DataDir()), 0);
}

TEST_F(TSaleTenderTest, ATraineesBillIsThrownAwayInsteadOfPaid)
{
    // The trainee is signed on before the bills are opened, so every press below sees a trainee
    // clerk.
    SignOnTrainee();
    OpenEmptyBill();
    TScriptedDialogs Empty;
    Press("CHEQUE", Empty);
    // The empty bill is refused with the usual title, and nothing is thrown away.
    ExpectBar(LastShown(Empty), "THIS BILL HAS NO ITEMS", "");
    Sale().CurrentBill().ForgetBill();

    const int32_t BillId = OpenBill();
    // Subtotal switches subtotal discount mode on, and the test checks it is off once the bill is
    // thrown away.
    Sale().Entry().Subtotal();
    TScriptedDialogs Dialogs;
    Press("CHEQUE", Dialogs);
    // A single bar uses the key's caption. Nothing is finished, so there is no receipt and no
    // drawer.
    EXPECT_EQ(Dialogs.Bars(), std::vector<std::string>{"TRAINING CHEQUE|NOT RECORDED"});
    EXPECT_TRUE(Dialogs.Finished.empty());
    EXPECT_EQ(Bill(BillId).Id, 0);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 0);
}

TEST_F(TSaleTenderTest, NoSaleFollowsTheClerksRightAndIsJournalled)
{
    struct TCase {
        const char *Name;
        const char *Type;
        bool Allowed;
        const char *Title;
        const char *Value;
        const char *Box;
    };
    // Each case signs on a different clerk with its own type and right. Only the allowed standard
    // clerk completes a No Sale.
    for (const TCase &Case :
         {TCase{"Sam", "STANDARD", false, "NO SALE NOT ALLOWED", "",
                "This clerk is not allowed to use No Sale."},
          TCase{"Tia", "TRAINEE", true, "TRAINING NO SALE", "DRAWER NOT OPENED", ""},
          TCase{"Sue", "STANDARD", true, "NO SALE", "", ""}}) {
        SCOPED_TRACE(Case.Title);
        SignOnClerk(Sale(), Store(),
                    TClerkSpec{.Name = Case.Name, .Type = Case.Type, .AllowNoSale = Case.Allowed});
        TScriptedDialogs Dialogs;
        Press("NO_SALE", Dialogs);
        const TSaleOutcome Outcome = LastShown(Dialogs);
        EXPECT_EQ(Outcome.Done, std::string(Case.Title) == "NO SALE");
        ExpectBar(Outcome, Case.Title, Case.Value);
        EXPECT_EQ(Outcome.Box, Case.Box);
        // Only the No Sale itself opens the drawer.
        EXPECT_EQ(Outcome.OpenDrawer, Outcome.Done);
    }
    // Across the three presses the journal holds this line once, from the one allowed press.
    EXPECT_EQ(TenderOccurrences(Journal(), "|  NO SALE  |"), 1u);
}

TEST_F(TSaleTenderTest, OnlyAPartlyPaidBillHasATenderToCancel)
{
    // A refused cancel shows its bar and asks no question.
    const auto Refused = [this](const char *ATitle) {
        TScriptedDialogs Unasked;
        Press("CANCEL_TENDER", Unasked);
        ExpectBar(LastShown(Unasked), ATitle, "");
        EXPECT_TRUE(Unasked.Asked.empty());
    };
    Refused("NO PARTIAL TENDER TO CANCEL");
    const int32_t BillId = OpenBill();
    Refused("NO PARTIAL TENDER TO CANCEL");
    TakeCash(10.00);
    {
        // The partial tender paid is the one the question names.
        TScriptedDialogs Kept;
        // The question is answered No, so the tender stays and the question's text can be checked.
        Kept.Confirm(false);
        Press("CANCEL_TENDER", Kept);
        EXPECT_EQ(Kept.Asked, std::vector<std::string>{CancelQuestion(Amount(10.00))});
        EXPECT_EQ(Tenders(BillId), 1);
    }
    // First refund mode alone, then a price query alone; each mode running refuses the cancel.
    for (const bool Refund : {true, false}) {
        Sale().Entry().SetRefundMode(Refund);
        if (!Refund)
            Sale().Entry().StartPriceQuery();
        Refused("FINISH OR CANCEL THE CURRENT MODE FIRST");
    }
    // Ending the price query leaves no mode running for the cancel below.
    Sale().Entry().CancelPriceQuery();

    // The keyed "5" and subtotal discount mode are set so the test can see that cancelling clears
    // both.
    Sale().Entry().KeyIn("5");
    Sale().Entry().Subtotal();
    TScriptedDialogs Dialogs;
    Dialogs.Confirm(true);
    Press("CANCEL_TENDER", Dialogs);
    ExpectBar(LastShown(Dialogs), "TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    EXPECT_TRUE(Contains(Journal(), "PARTIAL TENDER CANCELLED | Bill " +
                                        std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                        " | " + Money(Amount(10.00), "GBP")));
}

TEST_F(TSaleTenderTest, EachTenderKeyMeetsItsChecksInItsOwnOrder)
{
    // Labels for where a press ended up. A refusal is written as "refused: " followed by the bar
    // title, so the table can name refusals by their titles.
    const std::string Tender = "tender";
    const std::string Refund = "refund";
    const std::string Prepaid = "prepaid offer";
    const std::string Training = "training bill thrown away";
    const std::string NoBill = "refused: OPEN A BILL FIRST";
    const std::string NoItems = "refused: THIS BILL HAS NO ITEMS";
    const std::string Pending = "refused: SUMUP PAYMENT PENDING";
    struct TCase {
        const char *State;
        std::function<void()> Prepare;
        std::string Cash;
        std::string QuickCash;
        std::string Cheque;
        // The tender about to be recorded: where a key's tender goes once the key let it
        // through (the cash key's once its amount is given).
        std::string Recorded;
    };
    // Cash, QuickCash and Cheque give where each key goes from the state. Recorded gives where a
    // tender goes once a key lets it through. Where a key reads "tender", its expected result is
    // taken from Recorded.
    const TCase Cases[] = {
        {"no bill", [] {}, NoBill, Tender, NoBill, NoBill},
        {"empty bill", [this] { OpenEmptyBill(); }, NoItems, Tender, NoItems, NoItems},
        {"bill", [this] { OpenBill(); }, Tender, Tender, Tender, Tender},
        // The cash key refuses a bill with nothing left to pay; the others tender all the same.
        {"paid bill",
         [this] {
             // The full 17.50 is paid, so nothing is left. The tender check itself does not mind
             // this.
             Store().Sales().AddBillTender(OpenBill(), "TENDER_CASH", "Cash", Amount(17.50));
             ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
         },
         "refused: NOTHING TO PAY", Tender, Tender, Tender},
        {"card-reader payment pending", [this] { AddCardPayment(OpenBill(), "PENDING"); }, Pending,
         Tender, Pending, Pending},
        {"booking arrival pending", [this] { AddArrival(OpenBill(), "PENDING"); }, Prepaid, Tender,
         Prepaid, Prepaid},
        // The cash key asks its amount before a trainee's bill goes.
        {"trainee",
         [this] {
             SignOnTrainee();
             OpenBill();
         },
         Tender, Tender, Training, Training},
        {"refund", [this] { OpenRefund(); }, Refund, Refund, Refund, "refused: REFUND MODE"},
        // The cheque key finishes a refund before it looks for a bill; the cash keys do not.
        {"refund without a bill", [this] { Sale().Entry().SetRefundMode(true); }, NoBill, NoBill,
         Refund, "refused: REFUND MODE"},
    };
    // Where a press went, as the till shows it.
    const auto WentOf = [](const TScriptedDialogs &ADialogs, bool ATendered) -> std::string {
        // The order decides the label: a training bar first, then the questions asked, then the
        // prepaid box, then a new tender row, and last the first bar's title.
        const std::vector<std::string> Bars = ADialogs.Bars();
        for (const std::string &Bar : Bars)
            if (Bar.rfind("TRAINING ", 0) == 0)
                return "training bill thrown away";
        for (const std::string &Asked : ADialogs.Asked)
            if (Asked == "refund reason")
                return "refund";
            else if (Asked == "cash tendered")
                return "tender";
        for (const TSaleDraw &Drawn : ADialogs.Drawn)
            if (Drawn.Outcome.Box == PREPAID_BOX)
                return "prepaid offer";
        if (ATendered)
            return "tender";
        if (Bars.empty())
            return "nothing shown";
        // The title is the part of the bar before the '|' separator.
        const std::string Title = Bars.front().substr(0, Bars.front().find('|'));
        // The refund's own check: the key went to finish the refund.
        return Title == "OPEN A REFUND FIRST" ? "refund" : "refused: " + Title;
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.State);
        // Refund mode, the bill, the clerk and the entry are reset before each press, so every
        // press sees the case's state afresh.
        const auto Prepare = [&] {
            Sale().Entry().SetRefundMode(false);
            Sale().CurrentBill().ForgetBill();
            SignOnAnn(Sale());
            Sale().Entry().ClearEntry();
            Case.Prepare();
        };
        // Each press on the state afresh, the script answering what the expected way asks.
        const auto Check = [&](const std::string &ACode, const std::string &AExpected,
                               bool AGiveCash) {
            SCOPED_TRACE(ACode);
            Prepare();
            // The cheque key gets a keyed 1, so when it tenders it takes 1.00 rather than the
            // whole balance.
            if (ACode == "CHEQUE")
                Sale().Entry().KeyIn("1");
            const int32_t BillId = Sale().Bill().Id;
            // With no bill there are no rows, so Before is 0.
            const size_t Before = BillId == 0 ? 0 : Tendered(BillId).size();
            TScriptedDialogs Dialogs;
            // The cash key gets 5.00, cancelled unless AGiveCash. The first cash press therefore
            // stops at the question, and the second goes on to the tender.
            if (ACode == "TENDER_CASH" && Case.Cash == Tender) {
                Dialogs.Cash(Amount(5.00));
                if (!AGiveCash)
                    Dialogs.Cancelled();
            }
            // On a bill in refund mode the reason is cancelled, so the refund is reached but not
            // settled.
            if (AExpected == Refund && BillId != 0)
                Dialogs.RefundReason("").Cancelled();
            Press(ACode, Dialogs);
            // A press counts as tendered when the bill gained a row.
            const bool Tendered = BillId != 0 && this->Tendered(BillId).size() > Before;
            EXPECT_EQ(WentOf(Dialogs, Tendered), AExpected);
        };
        Check("TENDER_CASH", Case.Cash, false);
        if (Case.Cash == Tender)
            Check("TENDER_CASH", Case.Recorded, true);
        // A key that lets the tender through is expected to end where the tender goes for this
        // state.
        Check("QUICK_5", Case.QuickCash == Tender ? Case.Recorded : Case.QuickCash, false);
        Check("CHEQUE", Case.Cheque == Tender ? Case.Recorded : Case.Cheque, false);
        // No key lets a tender through in refund mode; the tender's own check refuses it.
        if (Case.Cash != Tender && Case.QuickCash != Tender && Case.Cheque != Tender) {
            // When every key was refused or went to the refund, the tender's own check is called
            // directly and must refuse with Recorded's title.
            Prepare();
            EXPECT_EQ("refused: " + Sale().Tenders().CheckTender().BarTitle, Case.Recorded);
        }
    }
}

TEST_F(TSaleTenderTest, TheCashKeyAsksForTheBalanceDueAndTheQuickCashKeyTakesItsAmount)
{
    // Each key's tender row, and the method the bill was settled by.
    const auto ExpectPaid = [this](int32_t ABillId, const char *ACode, const char *ACaption,
                                   double AAmount, const char *AMethod) {
        // The first row is checked for its code, caption and amount, along with the bill's status
        // and method.
        const std::vector<TPosBillTender> Taken = Tendered(ABillId);
        ASSERT_FALSE(Taken.empty());
        EXPECT_EQ(Taken[0].TenderCode, ACode);
        EXPECT_EQ(Taken[0].TenderCaption, ACaption);
        EXPECT_EQ(Taken[0].Amount, Amount(AAmount));
        EXPECT_EQ(Bill(ABillId).Status, "PAID");
        EXPECT_EQ(Bill(ABillId).PaymentMethod, AMethod);
    };

    // The cash key offers the balance due; the entry stays until the amount is given.
    const int32_t CashBill = OpenBill();
    // A keyed "3" is still on the keypad when the question is asked, and the question offers the
    // 17.50 balance, not the entry.
    Sale().Entry().KeyIn("3");
    TCashDialogs Cash(Sale().Keypad());
    Cash.Cash(Amount(20.00));
    Press("TENDER_CASH", Cash);
    EXPECT_EQ(Cash.Offered, std::vector<Currency>{Amount(17.50)});
    EXPECT_EQ(Cash.EntryWhenAsked, std::vector<std::string>{"3"});
    ExpectPaid(CashBill, "TENDER_CASH", "Cash", 20.00, "CASH");

    const int32_t QuickBill = OpenBill();
    TScriptedDialogs Quick;
    // QUICK_20 tenders 20.00 without a question, which settles the 17.50 bill.
    Press("QUICK_20", Quick);
    EXPECT_TRUE(Quick.Asked.empty());
    ExpectPaid(QuickBill, "TENDER_CASH", "Cash", 20.00, "CASH");

    // The cheque key asks nothing: its amount is the one keyed, then the balance due.
    const int32_t ChequeBill = OpenBill();
    // The first press tenders the keyed 3.00. The second, with the entry empty, tenders the 14.50
    // still due, so the first row is the 3.00 one.
    Sale().Entry().KeyIn("3");
    TScriptedDialogs Cheque;
    Press("CHEQUE", Cheque);
    Press("CHEQUE", Cheque);
    EXPECT_TRUE(Cheque.Asked.empty());
    ExpectPaid(ChequeBill, "TENDER_CHEQUE", "CHEQUE", 3.00, "CHEQUE");
}

TEST_F(TSaleTenderTest, ARefundIsFinishedWithTheKeysOwnPaymentAndCaptionAndOnlyCashOpensTheDrawer)
{
    const struct {
        const char *Code;
        const char *Method;
        const char *Caption;
        bool Drawer;
    } Cases[] = {
        {"TENDER_CASH", "CASH", "cash", true},
        {"QUICK_10", "CASH", "cash", true},
        {"CHEQUE", "CHEQUE", "cheque", false},
        {"CARD", "CARD", "credit card", false},
    };
    // Each case finishes a new one-latte refund with its key. The bill's method is "REFUND_"
    // followed by the key's method, and the sales note carries the caption.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        const int32_t BillId = OpenRefund();
        const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
        TScriptedDialogs Dialogs;
        // The reason is answered, so the refund settles, and the note ends with this reason.
        Dialogs.RefundReason("Broken");
        Press(Case.Code, Dialogs);
        EXPECT_EQ(Bill(BillId).PaymentMethod, "REFUND_" + std::string(Case.Method));
        EXPECT_EQ(
            Count("SELECT COUNT(*) FROM sales WHERE notes=:p1;",
                  {"Refund bill #" + DisplayNo + " by Ann (" + Case.Caption + ") reason: Broken"}),
            1);
        EXPECT_EQ(DrawerOpened(Dialogs), Case.Drawer);
    }
}

TEST_F(TSaleTenderTest, APrepaidBillsOfferAndACashKeysRefusalComeWithTheirBoxes)
{
    const int32_t BillId = OpenBill();
    AddArrival(BillId, "PENDING");
    // Each key meets the pending arrival and shows the prepaid box, with no question and no tender
    // row.
    for (const char *Code : {"TENDER_CASH", "CHEQUE", "QUICK_5"}) {
        SCOPED_TRACE(Code);
        // The offer is shown, with nothing to confirm and nothing tendered.
        TScriptedDialogs Offered;
        Press(Code, Offered);
        bool Shown = false;
        for (const TSaleDraw &Drawn : Offered.Drawn)
            Shown = Shown || Drawn.Outcome.Box == PREPAID_BOX;
        EXPECT_TRUE(Shown);
        EXPECT_TRUE(Offered.Asked.empty());
        EXPECT_EQ(Tenders(BillId), 0);
    }

    Sale().CurrentBill().ForgetBill();
    TScriptedDialogs Cash;
    Press("TENDER_CASH", Cash);
    // Without a bill, the cash key's box speaks of cashing off and is shown before the bar.
    EXPECT_EQ(LastShown(Cash).Box, "Open or create a bill before cashing off.");
    EXPECT_TRUE(LastShown(Cash).BoxFirst);
    TScriptedDialogs Cheque;
    Press("CHEQUE", Cheque);
    // The cheque key's box speaks of cheque payment instead.
    EXPECT_EQ(LastShown(Cheque).Box, "Open or create a bill before taking cheque payment.");
    // The tender's own check says so on the bar only.
    TScriptedDialogs Quick;
    Press("QUICK_5", Quick);
    EXPECT_TRUE(LastShown(Quick).Box.empty());
}

TEST_F(TSaleTenderTest, AKeyedTenderThrowsATraineesBillAwayUnderItsCaption)
{
    // Anyone else's card key takes the card under its own code, caption and method.
    const int32_t Paid = OpenBill();
    // The card key runs through the external terminal in Press and records one keyed card tender.
    TScriptedDialogs Card;
    Press("CARD", Card);
    const std::vector<TPosBillTender> Taken = Tendered(Paid);
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].TenderCode, "TENDER_CARD");
    EXPECT_EQ(Taken[0].TenderCaption, "CREDIT CARD");
    EXPECT_EQ(Bill(Paid).PaymentMethod, "CARD");

    // A trainee, whatever the case of the type, has the bill thrown away under the key's
    // caption.
    SignOnClerk(Sale(), Store(), TClerkSpec{.Name = "Tim", .Type = "trainee"});
    const int32_t Thrown = OpenBill();
    TScriptedDialogs Trainee;
    Press("CARD", Trainee);
    EXPECT_EQ(Trainee.Bars(), std::vector<std::string>{"TRAINING CREDIT CARD|NOT RECORDED"});
    EXPECT_EQ(Bill(Thrown).Id, 0);
    EXPECT_TRUE(Tendered(Thrown).empty());
}

TEST_F(TSaleTenderTest, OnlyACashTenderOpensTheDrawer)
{
    const struct {
        const char *Code;
        const char *Caption;
        const char *Method;
        bool Opens;
    } Cases[] = {
        {"TENDER_CASH", "Cash", "CASH", true},
        {"TENDER_CASH", "Cash", "cash", true},
        {"TENDER_CHEQUE", "CHEQUE", "CHEQUE", false},
        {"TENDER_CARD", "CREDIT CARD", "CARD", false},
    };
    // Each case tenders 5.00 on a new bill. The drawer follows the method, and "cash" in lower
    // case still opens it.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Method);
        OpenBill();
        const TTenderTaken Taken =
            Sale().Tenders().ApplyTender(Case.Code, Case.Caption, Amount(5.00), Case.Method).Taken;
        EXPECT_GT(Taken.TenderId, 0);
        EXPECT_EQ(Taken.OpensDrawer, Case.Opens);
    }

    // DrawerNotOpened is static. It puts the given cause on the bar and after the fixed first line
    // of the box, and the warning comes after the bar.
    const TSaleOutcome Failed = TSaleTenders::DrawerNotOpened("Cannot print to drawer");
    ExpectBar(Failed, "CASH DRAWER ERROR", "Cannot print to drawer");
    EXPECT_EQ(Failed.Box, "The cash drawer could not be opened.\nCannot print to drawer");
    EXPECT_EQ(Failed.BoxKind, sbWarning);
    EXPECT_FALSE(Failed.BoxFirst);
}

TEST_F(TSaleTenderTest, APartialTenderIsNotCancelledWhileACardReaderPaymentIsUnresolved)
{
    {
        TScriptedDialogs Unasked;
        // With no bill, the cancel key refuses without asking.
        ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome,
                  "NO PARTIAL TENDER TO CANCEL", "");
    }
    const int32_t BillId = OpenBill();
    // A 10.00 part payment is added straight to the store and then read, so the question can name
    // it.
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    {
        // The question names the partial tender of 10.00; No keeps it.
        TScriptedDialogs Asked;
        Asked.Confirm(false);
        Sale().Tenders().PressCancelTender(Asked);
        EXPECT_EQ(Asked.Asked, std::vector<std::string>{CancelQuestion(Amount(10.00))});
    }

    // A pending card-reader payment locks the bill. The cancel is refused, and the box warns
    // against taking any other payment.
    AddCardPayment(BillId, "PENDING");
    TScriptedDialogs Unasked;
    const TSaleOutcome Locked = Sale().Tenders().PressCancelTender(Unasked).Outcome;
    EXPECT_TRUE(Unasked.Asked.empty());
    EXPECT_FALSE(Locked.Done);
    ExpectBar(Locked, "SUMUP PAYMENT PENDING", "PRESS CARD TO CHECK STATUS");
    EXPECT_TRUE(Contains(Locked.Box, "Do not take cash, cheque, or another card payment."));
}

TEST_F(TSaleTenderTest, TheCancelTenderKeyAsksThenCancelsThePartialTenderAndDrawsTheBillAgain)
{
    const int32_t BillId = OpenBill();
    // The row is added without reading the bill again; the press reads the bill itself before
    // asking.
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
    const std::string Question = CancelQuestion(Amount(10.00));
    {
        // The bill is read again and drawn before the question; No leaves the tender.
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(false);
        // Answering No draws the bill once with no bar, and leaves the tender and the paid amount
        // in place.
        const TSaleDraw Declined = Sale().Tenders().PressCancelTender(Dialogs);
        EXPECT_FALSE(Declined.Outcome.HasBar);
        ASSERT_EQ(Dialogs.Drawn.size(), 1u);
        EXPECT_TRUE(Dialogs.Drawn[0].Bill);
        EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{Question});
        EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));
        EXPECT_EQ(Tenders(BillId), 1);
    }
    TScriptedDialogs Dialogs;
    Dialogs.Confirm(true);
    // Answering Yes cancels the tender, redraws the bill with paid set back to zero, and does not
    // open the drawer.
    const TSaleDraw Cancelled = Sale().Tenders().PressCancelTender(Dialogs);
    ExpectBar(Cancelled.Outcome, "TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    EXPECT_TRUE(Cancelled.Bill);
    EXPECT_FALSE(Cancelled.Outcome.OpenDrawer);
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Currency());

    // Nothing left to cancel, or a mode running: refused without a question.
    TScriptedDialogs Unasked;
    ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome, "NO PARTIAL TENDER TO CANCEL",
              "");
    // A bill with nothing paid is refused first. Refund mode then refuses too, and neither asks a
    // question.
    Sale().Entry().SetRefundMode(true);
    ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome,
              "FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    EXPECT_TRUE(Unasked.Asked.empty());
}

TEST_F(TSaleTenderTest, CancellingAPartialTenderNamesTheAmountPaid)
{
    const int32_t BillId = OpenBill();
    // The question names the 4.50 actually paid.
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(4.50));
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    TScriptedDialogs Dialogs;
    Dialogs.Confirm(false);
    Press("CANCEL_TENDER", Dialogs);
    EXPECT_EQ(Dialogs.Asked,
              std::vector<std::string>{"Cancel the recorded cash/cheque tender of " +
                                       Money(Amount(4.50), "GBP") +
                                       " and start payment again? Return any cash or cheque "
                                       "already received. The bill items will stay in place."});
}

TEST_F(TSaleTenderTest, TheDrawerStaysShutForATrainee)
{
    // A standard clerk passes the drawer check without a bar.
    EXPECT_TRUE(Sale().Tenders().CheckDrawer().Done);
    EXPECT_FALSE(Sale().Tenders().CheckDrawer().HasBar);
    // After the trainee signs on, the same check refuses with a bar.
    SignOnTrainee();
    const TSaleOutcome Trainee = Sale().Tenders().CheckDrawer();
    EXPECT_FALSE(Trainee.Done);
    ExpectBar(Trainee, "DRAWER DISABLED", "TRAINING MODE");
}

TEST(TSaleMinorUnitsTest, MinorUnitsRoundHalfToEvenAndComeBackExact)
{
    struct TCase {
        double Major;
        int32_t Unit;
        int64_t Minor;
    };
    // MajorToMinor rounds half to even at the given number of decimals. So 0.125 gives 12 and
    // 0.375 gives 38 at two decimals, 7.5 gives 8 and 6.5 gives 6 at none, and -2.50 keeps its
    // sign.
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{0.125, 2, 12}, TCase{0.375, 2, 38}, TCase{7.5, 0, 8},
          TCase{6.5, 0, 6}, TCase{1.2345, 4, 12345}, TCase{3.0, 3, 3000}, TCase{-2.50, 2, -250}}) {
        SCOPED_TRACE(std::to_string(Case.Major) + " at " + std::to_string(Case.Unit));
        // The amount goes through Currency and back to double before converting, as real amounts
        // would.
        EXPECT_EQ(MajorToMinor(Amount(Case.Major).ToDouble(), Case.Unit), Case.Minor);
    }
    // MinorToMajor gives back an exact amount. For example, 12345 at four decimals is 1.2345, and
    // 3 at three decimals is 0.003.
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{1.2345, 4, 12345}, TCase{7.0, 0, 7}, TCase{0.003, 3, 3}}) {
        SCOPED_TRACE(Case.Minor);
        EXPECT_EQ(Currency::FromDouble(MinorToMajor(Case.Minor, Case.Unit)), Amount(Case.Major));
    }
}
