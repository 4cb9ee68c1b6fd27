// The daily sales journal: "sales/yyyy-mm-dd.txt" beside the data folder, UTF-8 without a
// byte-order mark, CR LF after every line, only ever appended to.
#pragma once

#include "uBillRecords.h"
#include "uClock.h"
#include "uMoneyText.h"

#include <cstdint>
#include <string>
#include <string_view>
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

// Whether the lines reach the disk (with the folder, for a day's new file) before the append
// returns, or are left to the system.
enum TJournalWrite { jwBuffered, jwSynced };

// The journal's folder under ABaseDir (the program's folder), one "yyyy-mm-dd.txt" a day.
std::string SalesJournalFolder(const std::string &ABaseDir);
// A file's new name reaches the disk only with its folder; false when it could not be synced.
bool SyncFolder(const std::string &AFolder);

// Appends the lines to the day's file under ABaseDir (the program's folder) in one write, a
// line break inside a line written as a blank. Does nothing for no lines; raises, naming the
// file and the cause, when the folder or the file cannot be written.
void AppendSalesLogLines(const std::string &ABaseDir, const std::vector<std::string> &ALines,
                         const TDateTimeParts &ANowLocal, TJournalWrite AWrite = jwBuffered);

// The status line of a settled bill, and of one the card reader paid.
inline constexpr char BILL_FINALISED[] = "BILL FINALISED";
inline constexpr char SUMUP_FINALISED[] = "BILL FINALISED | SUMUP VERIFIED";
// The status lines of a prepaid bill completed, a bill closed without payment (the reason
// follows) and a refund.
inline constexpr char ONLINE_ORDER_COMPLETED[] = "ONLINE ORDER COMPLETED";
inline constexpr char BILL_CLOSED[] = "BILL CLOSED | ";
inline constexpr char REFUND_COMPLETE[] = "REFUND COMPLETE";

// The journal's grammar, each piece defined once for the builders above and for a start that
// reads a settlement back. Headers and events start with the time; a person's text never
// starts a line, as it follows the time or a block row's first field, and a line break in it
// is written as a blank.
inline constexpr char BILL_HEADER_MARK[] = "  |  BILL ";
inline constexpr char REFUND_HEADER_MARK[] = "  |  REFUND BILL ";
inline constexpr char JOURNAL_FIELD_MARK[] = "  |  ";
inline constexpr char JOURNAL_EVENT_MARK[] = "  |  JOURNAL  |  ";
inline constexpr char JOURNAL_CLERK_MARK[] = "  |  CLERK ";
inline constexpr size_t JOURNAL_TIME_LENGTH = 19;
inline constexpr size_t BLOCK_END_LENGTH = 64;

// A header or an event line: "yyyy-mm-dd hh:nn:ss" first.
bool StartsWithJournalTime(std::string_view ALine);
// The header of a bill block of that display number; AMark is BILL_HEADER_MARK, or
// REFUND_HEADER_MARK for a refund's block.
bool IsBillHeaderOf(std::string_view ALine, int32_t ADisplayBillNo,
                    std::string_view AMark = BILL_HEADER_MARK);
// An event line, as the till writes it, whose text starts with APrefix.
bool IsJournalEventStartingWith(std::string_view ALine, std::string_view APrefix);
// The 64 hyphens that end a block, and the status line before them of a settled bill (or,
// with AStatus, of the block that status starts).
bool IsBlockEnd(std::string_view ALine);
bool IsFinalisedStatus(std::string_view ALine, std::string_view AStatus = BILL_FINALISED);
