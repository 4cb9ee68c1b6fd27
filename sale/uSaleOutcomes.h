// What the session's objects share in their sources: the outcomes most operations end in (a
// refusal or a message on the bar) and what they draw.
#pragma once

#include "uBillRecords.h"
#include "uMoneyText.h"
#include "uSaleDialogPort.h"
#include "uSaleSettlement.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <system_error>

// The payment method a cash settlement stores.
inline constexpr char PAYMENT_CASH[] = "CASH";

// A line break inside a box's text.
inline constexpr char BOX_LINE_BREAK[] = "\r\n";

// Amounts within this of zero count as nothing: a balance this small is settled, a deposit
// this much over the total is no excess.
inline const Currency BALANCE_TOLERANCE = Currency::FromRaw(40);

// The bar's title while a card-reader payment is taken but its bill not yet settled here.
inline constexpr char CARD_READER_PAID_OPEN[] = "SUMUP PAID - BILL OPEN";
// A payment key on a bill the store holds settled already.
inline constexpr char BILL_ALREADY_PAID[] = "BILL ALREADY PAID";

// Done is false; the bar says why.
inline TSaleOutcome RefusedOutcome(const std::string &ATitle, const std::string &AValue)
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}

inline TSaleOutcome BarOutcome(const std::string &ATitle, const std::string &AValue)
{
    TSaleOutcome Outcome;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}

// Runs the store's settlement of a bill: empty when this call settled it (its status now
// AStatus), else why not (ANotSettledText when the store gave no reason). A bill settled
// before is not settled by this call: its write, and any it joined, is undone.
inline std::string SettleBill(const std::function<TBillSettlement()> &ASettle,
                              const std::string &AStatus, const std::string &ANotSettledText)
{
    try {
        const TBillSettlement Settled = ASettle();
        if (!Settled.Settled || !SameTextIgnoringCase(TrimText(Settled.Status), AStatus))
            return ANotSettledText;
    } catch (const std::exception &Error) {
        const std::string Failure = SingleLineText(Error.what());
        return Failure.empty() ? ANotSettledText : Failure;
    }
    return "";
}

// A change the journal refused: its block, or lines a kept note still owes. The bar says only
// that the bill stays open; the box says why.
inline constexpr char JOURNAL_NOT_WRITTEN[] = "JOURNAL NOT WRITTEN";
inline constexpr char BILL_LEFT_OPEN[] = "BILL LEFT OPEN";

inline bool JournalRefused(const TJournalledChange &AChange)
{
    return AChange.Stage == TJournalledChange::jcKeptNoteOwed ||
           AChange.Stage == TJournalledChange::jcBlockRefused;
}

// Two texts of one box, either of which may be empty, a blank line between.
inline std::string BoxParagraphs(const std::string &AFirst, const std::string &ASecond)
{
    if (AFirst.empty() || ASecond.empty())
        return AFirst + ASecond;
    return AFirst + BOX_LINE_BREAK + BOX_LINE_BREAK + ASecond;
}

// The journal's refusal, for the clerk: AWhatNot says what did not happen because of it ("the
// bill was not settled"), AWhy is the journal's reason.
inline std::string JournalRefusalText(const std::string &AWhatNot, const std::string &AWhy)
{
    return "The sales journal could not be written, so " + AWhatNot + ": " + AWhy;
}

// Why a journalled change was not made, for the clerk; AWhatNot says what did not happen
// ("the bill was not settled"). The store's own words when it refused.
inline std::string ChangeRefusal(const TJournalledChange &AChange, const std::string &AWhatNot)
{
    if (JournalRefused(AChange))
        return JournalRefusalText(AWhatNot, AChange.Failure);
    if (AChange.Stage == TJournalledChange::jcNoteRefused) {
        std::string Sentence = AWhatNot;
        if (!Sentence.empty())
            Sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Sentence[0])));
        return Sentence + ": " + AChange.Failure;
    }
    return AChange.Failure;
}

// A journalled change not made: refused with the store's reason on the bar under ATitle (or,
// when the journal refused, only that the bill stays open), why in a warning box, and the
// block's correction, written already, as its journal line.
inline TSaleOutcome RefusedChange(const TJournalledChange &AChange, const std::string &ATitle,
                                  const std::string &AWhatNot)
{
    const std::string Why = ChangeRefusal(AChange, AWhatNot);
    TSaleOutcome Outcome = JournalRefused(AChange)
                               ? RefusedOutcome(JOURNAL_NOT_WRITTEN, BILL_LEFT_OPEN)
                               : RefusedOutcome(ATitle, Why);
    Outcome.Show(sbWarning, Why);
    Outcome.JournalEvent = AChange.Correction;
    Outcome.JournalEventWritten = true;
    return Outcome;
}

inline TSaleDraw RowsDraw()
{
    TSaleDraw Draw;
    Draw.Rows = true;
    return Draw;
}

inline TSaleDraw SyncOnly()
{
    TSaleDraw Draw;
    Draw.Outcome.RequestSync = true;
    return Draw;
}

// What a bill's end leaves to draw before its message: the header, context line and the page
// (its stock marks follow the stock just sold).
inline TSaleDraw CompletedDraw()
{
    TSaleDraw Draw;
    Draw.ActionPage = true;
    Draw.Header = true;
    Draw.Context = true;
    return Draw;
}

inline TSaleDraw DrawerOnly()
{
    TSaleDraw Draw;
    Draw.Outcome.OpenDrawer = true;
    return Draw;
}

// The box comes before the bar.
inline TSaleOutcome RefusedWithBox(TSaleBoxKind AKind, const std::string &ABox,
                                   const std::string &ATitle)
{
    TSaleOutcome Outcome = RefusedOutcome(ATitle, "");
    Outcome.Show(AKind, ABox, true);
    return Outcome;
}

inline std::string BillNumberText(const TPosBillSummary &ABill)
{
    return "BILL " + std::to_string(ABill.DisplayBillNo);
}

// An outcome shown as it is: its journal line, box and bar, without the drawer or a sync.
inline TSaleDraw ShownDraw(const TSaleOutcome &AOutcome)
{
    TSaleDraw Draw = TSaleDraw::Of(AOutcome);
    Draw.Outcome.OpenDrawer = false;
    Draw.Outcome.RequestSync = false;
    return Draw;
}

// Done is false and nothing is shown.
inline TSaleOutcome Silent()
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    return Outcome;
}
