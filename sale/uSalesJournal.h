// The daily sales journal: "sales/yyyy-mm-dd.txt" beside the data folder, UTF-8 without a
// byte-order mark, CR LF after every line, only ever appended to.
#pragma once

#include "uBillRecords.h"
#include "uClock.h"
#include "uMoneyText.h"

#include <cstdint>
#include <string>
#include <vector>

// What one bill block is built from: the bill as the till last read it, and the clerk.
struct TJournalBill {
    TPosBillSummary Bill;
    TPosBillLineArray Lines;
    TPosBillTenderArray Tenders;
    TBillKitchenMessageArray KitchenMessages;
    std::string ClerkName;
    // The base currency the amounts are written in.
    std::string CurrencyCode = DEFAULT_CURRENCY_CODE;
};

// The bill block, one text per line, ending with 64 hyphens and an empty line.
std::vector<std::string> BuildTransactionLogLines(const TJournalBill &ABill,
                                                  const std::string &AStatusText,
                                                  Currency AFinalBalance,
                                                  const TDateTimeParts &ANowLocal);

// A refund's block: the header, each item with its add-ons, the totals, "REFUND COMPLETE",
// 64 hyphens and an empty line. Amounts are written as taken off, with a minus sign.
std::vector<std::string> BuildRefundLogLines(const TJournalBill &ABill,
                                             const std::string &APaymentMethod,
                                             const std::string &ARefundReason,
                                             const TDateTimeParts &ANowLocal);

// One "JOURNAL" event line; empty when the event text is blank.
std::string BuildJournalEventLine(const std::string &AEventText, const std::string &AClerkName,
                                  const TDateTimeParts &ANowLocal);

// A settlement's block is synced before its note goes, so that a power cut, like a kill,
// never leaves the note removed and the block lost; other lines are left to the system.
enum TJournalWrite { jwBuffered, jwSynced };

// Appends the lines to the day's file under ABaseDir (the program's folder) in one write.
// Does nothing for no lines; raises when the folder or the file cannot be written.
void AppendSalesLogLines(const std::string &ABaseDir, const std::vector<std::string> &ALines,
                         const TDateTimeParts &ANowLocal, TJournalWrite AWrite = jwBuffered);

// The status line of a settled bill, and of one the card reader paid.
inline constexpr char BILL_FINALISED[] = "BILL FINALISED";
inline constexpr char SUMUP_FINALISED[] = "BILL FINALISED | SUMUP VERIFIED";

// Where a settlement's "BILL FINALISED" block goes: before the store's commit (cash, cheque, an
// external card tender), or after it (the card reader, whose money is taken before the bill
// settles, so a failed block must never undo the sale).
enum TSettlementJournal { sjBeforeCommit, sjAfterCommit };

struct TSettlementNote {
    int32_t BillId = 0;
    TSettlementJournal Order = sjBeforeCommit;
    // The day's journal ("yyyy-mm-dd") the block was going to and its length before it, so a
    // start looks only at what came after; blank in a note of an older till.
    std::string JournalDate;
    uint64_t JournalLength = 0;
};

// The bill whose settlement and journal block are on their way: noted in ADataDir, and synced,
// before the first of the two and cleared once both are done, so a start after a stop between
// them can correct the journal. Raises, naming the note's path and why, when it cannot be
// noted; a read-only note of the till's own is made writable first.
void NoteSettlementUnderway(const std::string &ADataDir, const std::string &ABaseDir,
                            int32_t ABillId, TSettlementJournal AOrder,
                            const TDateTimeParts &ANowLocal);
void ClearSettlementUnderway(const std::string &ADataDir);

// The settlement noted; bill 0 for none. A note that is there but cannot be read (a folder at
// its path) counts as none and is logged with its cause.
TSettlementNote ReadSettlementNote(const std::string &ADataDir);
inline int32_t SettlementUnderway(const std::string &ADataDir)
{
    return ReadSettlementNote(ADataDir).BillId;
}

// What the journal gained since the note was written: the rest of the noted day's file and
// every later day's file up to today's. Raises when a file is there but cannot be read.
std::string JournalSinceNote(const std::string &ABaseDir, const TSettlementNote &ANote,
                             const TDateTimeParts &ANowLocal);
// Whether the text holds a whole "BILL FINALISED" block of the bill with that display number.
bool JournalHoldsFinalisedBlock(const std::string &AText, int32_t ADisplayBillNo);
