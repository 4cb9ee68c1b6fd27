// Card payments in the sale session on a store alone, each through the card key as the till
// presses it: the key's way by the active provider, the footer's provider line, and the card
// reader's payment from the journal to the settled bill over a stand-in reader: its amounts in
// minor units, its checks and its tender.
#include "uCardReaderPort.h"
#include "uFakeCardReader.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleOutcomes.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesJournal.h"
#include "uScriptedDialogs.h"

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// True when APart occurs anywhere in AText. An empty APart always matches, which lets a table case
// with no expected box text pass the same check.
bool CardTextHas(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

size_t CardOccurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    // Each search restarts one character past the last match, so overlapping matches count: 'aa'
    // in 'aaa' gives 2.
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

// The till's reader as the card key opens it: the test's reader behind it, on the money its
// settings name.
class TOpenedReader : public ICardReaderPort {
public:
    // Holds the test's reader by reference, so FReader must outlive the port. The money is copied,
    // so a later change to the fixture's FMoney does not reach a port that is already open.
    TOpenedReader(ICardReaderPort &AReader, const TCardReaderMoney &AMoney)
        : FReader(AReader), FMoney(AMoney)
    {
    }
    // Only the money belongs to the port itself. Every other call passes to the wrapped reader, so
    // the test's reader records runs, asked bills and marks exactly as if it had been opened
    // directly.
    TCardReaderMoney Money() const override { return FMoney; }
    std::string Description() const override { return FReader.Description(); }
    bool ValidateSettings(std::string &AError) const override
    {
        return FReader.ValidateSettings(AError);
    }
    std::string SafeError(const std::string &AError) const override
    {
        return FReader.SafeError(AError);
    }
    bool OpenJournal(std::string &AError) override { return FReader.OpenJournal(AError); }
    bool LoadUnfinished(int32_t ABillId, TCardReaderRecord &ARecord) override
    {
        return FReader.LoadUnfinished(ABillId, ARecord);
    }
    bool LoadLatestVerified(int32_t ABillId, TCardReaderRecord &ARecord) override
    {
        return FReader.LoadLatestVerified(ABillId, ARecord);
    }
    bool MarkTenderRecorded(const std::string &AReference, std::string &AError) override
    {
        return FReader.MarkTenderRecorded(AReference, AError);
    }
    TCardReaderRun RunPayment(const TCardReaderRequest &ARequest) override
    {
        return FReader.RunPayment(ARequest);
    }

private:
    // The wrapped reader, which the port does not own.
    ICardReaderPort &FReader;
    const TCardReaderMoney FMoney;
};

// The dialogs, with a look at the session as the settled bill is finished.
class TFinishWatch : public TScriptedDialogs {
public:
    // OnFinish runs before the scripted FinishBill, so it sees the session as it stands when the
    // settled bill is handed over for finishing.
    bool FinishBill(const TBillFinish &AFinish) override
    {
        if (OnFinish)
            OnFinish();
        return TScriptedDialogs::FinishBill(AFinish);
    }

    // When left empty, FinishBill behaves as the scripted dialogs' own does.
    std::function<void()> OnFinish;
};

// What one press of the card key with the card reader left, read from what the screen was
// given.
struct TReaderPress {
    // The draw PressCard returned at the end of the press.
    TSaleDraw Last;
    // The first outcome shown with a bar or a box, and whether the bill was read and drawn
    // again after it.
    TSaleOutcome Shown;
    bool ReadBillAfter = false;
    // The syncs asked for before that outcome, or before a settled bill's rows: one for each
    // verified tender saved.
    int TenderSaved = 0;
    // The bill settled and finished on the devices, its sync, and the bill in the session
    // then.
    bool Settled = false;
    bool SettledSync = false;
    TBillFinish Finish;
    // The session's bill id at the moment FinishBill was called, set by Press's hook; it stays 0
    // when nothing finished.
    int32_t BillAtFinish = 0;
};

class TSaleCardTest : public TAnnsSessionTest {
protected:
    // Priced at 10.00 by default, so the whole bill is 1000 minor units at two places, the amount
    // the CardRecord calls use.
    int32_t OpenBill(double APrice = 10.00) { return TAnnsSessionTest::OpenBill(APrice); }
    // The card key pressed with AProvider active, the reader's settings unreadable; where it
    // went, as what it did says: the card reader opened, a refund's reason asked, the card
    // tender settling the bill, or refused (ALast says why).
    TCardKeyWay PressCard(TCardProvider AProvider, const std::string &AName,
                          TScriptedDialogs &ADialogs, TSaleDraw &ALast)
    {
        // Counts calls to OpenReader: any call marks the card-reader way, whatever the opener
        // returned.
        int Opened = 0;
        TCardKey Key;
        Key.Provider = AProvider;
        Key.ProviderName = AName;
        Key.OpenReader = [&Opened](std::string &AError) -> std::unique_ptr<ICardReaderPort> {
            ++Opened;
            // The opener fails, so no reader is run; the attempt to open is enough to show which
            // way the key went.
            AError = "not read";
            return nullptr;
        };
        // The press goes through the session's card payments with default preferences; the way is
        // judged only afterwards, from the counter and the dialogs.
        ALast = Sale().CardPayments().PressCard(Key, TAppPreferences(), ADialogs);
        // Checked in this order: an open attempt, then a lone refund-reason question, then a
        // finished bill. With none of these the press must have asked nothing, and it counts as
        // refused.
        if (Opened > 0)
            return ckCardReader;
        if (ADialogs.Asked == std::vector<std::string>{"refund reason"})
            return ckRefund;
        if (!ADialogs.Finished.empty())
            return ckExternalTerminal;
        EXPECT_TRUE(ADialogs.Asked.empty());
        return ckRefused;
    }
    std::string Status(int32_t ABillId) { return Bill(ABillId).Status; }
    // The card-reader payment's tender saved as the till saves it, as before a stop, and the
    // bill read again.
    void SaveTender(const TCardReaderPayment &APayment)
    {
        // Saved through AddExternalBillTenderIdempotent under the payment's transaction id. Its
        // minor units are turned back into major ones using its own minor unit, so 1000 at two
        // places is 10.00. WasAdded is not checked, so saving a tender that is already saved
        // passes.
        int64_t TenderId = 0;
        bool WasAdded = false;
        std::string Error;
        ASSERT_TRUE(Store().Sales().AddExternalBillTenderIdempotent(
            APayment.BillId, "TENDER_SUMUP_CARD", "SUMUP CARD",
            Currency::FromDouble(MinorToMajor(APayment.AmountMinor, APayment.MinorUnit)),
            "SUMUP_CLOUD", APayment.TransactionId, TenderId, WasAdded, Error))
            << Error;
        // Read again so the session's bill carries the tender just written to the store.
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    }
    // The whole bill's card-reader tender saved.
    void RecordTender(int32_t ABillId) { SaveTender(CardRecord(ABillId, 1000, true).Payment); }
    // The card key with the card reader active, opening the test's reader on FMoney.
    TCardKey ReaderKey()
    {
        TCardKey Key;
        Key.Provider = cpCardReader;
        Key.ProviderName = "SumUp";
        // Each open builds a fresh port over FReader and the FMoney of that moment. A table that
        // changes FMoney between presses therefore changes the money each press sees.
        Key.OpenReader = [this](std::string &) -> std::unique_ptr<ICardReaderPort> {
            return std::make_unique<TOpenedReader>(FReader, FMoney);
        };
        return Key;
    }
    // The reader key pressed with default preferences and the given dialogs, returning the final
    // draw.
    TSaleDraw PressReader(ISaleDialogPort &ADialogs)
    {
        return Sale().CardPayments().PressCard(ReaderKey(), TAppPreferences(), ADialogs);
    }
    // What a press showed the clerk first: the refusal it returned, else the first outcome it
    // drew with a bar or a box.
    static TSaleOutcome ShownBy(const TSaleDraw &ALast, const TScriptedDialogs &ADialogs)
    {
        // An outcome counts as shown when it has a bar or any box text.
        const auto Shows = [](const TSaleOutcome &AOutcome) {
            return AOutcome.HasBar || !AOutcome.Box.empty();
        };
        // The returned outcome is tried first. Only when it shows nothing are the draws searched
        // in order, and if none shows anything a default outcome with no bar or box comes back.
        if (Shows(ALast.Outcome))
            return ALast.Outcome;
        for (const TSaleDraw &Draw : ADialogs.Drawn)
            if (Shows(Draw.Outcome))
                return Draw.Outcome;
        return TSaleOutcome();
    }
    // The card key pressed with the card reader active, asking nothing.
    TReaderPress Press()
    {
        // A fresh set of dialogs for each press; the hook records which bill the session held when
        // finishing.
        TFinishWatch Dialogs;
        TReaderPress Pressed;
        Dialogs.OnFinish = [this, &Pressed] { Pressed.BillAtFinish = Sale().Bill().Id; };
        Pressed.Last = PressReader(Dialogs);
        // Each press made through this helper must ask the clerk nothing.
        EXPECT_TRUE(Dialogs.Asked.empty());
        const std::vector<TSaleDraw> &Drawn = Dialogs.Drawn;
        size_t At = 0;
        // Walks the draws up to the first one that draws rows or shows a bar or a box, counting
        // each sync asked for before it as a saved tender. For draws [sync, sync, bar], At stops
        // at 2 with TenderSaved 2.
        for (; At < Drawn.size() && !Drawn[At].Rows && !Drawn[At].Outcome.HasBar &&
               Drawn[At].Outcome.Box.empty();
             ++At)
            if (Drawn[At].Outcome.RequestSync)
                ++Pressed.TenderSaved;
        Pressed.Settled = !Dialogs.Finished.empty();
        if (Pressed.Settled) {
            Pressed.Finish = Dialogs.Finished.front();
            // For a settled bill, its sync is looked for in the draw right after the stop; when
            // that index lies past the end, there was none.
            Pressed.SettledSync = At + 1 < Drawn.size() && Drawn[At + 1].Outcome.RequestSync;
            return Pressed;
        }
        // With no stopping draw, the returned outcome stands as the one shown.
        Pressed.Shown = At < Drawn.size() ? Drawn[At].Outcome : Pressed.Last.Outcome;
        // Only draws after the shown one count as reading the bill; those before it do not.
        for (size_t After = At + 1; After < Drawn.size(); ++After)
            Pressed.ReadBillAfter = Pressed.ReadBillAfter || Drawn[After].Bill;
        return Pressed;
    }

    // Reset between table cases by assigning a fresh TFakeReader, so opened ports keep pointing at
    // the same object.
    TFakeReader FReader;
    // Currency code and minor places, two by default. Tests that change it set it back before the
    // presses that follow.
    TCardReaderMoney FMoney{"GBP", 2};
};

} // namespace

TEST_F(TSaleCardTest, TheCardKeyGoesTheWayOfTheActiveProvider)
{
    struct TCase {
        const char *Name;
        TCardProvider Provider;
        bool Refund;
        TCardKeyWay Way;
        // For a refusal: the bar's title, the box's kind and a part of it.
        std::string Title;
        TSaleBoxKind BoxKind;
        std::string BoxPart;
    };
    // Each provider is pressed for a sale and for a refund. A refund reaches its reason question
    // on either working provider. The integrated and planned providers refuse with a warning. The
    // unsupported one refuses with an error: its sale box says it is not supported here, and its
    // refund box says no refund was sent.
    const TCase Cases[] = {
        {"external terminal", cpExternalTerminal, false, ckExternalTerminal, "", sbWarning, ""},
        {"card reader", cpCardReader, false, ckCardReader, "", sbWarning, ""},
        {"external terminal refund", cpExternalTerminal, true, ckRefund, "", sbWarning, ""},
        {"card reader refund", cpCardReader, true, ckRefund, "", sbWarning, ""},
        {"integrated", cpIntegrated, false, ckRefused, "WORLDPAY NOT AVAILABLE", sbWarning,
         "No card payment was sent"},
        {"integrated refund", cpIntegrated, true, ckRefused, "WORLDPAY NOT AVAILABLE", sbWarning,
         "No card refund was sent"},
        {"planned", cpPlanned, false, ckRefused, "WORLDPAY NOT AVAILABLE", sbWarning,
         "No card payment was sent"},
        {"planned refund", cpPlanned, true, ckRefused, "WORLDPAY NOT AVAILABLE", sbWarning,
         "No card refund was sent"},
        {"unsupported", cpUnsupported, false, ckRefused, "WORLDPAY NOT AVAILABLE", sbError,
         "is not supported by this till"},
        {"unsupported refund", cpUnsupported, true, ckRefused, "WORLDPAY NOT AVAILABLE", sbError,
         "No card refund was sent"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A bill of its own each time: the external terminal's tender settles it.
        OpenBill();
        Sale().Entry().SetRefundMode(Case.Refund);
        TScriptedDialogs Dialogs;
        // Only the refund way is scripted a reason, and that reason is cancelled, so the press
        // ends at the question.
        if (Case.Way == ckRefund)
            Dialogs.RefundReason("").Cancelled();
        TSaleDraw Last;
        // The same provider name is given every time, and each refusal's bar title carries it in
        // capitals.
        EXPECT_EQ(PressCard(Case.Provider, "Worldpay", Dialogs, Last), Case.Way);
        const TSaleOutcome &Refusal = Last.Outcome;
        // A working way is checked only for carrying no not-available bar.
        if (Case.Way != ckRefused) {
            EXPECT_EQ(Refusal.BarTitle.find("NOT AVAILABLE"), std::string::npos);
            continue;
        }
        EXPECT_FALSE(Refusal.Done);
        ExpectBar(Refusal, Case.Title, "BILL LEFT OPEN");
        EXPECT_EQ(Refusal.BoxKind, Case.BoxKind);
        EXPECT_TRUE(CardTextHas(Refusal.Box, Case.BoxPart)) << Refusal.Box;
    }
}

TEST_F(TSaleCardTest, AnUnresolvedCardPaymentRefusesTheExternalTerminalButNotTheCardReader)
{
    const int32_t BillId = OpenBill();
    // A pending card payment is on the bill. The external terminal is refused and told to press
    // Card to check it, while the card-reader way still opens the reader to resolve it.
    AddCardPayment(BillId, "PENDING");
    TSaleDraw Last;
    {
        TScriptedDialogs Dialogs;
        EXPECT_EQ(PressCard(cpExternalTerminal, "External terminal", Dialogs, Last), ckRefused);
        ExpectBar(Last.Outcome, "SUMUP PAYMENT PENDING", "PRESS CARD TO CHECK STATUS");
    }
    {
        TScriptedDialogs Dialogs;
        EXPECT_EQ(PressCard(cpCardReader, "SumUp", Dialogs, Last), ckCardReader);
    }
    // A refund never took a card-reader payment to wait for.
    Sale().Entry().SetRefundMode(true);
    TScriptedDialogs Dialogs;
    Dialogs.RefundReason("").Cancelled();
    // With refund mode on, the pending payment does not stop the external terminal from reaching
    // the refund question.
    EXPECT_EQ(PressCard(cpExternalTerminal, "External terminal", Dialogs, Last), ckRefund);
}

TEST_F(TSaleCardTest, UnreadableSettingsSendNothingAndSayWhy)
{
    // 400 characters, so the box can be shown to carry 300 of them and never 301.
    const std::string Long(400, 'e');
    TCardKey Provider;
    // A key whose provider could not be read, carrying the long error and no opener.
    Provider.ProviderUnreadable = true;
    Provider.ProviderError = Long;
    TCardKey Settings = ReaderKey();
    // The reader key with an opener that fails with the long text, standing for settings that
    // could not be loaded.
    Settings.OpenReader = [&Long](std::string &AError) -> std::unique_ptr<ICardReaderPort> {
        AError = Long;
        return nullptr;
    };
    const struct {
        TCardKey Key;
        std::string Title;
        std::string BoxStart;
    } Cases[] = {
        {Provider, "CARD PROVIDER UNAVAILABLE",
         "The till could not read the active card provider."},
        {Settings, "SUMUP SETTINGS UNAVAILABLE",
         "SumUp is the active card provider, but its settings could not be loaded."},
    };
    const int32_t BillId = OpenBill();
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome =
            Sale().CardPayments().PressCard(Case.Key, TAppPreferences(), Dialogs).Outcome;
        // Both refusals leave the bill open, with an error box shown after the bar.
        EXPECT_FALSE(Outcome.Done);
        ExpectBar(Outcome, Case.Title, "BILL LEFT OPEN");
        EXPECT_EQ(Outcome.BoxKind, sbError);
        EXPECT_FALSE(Outcome.BoxFirst);
        // rfind from position 0 matches only at the start, so this checks the box's opening words.
        EXPECT_EQ(Outcome.Box.rfind(Case.BoxStart, 0), 0u) << Outcome.Box;
        // The loader's words, cut short.
        EXPECT_TRUE(CardTextHas(Outcome.Box, "\n\n" + std::string(300, 'e')));
        EXPECT_FALSE(CardTextHas(Outcome.Box, std::string(301, 'e')));
        // In both cases nothing is drawn, no bill is asked about, no tender is saved and the bill
        // stays OPEN.
        EXPECT_TRUE(Dialogs.Drawn.empty());
        EXPECT_TRUE(FReader.AskedBills.empty());
        EXPECT_EQ(Tenders(BillId), 0);
        EXPECT_EQ(Status(BillId), "OPEN");
    }
}

TEST_F(TSaleCardTest, RefusalsBeforeAnyPaymentRunSendNothing)
{
    struct TCase {
        const char *Name;
        // Sets the reader and the bill up.
        std::function<void(TFakeReader &, int32_t)> Arrange;
        std::string Title;
        std::string Value;
        std::string BoxPart;
        std::string Keyed;
        bool KeypadKept;
    };
    // The keypad is kept for the journal, settings and over-balance refusals but cleared when an
    // unverified unfinished payment is locked. The over-balance case keys 11 against the 10.00
    // bill, and its bar shows 10.00.
    const TCase Cases[] = {
        {"journal not ready", [](TFakeReader &AReader, int32_t) { AReader.JournalError = "disk"; },
         "SUMUP PAYMENT NEEDS CHECKING", "BILL LEFT OPEN", "<disk>", "5", true},
        {"unfinished unverified, settings invalid",
         [](TFakeReader &AReader, int32_t ABillId) {
             // An unfinished payment not yet verified, together with settings that fail: the box
             // says the existing payment stays locked.
             AReader.HasUnfinished = true;
             AReader.Unfinished = CardRecord(ABillId, 1000, false);
             AReader.SettingsError = "No reader";
         },
         "SUMUP PAYMENT NEEDS CHECKING", "",
         "<No reader>\n\nThe existing payment remains locked. Correct Card Payments settings and "
         "press Card again; do not take another payment.",
         "5", false},
        {"settings invalid",
         [](TFakeReader &AReader, int32_t) { AReader.SettingsError = "No reader"; },
         "SUMUP SETTINGS INVALID", "", "<No reader>", "5", true},
        {"more than is due", [](TFakeReader &, int32_t) {}, "CARD AMOUNT EXCEEDS BALANCE",
         Money(Amount(10.00), "GBP"), "cannot exceed the balance due", "11", true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Reset so that one case's errors and records do not carry into the next.
        FReader = TFakeReader();
        const int32_t BillId = OpenBill();
        // Keyed before Arrange, so each case starts with text on the keypad that must then be kept
        // or cleared.
        Sale().Entry().KeyIn(Case.Keyed);
        Case.Arrange(FReader, BillId);
        const TReaderPress Result = Press();
        EXPECT_FALSE(Result.Settled);
        EXPECT_FALSE(Result.Shown.Done);
        ExpectBar(Result.Shown, Case.Title, Case.Value);
        EXPECT_TRUE(CardTextHas(Result.Shown.Box, Case.BoxPart)) << Result.Shown.Box;
        EXPECT_FALSE(Result.ReadBillAfter);
        EXPECT_FALSE(Result.Last.ActionPage);
        // No refusal starts a run.
        EXPECT_TRUE(FReader.Runs.empty());
        // The keypad text is empty exactly when the case does not keep it.
        EXPECT_EQ(Sale().Keypad().Text().empty(), !Case.KeypadKept);
        EXPECT_EQ(Tenders(BillId), 0);
        EXPECT_EQ(Status(BillId), "OPEN");
        // Forgotten so the next OpenBill starts a new bill in the session.
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleCardTest, StockShortOfTheBillSendsNothingAndRedrawsThePage)
{
    // Built by hand with a counted product at stock zero, then taken into the session and read, so
    // the press finds stock short of the bill.
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    Add(BillId, AddProduct(Counted("Scone", 0)), 1, 10.00);
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const TReaderPress Result = Press();
    EXPECT_FALSE(Result.Settled);
    EXPECT_EQ(Result.Shown.BarTitle, "OUT OF STOCK");
    EXPECT_TRUE(CardTextHas(Result.Shown.Box, "No SumUp payment was sent.")) << Result.Shown.Box;
    // Unlike the other refusals, this one redraws the action page.
    EXPECT_TRUE(Result.Last.ActionPage);
    EXPECT_FALSE(Result.ReadBillAfter);
    EXPECT_TRUE(FReader.Runs.empty());
}

TEST_F(TSaleCardTest, AVerifiedPaymentIsRecordedOnceAndSettlesTheBill)
{
    struct TCase {
        const char *Name;
        // Sets the reader and the bill up.
        std::function<void(TFakeReader &, int32_t)> Arrange;
        size_t Runs;
    };
    // Runs counts the reader's runs. A verified unfinished payment, or the latest verified one on
    // a bill already paid up, settles with no run. An unverified unfinished payment is run once to
    // check it, and a new payment runs once.
    const TCase Cases[] = {
        {"unfinished and verified",
         [](TFakeReader &AReader, int32_t ABillId) {
             AReader.HasUnfinished = true;
             AReader.Unfinished = CardRecord(ABillId, 1000, true);
         },
         0},
        {"nothing due, the latest verified",
         [this](TFakeReader &AReader, int32_t ABillId) {
             // The tender saved first leaves nothing due; the latest verified record must still
             // settle the bill without adding a second tender.
             RecordTender(ABillId);
             AReader.HasLatestVerified = true;
             AReader.LatestVerified = CardRecord(ABillId, 1000, true);
         },
         0},
        {"unfinished checked again and verified",
         [](TFakeReader &AReader, int32_t ABillId) {
             AReader.HasUnfinished = true;
             AReader.Unfinished = CardRecord(ABillId, 1000, false);
             AReader.RunAnswer.Record = CardRecord(ABillId, 1000, true);
             AReader.RunAnswer.End = creVerified;
         },
         1},
        {"new payment verified",
         [](TFakeReader &AReader, int32_t ABillId) {
             AReader.RunAnswer.Record = CardRecord(ABillId, 1000, true);
             AReader.RunAnswer.End = creVerified;
         },
         1},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FReader = TFakeReader();
        const int32_t BillId = OpenBill();
        Case.Arrange(FReader, BillId);
        const TReaderPress Result = Press();
        // Settled, with a sync after its rows and a zero final balance.
        EXPECT_TRUE(Result.Settled);
        EXPECT_TRUE(Result.SettledSync);
        EXPECT_EQ(Result.Finish.FinalBalance, Currency());
        EXPECT_EQ(FReader.Runs.size(), Case.Runs);
        EXPECT_FALSE(FReader.AskedBills.empty());
        // Every bill the reader was asked about is this one.
        EXPECT_EQ(FReader.AskedBills, std::vector<int32_t>(FReader.AskedBills.size(), BillId));
        EXPECT_EQ(Tenders(BillId), 1);
        // One recovery mark and one tender-saved sync, whichever way the payment was found.
        EXPECT_EQ(FReader.Marked.size(), 1u);
        EXPECT_EQ(Result.TenderSaved, 1);
        EXPECT_EQ(Status(BillId), "PAID");
        // Still in the session for its receipt.
        EXPECT_EQ(Result.BillAtFinish, BillId);
        // The journal gains the verified finalisation block.
        EXPECT_TRUE(CardTextHas(Journal(), "BILL FINALISED | SUMUP VERIFIED"));
    }
}

TEST_F(TSaleCardTest, AVerifiedPaymentThatPaysTheBillIsOneCommitAndARefusedSaleKeepsItsTender)
{
    // Commits that changed rows, as the disk sees them.
    struct TCommits {
        // Changes holds the last total seen on the handle; Count counts the commits that changed
        // any row since then.
        sqlite3 *Database = nullptr;
        int64_t Changes = 0;
        int Count = 0;
    } Commits;
    // The hook sits on the sales database's own handle, so commits on other handles are not
    // counted.
    Commits.Database = Store().Sql().GetConn(TDbKind::dbSales).Handle();
    Commits.Changes = sqlite3_total_changes64(Commits.Database);
    // sqlite3_commit_hook calls this as each transaction commits. It counts a commit only when the
    // handle's total changes moved since the last one, and returns 0 so the commit goes ahead.
    sqlite3_commit_hook(
        Commits.Database,
        [](void *AData) {
            auto *Seen = static_cast<TCommits *>(AData);
            const int64_t Changes = sqlite3_total_changes64(Seen->Database);
            if (Changes != Seen->Changes)
                ++Seen->Count;
            Seen->Changes = Changes;
            return 0;
        },
        &Commits);
    // A verified run for the whole bill.
    const int32_t Paid = OpenBill();
    FReader.RunAnswer.Record = CardRecord(Paid, 1000, true);
    FReader.RunAnswer.End = creVerified;
    // Reset after OpenBill so only the press's commits are counted.
    Commits.Count = 0;
    EXPECT_TRUE(Press().Settled);
    // Unhooked before Commits leaves scope, because SQLite keeps only the pointer.
    sqlite3_commit_hook(Commits.Database, nullptr, nullptr);
    // The payment's journal row is the reader's; the tender, its mark and the sale are one.
    EXPECT_EQ(Commits.Count, 1);
    EXPECT_EQ(Status(Paid), "PAID");
    Sale().CurrentBill().ForgetBill();

    // A sale the store refuses: the charged card's tender stays on the open bill, marked once.
    FReader = TFakeReader();
    const int32_t Refused = OpenBill();
    FReader.RunAnswer.Record = CardRecord(Refused, 1000, true);
    FReader.RunAnswer.End = creVerified;
    // A temporary trigger aborts every insert into sales with its message, so the sale is refused
    // after the tender is saved.
    Store().Sql().ExecDirect(TDbKind::dbSales,
                             "CREATE TEMP TRIGGER refuse_sale BEFORE INSERT ON sales "
                             "BEGIN SELECT RAISE(ABORT, 'Disk full.'); END;");
    const TReaderPress Kept = Press();
    // The refused sale leaves the bill open under a paid bar, with the store's message in angle
    // brackets and one tender saved.
    EXPECT_FALSE(Kept.Settled);
    ExpectBar(Kept.Shown, "SUMUP PAID - BILL OPEN", "LOCAL FINALISATION FAILED");
    EXPECT_TRUE(CardTextHas(Kept.Shown.Box, "<Disk full.>")) << Kept.Shown.Box;
    EXPECT_EQ(Tenders(Refused), 1);
    EXPECT_EQ(Status(Refused), "OPEN");
    EXPECT_EQ(Kept.TenderSaved, 1);
    // Only the sale that was stored has its journal block.
    const std::string Text = Journal();
    // The first block found belongs to the paid bill; a second one would belong to the refused
    // bill.
    const size_t First = Text.find("BILL FINALISED | SUMUP VERIFIED");
    EXPECT_NE(First, std::string::npos);
    EXPECT_EQ(Text.find("BILL FINALISED | SUMUP VERIFIED", First + 1), std::string::npos);
}

TEST_F(TSaleCardTest, AMarkerNotSavedKeepsTheBillOpenAndTheNextPressFinishesWithoutASecondTender)
{
    const int32_t BillId = OpenBill();
    FReader.HasUnfinished = true;
    FReader.Unfinished = CardRecord(BillId, 1000, true);
    // The recovery mark fails, so the verified payment is tendered but the bill is not finished.
    FReader.MarkerError = "locked";
    const TReaderPress Kept = Press();
    EXPECT_FALSE(Kept.Settled);
    ExpectBar(Kept.Shown, "SUMUP PAID - BILL OPEN", "PAYMENT RECOVERY MARKER NOT SAVED");
    EXPECT_EQ(Kept.Shown.BoxKind, sbError);
    EXPECT_TRUE(CardTextHas(Kept.Shown.Box, "Do not charge the customer again. Press Card to retry "
                                            "the local recovery.\n\n<locked>"))
        << Kept.Shown.Box;
    EXPECT_TRUE(Kept.ReadBillAfter);
    // No tender-saved sync is asked for before the shown outcome, even though the tender is in the
    // store.
    EXPECT_EQ(Kept.TenderSaved, 0);
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Status(BillId), "OPEN");

    // With marks working again, a reload and a press settle the bill on the tender already saved,
    // leaving just one.
    FReader.MarkerError.clear();
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_TRUE(Press().Settled);
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Status(BillId), "PAID");
}

TEST_F(TSaleCardTest, NothingDueWithoutAVerifiedPaymentIsLeftToTheExternalTerminal)
{
    const int32_t BillId = OpenBill();
    // Nothing is due once the whole payment is tendered, and the reader holds no verified record
    // for it.
    RecordTender(BillId);
    const TReaderPress Result = Press();
    // The reader neither charges nor finalises; the external terminal's card key settles the bill
    // on the tender it holds.
    EXPECT_TRUE(FReader.Runs.empty());
    EXPECT_TRUE(FReader.Marked.empty());
    EXPECT_TRUE(Result.Settled);
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Status(BillId), "PAID");
    EXPECT_TRUE(CardTextHas(Journal(), "BILL FINALISED"));
    // The journal shows a plain finalisation, without the card reader's verified mark.
    EXPECT_FALSE(CardTextHas(Journal(), "SUMUP VERIFIED"));
}
TEST_F(TSaleCardTest, APaymentRunsForTheKeyedAmountOrTheBalanceUnderANewReference)
{
    struct TCase {
        const char *Name;
        std::string Keyed;
        int64_t AmountMinor;
    };
    // A blank entry charges the 10.00 balance, 1000 minor units; keying 4 charges 400.
    const TCase Cases[] = {{"the balance", "", 1000}, {"the keyed amount", "4", 400}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FReader = TFakeReader();
        const int32_t BillId = OpenBill();
        const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
        Sale().Entry().KeyIn(Case.Keyed);
        // An unknown end leaves the run unverified, so the request can be checked without the bill
        // settling.
        FReader.RunAnswer.End = creUnknown;
        Press();
        ASSERT_EQ(FReader.Runs.size(), 1u);
        const TCardReaderRequest &Run = FReader.Runs.front();
        // A fresh payment, not a recheck of an old one.
        EXPECT_TRUE(Run.StartNew);
        EXPECT_EQ(Run.BillId, BillId);
        EXPECT_EQ(Run.BillNo, Sale().Bill().Summary.BillNo);
        EXPECT_EQ(Run.AmountMinor, Case.AmountMinor);
        // The description is the settings' description followed by the bill's display number. The
        // reference starts with its prefix, the display number and a dash.
        EXPECT_EQ(Run.Description, "Corner Cafe Bill " + std::to_string(DisplayNo));
        EXPECT_EQ(Run.Reference.rfind("ZLKW-" + std::to_string(DisplayNo) + "-", 0), 0u);
        // The entry is cleared once the run is sent.
        EXPECT_EQ(Sale().Keypad().Text(), "");
        Sale().CurrentBill().ForgetBill();
    }
    // A blank description names the till; a long one is cut.
    for (const auto &[Description, Expected] :
         {std::pair<std::string, std::string>{"   ", "Zelko EPOS Bill "},
          {std::string(200, 'd'), std::string(160, 'd')}}) {
        FReader = TFakeReader();
        FReader.SettingsDescription = Description;
        OpenBill();
        Press();
        ASSERT_EQ(FReader.Runs.size(), 1u);
        // A 200-character description keeps only its first 160 characters, so no bill number
        // follows it; the length check holds for both cases.
        EXPECT_EQ(FReader.Runs.front().Description.rfind(Expected, 0), 0u)
            << FReader.Runs.front().Description;
        EXPECT_LE(FReader.Runs.front().Description.size(), 160u);
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleCardTest, AnUnfinishedPaymentIsCheckedAgainUnderItsOwnReference)
{
    const int32_t BillId = OpenBill();
    Sale().Entry().KeyIn("5");
    FReader.HasUnfinished = true;
    // An unverified unfinished payment of 7.00 under its old reference. The run repeats that
    // reference and amount without starting a new one, ignores the keyed 5, and uses the settings'
    // description alone.
    FReader.Unfinished = CardRecord(BillId, 700, false, "ZLKW-9-OLD");
    FReader.RunAnswer.End = creLeftPending;
    Press();
    ASSERT_EQ(FReader.Runs.size(), 1u);
    const TCardReaderRequest &Run = FReader.Runs.front();
    EXPECT_FALSE(Run.StartNew);
    EXPECT_EQ(Run.Reference, "ZLKW-9-OLD");
    EXPECT_EQ(Run.AmountMinor, 700);
    EXPECT_EQ(Run.Description, "Corner Cafe");
    EXPECT_EQ(Sale().Keypad().Text(), "");
}

TEST_F(TSaleCardTest, ARunNotVerifiedLeavesTheBillOpenAndReadAgain)
{
    struct TCase {
        const char *Name;
        bool Recovered;
        TCardReaderRunEnd End;
        std::string Title;
        std::string Value;
        // How the box starts, and what comes before the service's words.
        std::string Start;
        std::string Next;
    };
    // Recovered cases hold an unverified unfinished payment, so the run checks it again. A failed
    // or cancelled run may be tried again; a timed-out or pending one forbids taking another
    // payment. In every case the reader's error ends the box, after a blank line and in angle
    // brackets.
    const TCase Cases[] = {
        {"failed", false, creFailed, "SUMUP PAYMENT NOT TAKEN", "",
         "SumUp reports that the payment was not completed.", "can be tried again."},
        {"cancelled, found again", true, creCancelled, "SUMUP PAYMENT NOT TAKEN", "",
         "SumUp reports that this payment was not completed.", "can be tried again."},
        {"timed out", false, creTimedOut, "SUMUP PAYMENT PENDING", "DO NOT TAKE ANOTHER PAYMENT",
         "The SumUp outcome is not verified.",
         "Press Card to recover and check this same payment."},
        {"left pending, found again", true, creLeftPending, "SUMUP PAYMENT PENDING",
         "DO NOT TAKE ANOTHER PAYMENT", "The SumUp outcome is not verified.",
         "Press Card to check this same payment again."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FReader = TFakeReader();
        const int32_t BillId = OpenBill();
        if (Case.Recovered) {
            FReader.HasUnfinished = true;
            FReader.Unfinished = CardRecord(BillId, 1000, false);
        }
        FReader.RunAnswer.End = Case.End;
        // The reader's error text, expected at the end of every box.
        FReader.RunAnswer.Error = "reader said no";
        const TReaderPress Result = Press();
        EXPECT_FALSE(Result.Settled);
        EXPECT_FALSE(Result.Shown.Done);
        ExpectBar(Result.Shown, Case.Title, Case.Value);
        EXPECT_EQ(Result.Shown.BoxKind, sbWarning);
        EXPECT_FALSE(Result.Shown.BoxFirst);
        EXPECT_EQ(Result.Shown.Box.rfind(Case.Start, 0), 0u) << Result.Shown.Box;
        EXPECT_TRUE(CardTextHas(Result.Shown.Box, Case.Next + "\n\n<reader said no>"))
            << Result.Shown.Box;
        // Every such end reads the bill again afterwards.
        EXPECT_TRUE(Result.ReadBillAfter);
        EXPECT_EQ(Tenders(BillId), 0);
        EXPECT_EQ(Status(BillId), "OPEN");
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleCardTest, AVerifiedPartPaymentKeepsTheBillOpenForAnotherTender)
{
    const int32_t BillId = OpenBill();
    // Keying 4 against 10.00 pays 400 minor units; the bill stays open with 6.00 due and the
    // action page redrawn.
    Sale().Entry().KeyIn("4");
    FReader.RunAnswer.Record = CardRecord(BillId, 400, true);
    FReader.RunAnswer.End = creVerified;
    const TReaderPress Result = Press();
    EXPECT_FALSE(Result.Settled);
    ExpectBar(Result.Shown, "SUMUP PAYMENT RECORDED", "BALANCE DUE " + Money(Amount(6.00), "GBP"));
    EXPECT_TRUE(Result.Last.ActionPage);
    EXPECT_TRUE(Result.ReadBillAfter);
    EXPECT_EQ(Result.TenderSaved, 1);
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Status(BillId), "OPEN");
}

TEST_F(TSaleCardTest, AVerifiedPaymentThatDoesNotFitTheBillIsNotRecorded)
{
    struct TCase {
        const char *Name;
        TCardReaderRecord Record;
        std::string BoxPart;
    };
    const int32_t BillId = OpenBill();
    // Found once nothing is due: the bill's tender was saved before a stop.
    RecordTender(BillId);
    // Built before the table: GCC 12 at -O3 takes a record braced inside it for one that may
    // be destroyed unset.
    TCardReaderRecord OtherMinorUnit = CardRecord(BillId, 1000, true, "ZLKW-1-AB");
    // Three places, against the till's two.
    OtherMinorUnit.Payment.MinorUnit = 3;
    // Each record is the reader's latest verified one, found because the saved tender leaves
    // nothing due.
    const TCase Cases[] = {
        {"not verified", CardRecord(BillId, 1000, false), "has not verified this payment"},
        {"another bill", CardRecord(BillId + 1, 1000, true), "belongs to a different bill"},
        {"another minor unit", OtherMinorUnit, "does not match this till's settings"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FReader = TFakeReader();
        FReader.HasLatestVerified = true;
        FReader.LatestVerified = Case.Record;
        const TReaderPress Result = Press();
        EXPECT_FALSE(Result.Settled);
        EXPECT_FALSE(Result.Shown.Done);
        // These refusals show a box but no bar.
        EXPECT_FALSE(Result.Shown.HasBar);
        EXPECT_TRUE(CardTextHas(Result.Shown.Box, Case.BoxPart)) << Result.Shown.Box;
        EXPECT_FALSE(Result.ReadBillAfter);
        EXPECT_TRUE(FReader.Marked.empty());
        EXPECT_EQ(Result.TenderSaved, 0);
        // Only the tender saved beforehand remains.
        EXPECT_EQ(Tenders(BillId), 1);
        EXPECT_EQ(Status(BillId), "OPEN");
    }
}

TEST(TSumUpForeignReference, EachAttemptGetsANewReferenceNamingTheBill)
{
    const std::string First = NewSumUpForeignReference(42);
    const std::string Second = NewSumUpForeignReference(42);
    // The prefix for bill 42 is 8 characters, followed by 32 more; substr(8) skips the prefix so
    // only those 32 are checked as upper-case hexadecimal.
    ASSERT_EQ(First.size(), std::string("ZLKW-42-").size() + 32);
    EXPECT_EQ(First.rfind("ZLKW-42-", 0), 0u);
    EXPECT_EQ(First.substr(8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Two calls for the same bill give different references.
    EXPECT_NE(First, Second);
}

TEST_F(TSaleCardTest, TheCardReadersTenderSettlesOnlyAnExactBalance)
{
    {
        TScriptedDialogs Dialogs;
        // With no bill open, the press refuses before asking the reader about any bill.
        EXPECT_EQ(PressReader(Dialogs).Outcome.BarTitle, "OPEN A BILL FIRST");
        EXPECT_TRUE(FReader.AskedBills.empty());
    }

    struct TCase {
        double Recorded;
        // Its tender was saved before a stop: the payment is found again with nothing due.
        bool Saved;
        const char *Title;
        std::string Value;
    };
    // Minor units of three, so a payment can pay a tenth of a penny over.
    FMoney = {"GBP", 3};
    // At three places, 4.000 is a part payment. 12.000, saved beforehand, overpays the 10.00 bill
    // by 2.00 and leaves it open. 10.003 is over by three thousandths yet settles, with a final
    // balance of -0.003.
    for (const TCase &Case :
         {TCase{4.00, false, "SUMUP PAYMENT RECORDED", "BALANCE DUE " + Money(Amount(6.00), "GBP")},
          TCase{12.00, true, "SUMUP OVERPAYMENT - BILL OPEN", Money(Amount(2.00), "GBP")},
          TCase{10.0030, true, "", ""}}) {
        SCOPED_TRACE(Case.Recorded);
        FReader = TFakeReader();
        const int32_t BillId = OpenBill(10.00);
        // Amounts are in thousandths: 12.00 gives 12000 and 10.0030 gives 10003. llround keeps
        // floating-point error from truncating a value one short.
        const TCardReaderRecord Record{{BillId, std::llround(Case.Recorded * 1000), "GBP", 3,
                                        "ZLKW-" + std::to_string(BillId) + "-AB"},
                                       true};
        // The saved cases put the tender in first and leave the payment as the latest verified
        // record; the part payment arrives from a new run instead.
        if (Case.Saved) {
            SaveTender(Record.Payment);
            FReader.HasLatestVerified = true;
            FReader.LatestVerified = Record;
        } else {
            FReader.RunAnswer.Record = Record;
            FReader.RunAnswer.End = creVerified;
        }
        // 4 is keyed in every case; only the part payment charges it, and a settling press still
        // finds it there at finishing.
        Sale().Entry().KeyIn("4");
        TFinishWatch Dialogs;
        std::string KeyedAtFinish;
        std::string MethodAtFinish;
        Dialogs.OnFinish = [&] {
            KeyedAtFinish = Sale().Keypad().Text();
            MethodAtFinish = Sale().Bill().Summary.PaymentMethod;
        };
        const TSaleDraw Last = PressReader(Dialogs);
        EXPECT_EQ(Tenders(BillId), 1);
        // An empty title marks the case that settles.
        if (*Case.Title != '\0') {
            const TSaleOutcome Shown = ShownBy(Last, Dialogs);
            EXPECT_FALSE(Shown.Done);
            ExpectBar(Shown, Case.Title, Case.Value);
            EXPECT_TRUE(Dialogs.Finished.empty());
            EXPECT_EQ(Status(BillId), "OPEN");
            // Only a part payment starts the next entry afresh.
            EXPECT_EQ(Sale().Keypad().Text().empty(), Case.Recorded == 4.00);
            // The entry is cleared and the bill forgotten so the next case starts clean.
            Sale().Entry().ClearEntry();
            Sale().CurrentBill().ForgetBill();
            continue;
        }
        ASSERT_EQ(Dialogs.Finished.size(), 1u);
        // Negative for the overpaying amount: 10.00 - 10.003 is -0.003.
        EXPECT_EQ(Dialogs.Finished[0].FinalBalance, Amount(10.00 - Case.Recorded));
        // The hook saw the keyed 4 and the CARD method still in the session while finishing.
        EXPECT_EQ(KeyedAtFinish, "4");
        EXPECT_EQ(MethodAtFinish, "CARD");
        EXPECT_EQ(Status(BillId), "PAID");
        EXPECT_TRUE(CardTextHas(Journal(), "BILL FINALISED | SUMUP VERIFIED"));
    }

    // A store that refuses the sale keeps the bill, and its words reach the clerk cleaned.
    FMoney = {"GBP", 2};
    FReader = TFakeReader();
    const int32_t Refused = OpenBill(10.00);
    FReader.RunAnswer.Record = CardRecord(Refused, 1000, true);
    FReader.RunAnswer.End = creVerified;
    Store().Sql().ExecDirect(TDbKind::dbSales,
                             "CREATE TEMP TRIGGER refuse_sale BEFORE INSERT ON sales "
                             "BEGIN SELECT RAISE(ABORT, 'Disk full.'); END;");
    TScriptedDialogs Dialogs;
    // The refusal is found in the returned outcome, or else in the first drawn one with a bar or a
    // box.
    const TSaleOutcome Failed = ShownBy(PressReader(Dialogs), Dialogs);
    EXPECT_FALSE(Failed.Done);
    ExpectBar(Failed, "SUMUP PAID - BILL OPEN", "LOCAL FINALISATION FAILED");
    EXPECT_EQ(Failed.BoxKind, sbError);
    EXPECT_TRUE(CardTextHas(Failed.Box, "<Disk full.>")) << Failed.Box;
    EXPECT_TRUE(Dialogs.Finished.empty());
    EXPECT_EQ(Bill(Refused).Status, "OPEN");
    // Only the 10.003 case's block is in the journal; the refused bill adds none.
    EXPECT_EQ(CardOccurrences(Journal(), "BILL FINALISED | SUMUP VERIFIED"), 1u);
}

TEST_F(TSaleCardTest, TheCardReaderChargesTheEntryOrTheBalanceWithinWhatIsDue)
{
    const int32_t BillId = OpenBill(10.00);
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
    // Entries are read against the reader's money. A blank entry charges 1000, ' 4 ' with a 'gbp '
    // currency charges 400, '4,25' charges 425, and a unit of 0 charges the balance as 10. Text,
    // zero, a sub-penny 0.004 and a negative entry are refused with a bar and no box. 10.01 is
    // refused with a box as well, and a EUR reader gets only an error box.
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
        FReader = TFakeReader();
        // An unknown end stops short of settling, so each case's request can be inspected.
        FReader.RunAnswer.End = creUnknown;
        // Set before the press, since the opened port copies it at that point.
        FMoney = {Case.Currency, Case.Unit};
        // Cleared first so each entry is keyed on its own.
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn(Case.Entry);
        TScriptedDialogs Dialogs;
        const TSaleDraw Last = PressReader(Dialogs);
        EXPECT_EQ(Tenders(BillId), 0);
        if (Case.Done) {
            ASSERT_EQ(FReader.Runs.size(), 1u);
            EXPECT_EQ(FReader.Runs.front().AmountMinor, Case.Minor);
            // Sent, the payment takes the entry with it.
            EXPECT_EQ(Sale().Keypad().Text(), "");
            continue;
        }
        EXPECT_TRUE(FReader.Runs.empty());
        const TSaleOutcome Outcome = ShownBy(Last, Dialogs);
        EXPECT_FALSE(Outcome.Done);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        EXPECT_EQ(Outcome.HasBar, *Case.Title != '\0');
        EXPECT_EQ(Outcome.Box.empty(), *Case.BoxPart == '\0');
        EXPECT_TRUE(CardTextHas(Outcome.Box, Case.BoxPart)) << Outcome.Box;
        if (!Outcome.Box.empty()) {
            EXPECT_EQ(Outcome.BoxKind, Case.Kind);
            EXPECT_FALSE(Outcome.BoxFirst);
        }
        // The entry stays until the payment is sent.
        EXPECT_EQ(Sale().Keypad().Text(), Case.Entry);
    }
    FMoney = {"GBP", 2};
    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("10.01");
    TScriptedDialogs Dialogs;
    // For an amount over the balance, the bar's value is the 10.00 balance due.
    EXPECT_EQ(ShownBy(PressReader(Dialogs), Dialogs).BarValue, Money(Amount(10.00), "GBP"));
}

TEST_F(TSaleCardTest, AVerifiedPaymentMustMatchTheBillAndTheReadersMoney)
{
    struct TCase {
        const char *Name;
        // The payment of the bill, or of the one after it.
        int32_t OtherBill;
        int64_t Minor;
        const char *Currency;
        int32_t Unit;
        bool Done;
        const char *BoxPart;
    };
    // The unfinished verified payment is matched to the bill and the reader's money. A lower-case
    // currency still matches. Another bill, a zero amount, EUR or three places is refused with an
    // error box and no bar, and nothing is marked, tendered or finished.
    for (const TCase &Case :
         {TCase{"matching", 0, 1000, "gbp", 2, true, ""},
          TCase{"another bill", 1, 1000, "GBP", 2, false, "belongs to a different bill"},
          TCase{"no amount", 0, 0, "GBP", 2, false, "does not match"},
          TCase{"other currency", 0, 1000, "EUR", 2, false, "does not match"},
          TCase{"other minor unit", 0, 1000, "GBP", 3, false, "does not match"}}) {
        SCOPED_TRACE(Case.Name);
        FReader = TFakeReader();
        const int32_t BillId = OpenBill(10.00);
        FReader.HasUnfinished = true;
        // OtherBill shifts the record to the next bill id when it is set.
        FReader.Unfinished = {
            {BillId + Case.OtherBill, Case.Minor, Case.Currency, Case.Unit, "ZLKW-1-A"}, true};
        TScriptedDialogs Dialogs;
        const TSaleDraw Last = PressReader(Dialogs);
        if (Case.Done) {
            EXPECT_EQ(Dialogs.Finished.size(), 1u);
            EXPECT_EQ(Status(BillId), "PAID");
            continue;
        }
        const TSaleOutcome Outcome = ShownBy(Last, Dialogs);
        EXPECT_FALSE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_TRUE(CardTextHas(Outcome.Box, Case.BoxPart)) << Outcome.Box;
        EXPECT_EQ(Outcome.BoxKind, sbError);
        EXPECT_TRUE(Dialogs.Finished.empty());
        EXPECT_TRUE(FReader.Marked.empty());
        EXPECT_EQ(Tenders(BillId), 0);
        EXPECT_EQ(Status(BillId), "OPEN");
        Sale().CurrentBill().ForgetBill();
    }
    // With no bill on show, a verified payment in the journal is never taken for one.
    FReader = TFakeReader();
    FReader.HasUnfinished = true;
    // A record for bill 0, pressed with no bill open.
    FReader.Unfinished = {{0, 1000, "GBP", 2, "ZLKW-1-A"}, true};
    TScriptedDialogs Dialogs;
    EXPECT_FALSE(PressReader(Dialogs).Outcome.Done);
    EXPECT_TRUE(FReader.Marked.empty());
    EXPECT_TRUE(Dialogs.Finished.empty());
}

TEST_F(TSaleCardTest, AVerifiedPaymentsTenderIsRecordedOnceAndItsBillSettlesByIt)
{
    const int32_t BillId = OpenBill(10.00);
    // Before the payment, the bill has a balance due.
    EXPECT_FALSE(Sale().Tenders().NothingDue());
    // The recovery marker fails, so each press finds the payment again with the bill open.
    FReader.HasUnfinished = true;
    FReader.Unfinished = CardRecord(BillId, 1000, true, "ZLKW-1-AB");
    FReader.MarkerError = "locked";
    // Two presses find the same payment; the first saves its 10.00 tender and the second adds
    // none.
    for (int Press = 0; Press < 2; ++Press) {
        SCOPED_TRACE(Press);
        TScriptedDialogs Dialogs;
        PressReader(Dialogs);
        // Neither press finishes; the store and the session's bill each hold one 10.00 tender.
        EXPECT_TRUE(Dialogs.Finished.empty());
        EXPECT_EQ(Tenders(BillId), 1);
        ASSERT_EQ(Sale().Bill().Tenders.size(), 1u);
        EXPECT_EQ(Sale().Bill().Tenders.front().Amount, Amount(10.00));
    }
    // The tender covers the bill, even though the bill is still open.
    EXPECT_TRUE(Sale().Tenders().NothingDue());
    EXPECT_EQ(Sale().Bill().Tenders.front().TenderCaption, "SUMUP CARD");

    // The same reference for another amount is refused, and the store's words reach the clerk
    // through the cleaner.
    FReader.MarkerError.clear();
    // The same reference, now for 500 minor units.
    FReader.Unfinished = CardRecord(BillId, 500, true, "ZLKW-1-AB");
    {
        TScriptedDialogs Dialogs;
        const TSaleOutcome Refused = ShownBy(PressReader(Dialogs), Dialogs);
        EXPECT_FALSE(Refused.Done);
        // Refused with the tender-not-saved bar and an error box after it.
        ExpectBar(Refused, "SUMUP PAID - BILL OPEN", "LOCAL TENDER NOT SAVED");
        EXPECT_EQ(Refused.BoxKind, sbError);
        EXPECT_FALSE(Refused.BoxFirst);
        // The store's refusal follows a blank line, in angle brackets.
        EXPECT_TRUE(CardTextHas(Refused.Box, "Do not charge the customer again.\n\n<The external"))
            << Refused.Box;
        EXPECT_TRUE(Dialogs.Finished.empty());
    }
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Status(BillId), "OPEN");

    // Once settled, the bill leaves with the entry and the whole-bill discount mode.
    FReader.Unfinished = CardRecord(BillId, 1000, true, "ZLKW-1-AB");
    // Keying 5 and pressing subtotal turns on the whole-bill discount mode, which the settling
    // press must clear along with the entry.
    Sale().Entry().KeyIn("5");
    Sale().Entry().Subtotal();
    ASSERT_TRUE(Sale().Modes().SubtotalDiscount);
    TScriptedDialogs Dialogs;
    PressReader(Dialogs);
    EXPECT_EQ(Dialogs.Finished.size(), 1u);
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Status(BillId), "PAID");
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
}

TEST_F(TSaleCardTest, TheFooterNamesTheActiveProviderAndWhetherItWorksHere)
{
    struct TCase {
        TCardProvider Provider;
        const char *Code;
        const char *Line;
    };
    // Each provider and code gives its own footer line. Planned providers name their code, the
    // integrated one is marked unavailable, and the unsupported one ignores its empty code.
    for (const TCase &Case : {
             TCase{cpExternalTerminal, "EXTERNAL", "CARD READER: EXTERNAL TERMINAL"},
             TCase{cpCardReader, "SUMUP", "CARD READER: SUMUP"},
             TCase{cpIntegrated, "WORLDPAY", "CARD READER: WORLDPAY (CONNECTOR UNAVAILABLE)"},
             TCase{cpPlanned, "DOJO", "CARD READER: DOJO (PLANNED)"},
             TCase{cpPlanned, "BARCLAYCARD", "CARD READER: BARCLAYCARD (PLANNED)"},
             TCase{cpUnsupported, "", "CARD READER: UNSUPPORTED PROVIDER"},
         }) {
        SCOPED_TRACE(Case.Line);
        // The footer comes from a static call on provider and code, with no session needed.
        EXPECT_EQ(TSaleCardPayments::CardProviderFooter(Case.Provider, Case.Code), Case.Line);
    }
    // Settings that cannot be read give their own fixed line.
    EXPECT_EQ(TSaleCardPayments::CardProviderUnreadableFooter(),
              "CARD READER: SETTINGS UNAVAILABLE");
}

TEST_F(TSaleCardTest, TheCardKeyTakesTheReadersPaymentToThePrintedBillInOneCall)
{
    {
        SCOPED_TRACE("not verified: the bill stays open and is drawn again");
        const int32_t BillId = OpenBill();
        // An unverified run: one pending bar, and the last draw reads the bill again while the
        // session keeps it.
        FReader.RunAnswer.End = creUnknown;
        TScriptedDialogs Dialogs;
        PressReader(Dialogs);
        EXPECT_EQ(FReader.Runs.size(), 1u);
        EXPECT_EQ(Dialogs.Bars(), (std::vector<std::string>{"SUMUP PAYMENT PENDING|DO NOT TAKE "
                                                            "ANOTHER PAYMENT"}));
        ASSERT_FALSE(Dialogs.Drawn.empty());
        EXPECT_TRUE(Dialogs.Drawn.back().Bill);
        EXPECT_TRUE(Dialogs.Finished.empty());
        EXPECT_EQ(Status(BillId), "OPEN");
        EXPECT_EQ(Sale().Bill().Id, BillId);
        Sale().CurrentBill().ForgetBill();
    }
    SCOPED_TRACE("verified: settled, printed without the drawer, and gone from the session");
    FReader = TFakeReader();
    const int32_t BillId = OpenBill();
    FReader.RunAnswer.Record = CardRecord(BillId, 1000, true);
    FReader.RunAnswer.End = creVerified;
    // A verified run settles in the same call: it is tendered and marked once, finished without
    // opening the drawer but with a kitchen ticket, and the bill is gone from the session.
    TScriptedDialogs Dialogs;
    PressReader(Dialogs);
    EXPECT_TRUE(Dialogs.Asked.empty());
    EXPECT_EQ(FReader.Runs.size(), 1u);
    EXPECT_EQ(FReader.Marked.size(), 1u);
    EXPECT_EQ(Status(BillId), "PAID");
    EXPECT_EQ(Tenders(BillId), 1);
    ASSERT_EQ(Dialogs.Finished.size(), 1u);
    EXPECT_FALSE(Dialogs.Finished[0].OpenDrawer);
    EXPECT_TRUE(Dialogs.Finished[0].KitchenTicket);
    EXPECT_EQ(Dialogs.Finished[0].FinalBalance, Currency());
    // Bars() joins title and value with a '|'; the final bar has an empty value.
    EXPECT_EQ(Dialogs.Bars().back(), "BILL FINALISED|");
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_TRUE(CardTextHas(Journal(), "BILL FINALISED | SUMUP VERIFIED"));
}

// The reader verified the payment and the store settled the bill, but the journal would not
// take its block: the clerk is told the customer has paid, a card bill after it is refused
// before any checkout, and once the journal takes lines again the paid bill is neither
// charged nor settled again, and its block goes in once with its own tenders alone.
TEST_F(TSaleCardTest, APaidBillWhoseBlockTheJournalRefusedIsShownPaidAndJournalledOnce)
{
    // The day's journal file for the fixture's date; a folder made at that path stops the journal
    // from writing its block.
    const std::string DayFile = FDir->Path() + "sales/2024-03-05.txt";
    const std::string Data = FDir->Path() + "data/";
    const int32_t Paid = OpenBill();
    // The display number reappears in the late-journal note checked at the end.
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    FReader.RunAnswer.Record = CardRecord(Paid, 1000, true);
    FReader.RunAnswer.End = creVerified;
    // A folder where the day's journal file belongs.
    std::filesystem::remove(DayFile);
    std::filesystem::create_directories(DayFile);

    TScriptedDialogs Dialogs;
    PressReader(Dialogs);
    EXPECT_EQ(Status(Paid), "PAID");
    EXPECT_EQ(Dialogs.Finished.size(), 1u) << "the receipt";
    EXPECT_TRUE(Sale().Register().Held);
    const TSaleOutcome Told = Dialogs.Drawn.empty() ? TSaleOutcome() : Dialogs.Drawn.back().Outcome;
    // The last draw's outcome tells the clerk the customer has paid, and names the day file that
    // could not be written.
    ExpectBar(Told, "SUMUP PAID - JOURNAL OWED", "DO NOT CHARGE AGAIN");
    EXPECT_TRUE(CardTextHas(Told.Box, "Do not charge the customer again.")) << Told.Box;
    EXPECT_TRUE(CardTextHas(Told.Box, DayFile)) << Told.Box;
    // SettlementUnderway names the paid bill while its block is owed, and gives 0 once the block
    // is journalled.
    EXPECT_EQ(SettlementUnderway(Data), Paid);

    // A new card bill while the block is owed: nothing is sent to the reader.
    const int32_t Next = OpenBill();
    TScriptedDialogs Refused;
    const TSaleOutcome NotSent = ShownBy(PressReader(Refused), Refused);
    // While the block is owed, a card press on another bill is refused before any run.
    ExpectBar(NotSent, "JOURNAL NOT WRITTEN", "BILL LEFT OPEN");
    EXPECT_TRUE(CardTextHas(NotSent.Box, "so no card payment was sent")) << NotSent.Box;
    // Still only the paid bill's run.
    EXPECT_EQ(FReader.Runs.size(), 1u);
    EXPECT_EQ(Status(Next), "OPEN");
    EXPECT_EQ(Tenders(Next), 0);

    // The journal writable again, the paid bill back on a screen that still shows it.
    std::filesystem::remove(DayFile);
    // Taken back and read again; pressing Card and applying cash are both refused as already paid,
    // with no run and no new tender.
    Sale().CurrentBill().TakeBill(Paid);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    TScriptedDialogs Again;
    const TSaleOutcome CardAgain = ShownBy(PressReader(Again), Again);
    ExpectBar(CardAgain, BILL_ALREADY_PAID, "TAKE NO PAYMENT");
    EXPECT_EQ(FReader.Runs.size(), 1u);
    const TTenderResult Cash =
        Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(20.00), "CASH");
    // The cash is kept open rather than applied.
    EXPECT_EQ(Cash.Stage, tsKeptOpen);
    ExpectBar(Cash.Outcome, BILL_ALREADY_PAID, "TAKE NO PAYMENT");
    EXPECT_EQ(Tenders(Paid), 1);
    EXPECT_EQ(Status(Paid), "PAID");
    const std::string Text = Journal();
    // One block for the paid bill with its late note, and neither a cash payment line nor an
    // at-start line.
    EXPECT_EQ(CardOccurrences(Text, SUMUP_FINALISED), 1u) << Text;
    EXPECT_FALSE(CardTextHas(Text, "PAYMENT | Cash")) << Text;
    EXPECT_EQ(CardOccurrences(Text, "BILL JOURNALLED LATE | Bill " + std::to_string(DisplayNo) +
                                        " | Settled when the journal could not take its block"),
              1u)
        << Text;
    EXPECT_FALSE(CardTextHas(Text, "AT START")) << Text;
    EXPECT_EQ(SettlementUnderway(Data), 0);
}

// The clerk signed off after a verified payment, with the journal refusing the SIGN OFF line
// (after the receipt, or from the start, the bill's block owed too): the clerk is off, and the
// one box and the bar still say the customer has paid and must not be charged again.
TEST_F(TSaleCardTest, ASignOffTheJournalRefusedAfterAVerifiedPaymentSaysDoNotChargeAgain)
{
    const std::string DayFile = FDir->Path() + "sales/2024-03-05.txt";
    TAppPreferences Preferences;
    // The clerk signs off after each order, so finishing the paid bill signs the clerk off and
    // writes a sign-off line.
    Preferences.ClerkSignOffAfterOrder = true;
    const struct {
        const char *Name;
        bool BlockRefused;
        const char *Bar;
        TSaleBoxKind Kind;
    } Cases[] = {
        // The owed block last: its kept note refuses any card payment after it.
        {"the block in, the journal refused after the receipt", false,
         "JOURNAL NOT WRITTEN|DO NOT CHARGE AGAIN", sbWarning},
        {"the block owed too", true, "SUMUP PAID - JOURNAL OWED|DO NOT CHARGE AGAIN", sbError},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Before each case's bill, the journal is made writable and the clerk signed on again.
        SetJournalRefusing(DayFile, false);
        if (!Sale().SignedOn())
            SignOnAnn(Sale());
        FReader = TFakeReader();
        const int32_t Paid = OpenBill();
        FReader.RunAnswer.Record = CardRecord(Paid, 1000, true);
        FReader.RunAnswer.End = creVerified;
        // In the second case the journal already refuses, so the bill's block is owed too.
        SetJournalRefusing(DayFile, Case.BlockRefused);
        TFinishWatch Dialogs;
        // The journal refuses from the receipt on, so the sign-off line is refused in both cases.
        Dialogs.OnFinish = [&] { SetJournalRefusing(DayFile, true); };
        Sale().CardPayments().PressCard(ReaderKey(), Preferences, Dialogs);

        EXPECT_EQ(Status(Paid), "PAID");
        // The clerk is off even though the journal refused the sign-off.
        EXPECT_FALSE(Sale().SignedOn());
        std::vector<TSaleOutcome> Boxes;
        bool ClerkDrawn = false;
        // Collects the outcomes that have a box, and notes whether any draw showed the clerk as
        // changed.
        for (const TSaleDraw &Draw : Dialogs.Drawn) {
            if (!Draw.Outcome.Box.empty())
                Boxes.push_back(Draw.Outcome);
            ClerkDrawn = ClerkDrawn || (Draw.Clerk && Draw.Outcome.ClerkChanged);
        }
        EXPECT_TRUE(ClerkDrawn);
        ASSERT_FALSE(Dialogs.Bars().empty());
        // The last bar depends on whether the bill's block was owed as well.
        EXPECT_EQ(Dialogs.Bars().back(), Case.Bar);
        // Exactly one box across every draw of the press.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].BoxKind, Case.Kind);
        const std::string &Box = Boxes[0].Box;
        EXPECT_EQ(Box.rfind("SumUp verified the payment and the bill is paid. Do not charge the "
                            "customer again.",
                            0),
                  0u)
            << Box;
        EXPECT_TRUE(CardTextHas(Box, "The sales journal could not be written, so Ann's sign-off "
                                     "was not journalled: "))
            << Box;
        // The box mentions the block's own failure only when that block was refused.
        EXPECT_EQ(CardTextHas(Box, "could not take the bill's block"), Case.BlockRefused) << Box;
    }
    // Leaves the journal writable after the last case.
    SetJournalRefusing(DayFile, false);
}
