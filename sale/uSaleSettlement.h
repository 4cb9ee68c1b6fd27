// A settlement's way into the journal: the note that vouches for its lines, the steps that
// write the two in the order the note tells, and the repair that a start, or the next
// settlement, makes of one a stop cut short. The note ("data/.zelko-epos.settling") has two
// lines: the bill with a word for its order, then the day's journal and its length when noted.
#pragma once

#include "uBillRecords.h"
#include "uClock.h"
#include "uJournalReader.h"
#include "uPosError.h"
#include "uSaleSessionPart.h"

#include "uSalesJournal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSaleStaff;

// What a note vouches for, and where its lines go against the store's commit: a sale's block
// before it (cash, cheque, an external card tender), a block after it (the card reader, whose
// money is taken before the bill settles, so a failed block must never undo the sale), a
// start's line before the refund cancel it announces, or a block before the change it
// announces: a prepaid bill completed, an open bill cancelled, a refund settled.
enum TSettlementJournal {
    sjBeforeCommit,
    sjAfterCommit,
    sjLineBeforeCancel,
    sjCompletionBeforeCommit,
    sjCloseBeforeCommit,
    sjRefundBeforeCommit
};

struct TSettlementNote {
    int32_t BillId = 0;
    TSettlementJournal Order = sjBeforeCommit;
    // The day's journal ("yyyy-mm-dd") the lines were going to and its length before them, so
    // a start looks only at what came after; blank in a note of an older till.
    std::string JournalDate;
    uint64_t JournalLength = 0;
};

// Writes the note and syncs it with its folder, and answers it. Raises, naming the note's path
// and why, when it cannot, and leaves none of its own behind; a read-only note of the till's
// own is made writable first.
TSettlementNote NoteSettlementUnderway(const std::string &ADataDir, const std::string &ABaseDir,
                                       int32_t ABillId, TSettlementJournal AOrder,
                                       const TDateTimeParts &ANowLocal);
void ClearSettlementUnderway(const std::string &ADataDir);
// The note; bill 0 for none. A note that is there but cannot be read (a folder at its path)
// counts as none and is logged with its cause.
TSettlementNote ReadSettlementNote(const std::string &ADataDir);
inline int32_t SettlementUnderway(const std::string &ADataDir)
{
    return ReadSettlementNote(ADataDir).BillId;
}

// What the journal holds of a noted bill since its note.
struct TJournalFinds {
    // A whole block of the bill (its header, a status line that says it was finalised, the
    // hyphens).
    bool Block = false;
    // An event line of the text asked for, as the till writes it.
    bool Event = false;
};

// What to look for: the block of a bill (its header's mark and number, and the status line
// that ends it) and event lines starting with any of the texts given.
struct TJournalSought {
    int32_t DisplayBillNo = 0;
    std::string HeaderMark = BILL_HEADER_MARK;
    std::string BlockStatus = BILL_FINALISED;
    std::vector<std::string> EventPrefixes;
};

// Reads the journal since the note once, a piece at a time: the rest of the noted day's file
// and every later day's up to today's. A note the journal does not match (a length past its
// day's file, a day after today, a day with no file) is logged, and the whole of every day
// from the earlier of its day and today to the later is read instead. Raises when the folder
// or a day's file is there but cannot be read, and EJournalReadStopped when AGoOn says stop.
TJournalFinds FindInJournalSinceNote(const std::string &ABaseDir, const TSettlementNote &ANote,
                                     const TJournalSought &ASought, const TDateTimeParts &ANowLocal,
                                     const TGoOn &AGoOn = {});
// A bill's sale block, and an event line of exactly AEventText.
TJournalFinds FindInJournalSinceNote(const std::string &ABaseDir, const TSettlementNote &ANote,
                                     int32_t ADisplayBillNo, const std::string &AEventText,
                                     const TDateTimeParts &ANowLocal);

// What a kept note owes the journal, going by the store: a block written for a sale it does
// not hold is corrected; a card-reader sale it holds gets the block a stop cut off. Whether
// the journal has it already is read from the journal, which may be done on another thread.
struct TJournalRepair {
    enum TOwes { joNothing, joCorrection, joLateBlock };
    TSettlementNote Note;
    TOwes Owes = joNothing;
    TPosBillSummary Bill;
    // What the journal is searched for; the correction's event text.
    TJournalSought Sought;
    std::string Correction;
    // The note was kept in this run, when the journal refused its lines; else a stop left it.
    bool KeptThisRun = false;
    std::string BaseDir;
    TDateTimeParts NowLocal;
    // Why the note could not be looked into; empty when it could.
    std::string Failure;
    // The settlement notes taken when this was prepared.
    uint64_t Generation = 0;
    bool ReadsJournal() const { return Owes != joNothing && Failure.empty(); }
};

// What the journal was found to hold, or why it could not be read.
struct TJournalLook {
    TJournalFinds Finds;
    std::string Failure;
    // The read was told to stop before its end: nothing is to be written from it.
    bool Stopped = false;
};

// A read of the journal told to stop.
class EJournalReadStopped : public EPosError {
public:
    using EPosError::EPosError;
};

// What a journalled change to the store came to.
struct TJournalledChange {
    // The note could not be written; a kept note's lines still cannot be; the block could not
    // be written; the store did not make the change; done.
    enum TStage { jcNoteRefused, jcKeptNoteOwed, jcBlockRefused, jcStoreRefused, jcDone };
    TStage Stage = jcDone;
    // Why not, in one line: the note's, the journal's or the store's words.
    std::string Failure;
    // The correction written after the block, before anything is shown; empty when none was.
    std::string Correction;
};

// The journal did not take the lines a kept note owes it; the note stays.
class EJournalOwed : public EPosError {
public:
    using EPosError::EPosError;
};

class TSaleSettlement : public TSaleSessionPart {
public:
    TSaleSettlement(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleStaff &AStaff)
        : TSaleSessionPart(AStore, ANumberFormat), FStaff(AStaff)
    {
    }

    // A change announced by its block, in order: a kept note settled, the note, ABlock
    // (synced), ACommit, the note cleared. ACommit answers empty when the store made the
    // change, else why not (it may raise); the block is then corrected at once, synced, before
    // anything is shown. The note stays for the repair when the journal will not take the
    // block or its correction. Not to be called inside a write that ACommit does not end:
    // settle a kept note with SettleKept before such a write opens.
    TJournalledChange Settle(int32_t ABillId, int32_t ADisplayBillNo, TSettlementJournal AKind,
                             const std::vector<std::string> &ABlock,
                             const std::function<std::string()> &ACommit);
    // A note kept from before settled: its owed lines written and it cleared. Raises
    // EJournalOwed, keeping it, when the journal still will not take them. Call it before
    // opening a write that a note will join, so that the repair reads only what is committed.
    void SettleKept();

    // The first step: the note, before the lines or the commit it vouches for. A note kept
    // from before is settled first; raises EJournalOwed, keeping it, when its lines still
    // cannot be written, and EPosError naming the note when this one cannot be.
    void Note(int32_t ABillId, TSettlementJournal AOrder);
    // The noted lines. Lines that fail after the commit leave the note for a repair.
    void WriteNoted(const std::vector<std::string> &ALines);
    // The last step. Only a note of this settlement's own is cleared.
    void Clear();

    // At start, the lines a note kept from a stop owes, written once: what the note owes is
    // looked up here, the journal read for it through AReader (at once, or on a thread of its
    // own so that the first screen does not wait on a long day), and the lines written here
    // when AReader hands that back. AFinished then gets empty, or why the journal would not
    // take them, the note kept for the next settlement or start. Nothing is written when a
    // settlement has noted meanwhile, as it settled the kept note itself, and nothing is handed
    // back from a read told to stop, the note kept for the next start. A refund cancel's note is
    // left for the refunds to resume. What TellAtStart was given comes first in AWhy.
    void RepairAtStart(IJournalReader &AReader,
                       const std::function<void(const std::string &AWhy)> &AFinished);
    // What the start could not journal before its repair (a refund cancel's line), told in
    // the start's one notice with what the repair finds.
    void TellAtStart(const std::string &AWhy);

    // A start's line before a refund cancel: noted and written, unless a kept note of the same
    // bill shows that the journal has it since.
    void NoteLineOnce(int32_t ABillId, const std::string &AEventText);
    // The bill of a kept refund cancel's note; 0 for none.
    int32_t KeptCancel() const;

private:
    // Writes what a kept note owes and clears it; raises EJournalOwed when the journal will
    // not take it.
    void Repair();
    // The one composition of a kept note's repair, for a start (AAtStart) and before a
    // settlement (at once, here): what it owes, the journal read for it, the owed lines written.
    void RunRepair(bool AAtStart, IJournalReader &AReader,
                   const std::function<void(const std::string &AWhy)> &AFinished);
    TJournalRepair PrepareRepair();
    static TJournalLook ReadForRepair(const TJournalRepair &ARepair, const TGoOn &AGoOn);
    // What the look found, used on the repair's own thread: empty, or why not.
    std::string FinishRepair(bool AAtStart, const TJournalRepair &ARepair,
                             const TJournalLook &ALook);
    // The owed lines written and the note cleared; empty, or why not.
    std::string WriteOwed(const TJournalRepair &ARepair, const TJournalLook &ALook);
    // The block of a card-reader bill settled before a stop or the journal cut off its
    // journalling, from the bill as stored, and a line saying it came late and why.
    void JournalSettledCardReaderBill(const TPosBillSummary &ABill, bool AKeptThisRun);
    // Lines a note vouches for, written.
    void AppendNoted(const std::vector<std::string> &ALines, const TDateTimeParts &ANowLocal);
    // The note under way stays for the repair: its lines are owed.
    void KeepNote();

    TSaleStaff &FStaff;
    // The note of the settlement under way, while it is this object's to clear.
    bool FNoted = false;
    TSettlementJournal FOrder = sjBeforeCommit;
    TSettlementNote FNote;
    // The note this run kept when the journal refused its lines; bill 0 for none.
    TSettlementNote FKept;
    // Counts the notes this object has written or taken over.
    uint64_t FGeneration = 0;
    // What the start's notice is to tell before the repair's own words.
    std::string FToldAtStart;
};
