// What every operation of the sale session gives back: the outcome the screen draws. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the screen does after a press: the message bar's texts, a box to show, and what to draw
// again.
enum TSaleRedraw : unsigned {
    srNone = 0,
    // The register rows and totals, from the state as it is.
    srRegister = 1,
    // The totals and the context line only.
    srTotals = 2,
};

enum TSaleBoxKind { sbWarning, sbInformation, sbError };

struct TSaleOutcome {
    // False when the operation refused before it changed anything.
    bool Done = true;
    // The message bar is set only when HasBar.
    bool HasBar = false;
    std::string BarTitle;
    std::string BarValue;
    // A box shown after the bar (before it with BoxFirst); empty for none.
    std::string Box;
    TSaleBoxKind BoxKind = sbWarning;
    bool BoxFirst = false;
    // A line for the daily sales journal, written for the signed-on clerk; empty for none.
    std::string JournalEvent;
    // What JournalEvent records, for the clerk should the journal refuse it ("Sam's clock-in").
    std::string JournalWhat;
    // JournalEvent is in the journal already (a correction written before anything is shown).
    bool JournalEventWritten = false;
    unsigned Redraw = srNone;
    // The bill line to select once the bill is drawn again; 0 for none.
    int32_t SelectLineId = 0;
    // The action page is drawn again (its stock marks may have changed).
    bool RedrawPage = false;
    // The clerk changed: the header and the context line are drawn again.
    bool ClerkChanged = false;
    // A clocked-out manager keeps the end-of-day actions only: the bill leaves the screen.
    bool DetachTradingView = false;
    // The cash drawer opens (when one is enabled) and a back-office sync is asked for: after
    // the journal line, before the box and the bar.
    bool OpenDrawer = false;
    bool RequestSync = false;

    void Show(TSaleBoxKind AKind, const std::string &AText, bool ABeforeBar = false)
    {
        BoxKind = AKind;
        Box = AText;
        BoxFirst = ABeforeBar;
    }

    void Bar(const std::string &ATitle, const std::string &AValue)
    {
        HasBar = true;
        BarTitle = ATitle;
        BarValue = AValue;
    }

    // The line journalled after the operation the outcome reports; AWhat names the operation.
    void Journal(const std::string &AEvent, const std::string &AWhat)
    {
        JournalEvent = AEvent;
        JournalWhat = AWhat;
    }
};

// Event lines the journal refused after their operations were made, told in one message.
struct TJournalLinesMissed {
    // What each line would have recorded ("Ann's sign-off"), in the order they were due.
    std::vector<std::string> Lines;
    // The journal's reason, one line.
    std::string Why;

    bool Any() const { return !Lines.empty(); }
    // "The sales journal could not be written, so Ann's sign-off was not journalled: ..."
    std::string Sentence() const;
    // Told on AOutcome: the operations stand as made, so the bar says "JOURNAL NOT WRITTEN"
    // beside ADone, the operation's own word for what was done, and the box (after any it
    // had) what was not journalled and why.
    void Tell(TSaleOutcome &AOutcome, const std::string &ADone) const;
};
