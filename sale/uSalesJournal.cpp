/*
 * Builds the text of the daily sales journal and appends it to the day's file. The builders turn a
 * bill, a refund or an event into lines that start with the time and carry the shared marks.
 * AppendSalesLogLines joins those lines into one CR LF block and writes it in a single append,
 * syncing the data and, for a new file, its folder when asked. The recognisers at the end read the
 * same marks back. A header found by IsBillHeaderOf, an event found by IsJournalEventStartingWith,
 * and the status line and hyphen row that close a block all rest on the builders' format staying
 * as it is.
 */
#include "uSalesJournal.h"

#include "uLog.h"
#include "uNumberText.h"
#include "uPosError.h"
#include "uShownAmounts.h"
#include "uSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The quantity as a whole number, a half going away from zero (1.5 is written as 2).
std::string WholeQuantityText(double AQuantity)
{
    char Text[64];
    // std::round takes a half away from zero before %.0f prints the value, so 2.5 is written as 3
    // and -2.5 as -3.
    std::snprintf(Text, sizeof(Text), "%.0f", std::round(AQuantity));
    return Text;
}

std::string Abs(Currency AValue, const std::string &ACurrencyCode)
{
    return Money(AValue < Currency() ? -AValue : AValue, ACurrencyCode);
}

} // namespace

std::vector<std::string> BuildTransactionLogLines(const TJournalBill &ABill,
                                                  const std::string &AStatusText,
                                                  Currency AFinalBalance,
                                                  const TDateTimeParts &ANowLocal)
{
    const TPosBillSummary &Bill = ABill.Bill;
    std::vector<std::string> Lines;
    // The header is the time, the bill mark and the number, then each optional field, then the
    // clerk. Every added field starts with JOURNAL_FIELD_MARK, so the number is always followed by
    // that mark, which IsBillHeaderOf needs.
    std::string Header =
        FormatDateTimeText(ANowLocal) + BILL_HEADER_MARK + std::to_string(Bill.DisplayBillNo);
    if (!Bill.TableName.empty())
        Header += "  |  TABLE " + Bill.TableName;
    if (!Bill.CustomerName.empty())
        Header += "  |  CUSTOMER " + Bill.CustomerName;
    if (!Bill.LocationName.empty())
        Header += "  |  ORDER LOCATION " + Bill.LocationName;
    Header += JOURNAL_CLERK_MARK + ABill.ClerkName;
    Lines.push_back(Header);

    // Whole pence chosen so the rows add up to the total written, as on the receipt.
    const TShownBill Shown = ShownBillFigures(Bill, ABill.Lines);
    // Shown.Lines is read at the bill line's index, and ShownLine.Modifiers at the modifier's
    // index, so ShownBillFigures must return the figures in the bill's own order.
    for (size_t Index = 0; Index < ABill.Lines.size(); ++Index) {
        const TPosBillLine &Line = ABill.Lines[Index];
        const TShownBillLine &ShownLine = Shown.Lines[Index];
        Lines.push_back(WholeQuantityText(Line.Qty) + " | " + Line.ProductName + " | " +
                        Money(ShownLine.Base, ABill.CurrencyCode));
        for (size_t Modifier = 0; Modifier < Line.Modifiers.size(); ++Modifier)
            Lines.push_back("MODIFIER | " + Line.Modifiers[Modifier].ModifierName + " | " +
                            Money(ShownLine.Modifiers[Modifier], ABill.CurrencyCode));
        // A row is written only for a positive discount; the minus sign is written as text in
        // front of the shown amount.
        if (Line.DiscountAmount > Currency())
            Lines.push_back("ITEM DISCOUNT | " + Line.DiscountCaption + " | -" +
                            Money(ShownLine.Discount, ABill.CurrencyCode));
    }
    if (Bill.DiscountAmount > Currency())
        Lines.push_back("BILL DISCOUNT | " + Bill.DiscountCaption + " | -" +
                        Money(Shown.Discount, ABill.CurrencyCode));
    for (const TBillKitchenMessage &Message : ABill.KitchenMessages)
        Lines.push_back("KITCHEN MESSAGE | " + Message.MessageText);
    for (const TPosBillTender &Tender : ABill.Tenders)
        Lines.push_back("PAYMENT | " + Tender.TenderCaption + " | -" +
                        Money(Tender.Amount, ABill.CurrencyCode));
    Lines.push_back("SUBTOTAL |  | " + Money(Shown.Subtotal, ABill.CurrencyCode));
    Lines.push_back("TAX |  | " + Money(Shown.Tax, ABill.CurrencyCode));
    Lines.push_back("BILL TOTAL |  | " + Money(Shown.Total, ABill.CurrencyCode));
    if (Bill.PaidAmount > Currency())
        Lines.push_back("PAID |  | " + Money(Bill.PaidAmount, ABill.CurrencyCode));
    // A negative final balance means more was tendered than due, and it is written as change. Zero
    // or more is written as the balance still owed.
    if (AFinalBalance < Currency())
        Lines.push_back("CHANGE DUE |  | " + Abs(AFinalBalance, ABill.CurrencyCode));
    else
        Lines.push_back("BALANCE DUE |  | " + Money(AFinalBalance, ABill.CurrencyCode));
    // The status line sits just before the hyphens, where IsFinalisedStatus looks for it.
    Lines.push_back(AStatusText);
    Lines.push_back(std::string(BLOCK_END_LENGTH, '-'));
    Lines.push_back("");
    return Lines;
}

std::vector<std::string> BuildRefundLogLines(const TJournalBill &ABill,
                                             const std::string &APaymentMethod,
                                             const std::string &ARefundReason,
                                             const TDateTimeParts &ANowLocal)
{
    const TPosBillSummary &Bill = ABill.Bill;
    std::vector<std::string> Lines;
    Lines.push_back(FormatDateTimeText(ANowLocal) + REFUND_HEADER_MARK +
                    std::to_string(Bill.DisplayBillNo) + "  |  CLERK " + ABill.ClerkName +
                    "  |  METHOD " + APaymentMethod + "  |  REASON " + ARefundReason);
    // Unlike the sale block, the amounts here are the bill's stored totals, not the shown pence.
    // No discount, payment or kitchen message row is written.
    for (const TPosBillLine &Line : ABill.Lines) {
        Lines.push_back("REFUND ITEM | " + WholeQuantityText(Line.Qty) + " x " + Line.ProductName +
                        " | -" + Money(Line.BaseLineTotal, ABill.CurrencyCode));
        for (const TPosBillLineModifier &Modifier : Line.Modifiers)
            Lines.push_back("REFUND MODIFIER | " + Modifier.ModifierName + " | -" +
                            Money(Modifier.LineTotal, ABill.CurrencyCode));
    }
    Lines.push_back("REFUND SUBTOTAL |  | -" + Money(Bill.Subtotal, ABill.CurrencyCode));
    Lines.push_back("REFUND TAX |  | -" + Money(Bill.Tax, ABill.CurrencyCode));
    Lines.push_back("REFUND TOTAL |  | -" + Money(Bill.Total, ABill.CurrencyCode));
    Lines.push_back(REFUND_COMPLETE);
    Lines.push_back(std::string(BLOCK_END_LENGTH, '-'));
    Lines.push_back("");
    return Lines;
}

std::string BuildJournalEventLine(const std::string &AEventText, const std::string &AClerkName,
                                  const TDateTimeParts &ANowLocal)
{
    // Text that is empty or only blanks gives an empty line, and no time or clerk is added to it.
    if (TrimText(AEventText).empty())
        return std::string();
    return FormatDateTimeText(ANowLocal) + JOURNAL_EVENT_MARK + AEventText + JOURNAL_CLERK_MARK +
           (AClerkName.empty() ? std::string("Not signed on") : AClerkName);
}

std::string SalesJournalFolder(const std::string &ABaseDir)
{
    return WithTrailingSlash(ABaseDir) + "sales/";
}

bool SyncFolder(const std::string &AFolder)
{
    // A folder's entry for a new file is flushed by fsync on the folder's own descriptor. The
    // descriptor is closed whatever fsync returned, and only fsync's result is reported.
    const int Folder = open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0)
        return false;
    const bool Synced = fsync(Folder) == 0;
    close(Folder);
    return Synced;
}

void AppendSalesLogLines(const std::string &ABaseDir, const std::vector<std::string> &ALines,
                         const TDateTimeParts &ANowLocal, TJournalWrite AWrite)
{
    // With no lines, neither the folder nor the file is touched.
    if (ALines.empty())
        return;
    const std::string Folder = SalesJournalFolder(ABaseDir);
    if (!ForcePrivateDirectories(Folder))
        throw EPosError("The sales journal folder could not be created.");
    // The file is named from ANowLocal's date, so a block written after midnight starts the next
    // day's file.
    const std::string Path = Folder + FormatDateText(ANowLocal) + ".txt";
    std::string Bytes;
    for (const std::string &Line : ALines) {
        // A break inside a person's text must not make a line the till could take for its own.
        const size_t LineStart = Bytes.size();
        Bytes += Line;
        // Only the line just added is scanned, from LineStart on, so earlier lines' CR LF stay.
        // "Table 4\nBILL" becomes "Table 4 BILL".
        std::replace_if(
            Bytes.begin() + static_cast<std::ptrdiff_t>(LineStart), Bytes.end(),
            [](char AChar) { return AChar == '\r' || AChar == '\n'; }, ' ');
        Bytes += "\r\n";
    }
    // This is checked before the open, because O_CREAT would make the file exist; only a new file
    // needs its folder synced.
    const bool New = !FileExists(Path);
    // O_APPEND puts every write at the end, and a file made here is readable by its owner only.
    const int File = open(Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (File < 0)
        throw EPosError("The sales journal " + Path +
                        " could not be opened: " + std::strerror(errno) + ".");
    // One write, so a reader following the file never sees half a block.
    const ssize_t Written = write(File, Bytes.data(), Bytes.size());
    // A short write sets no errno, so ENOSPC is reported for it; a failed write reports its own
    // errno.
    int Error = Written < 0 ? errno : ENOSPC;
    bool Done = Written == static_cast<ssize_t>(Bytes.size());
    // The sync runs only after a complete write: fdatasync for the data, then the folder only for
    // a new file.
    if (Done && AWrite == jwSynced && (fdatasync(File) != 0 || (New && !SyncFolder(Folder)))) {
        Error = errno;
        Done = false;
    }
    // The file is always closed, and a close error is reported only when nothing failed before it,
    // so the first cause is kept.
    if (close(File) != 0 && Done) {
        Error = errno;
        Done = false;
    }
    if (!Done)
        throw EPosError("The sales journal " + Path +
                        " could not be written: " + std::strerror(Error) + ".");
}

bool StartsWithJournalTime(std::string_view ALine)
{
    // The shape is enough: a block row starts with a quantity or a word.
    static constexpr char SHAPE[] = "0000-00-00 00:00:00";
    // A '0' in SHAPE stands for any digit and every other character must match exactly. The shape
    // alone is checked, so "12 | Cola" fails at index 2 while 9999-99-99 99:99:99 passes.
    if (ALine.size() < JOURNAL_TIME_LENGTH)
        return false;
    for (size_t Index = 0; Index < JOURNAL_TIME_LENGTH; ++Index) {
        const char Char = ALine[Index];
        if (SHAPE[Index] == '0' ? Char < '0' || Char > '9' : Char != SHAPE[Index])
            return false;
    }
    return true;
}

namespace {

// The line's text after its time, or nothing when the line starts otherwise.
std::string_view AfterTime(std::string_view ALine)
{
    // The empty view matches no non-empty prefix, so a line without a time is never taken for a
    // header or an event.
    return StartsWithJournalTime(ALine) ? ALine.substr(JOURNAL_TIME_LENGTH) : std::string_view();
}

bool StartsWith(std::string_view AText, std::string_view APrefix)
{
    // substr stops at the text's end, so a text shorter than the prefix compares unequal instead
    // of raising.
    return AText.substr(0, APrefix.size()) == APrefix;
}

} // namespace

bool IsBillHeaderOf(std::string_view ALine, int32_t ADisplayBillNo, std::string_view AMark)
{
    // The number is followed by the next field: the clerk's at the least.
    const std::string Mark =
        std::string(AMark) + std::to_string(ADisplayBillNo) + JOURNAL_FIELD_MARK;
    return StartsWith(AfterTime(ALine), Mark);
}

bool IsJournalEventStartingWith(std::string_view ALine, std::string_view APrefix)
{
    const std::string_view Rest = AfterTime(ALine);
    // The prefix is compared with the event text that follows the event mark.
    return StartsWith(Rest, JOURNAL_EVENT_MARK) &&
           StartsWith(Rest.substr(std::strlen(JOURNAL_EVENT_MARK)), APrefix);
}

bool IsBlockEnd(std::string_view ALine)
{
    // A line of exactly 64 hyphens and nothing else; 63 or 65 hyphens, or a trailing blank, do not
    // match.
    return ALine.size() == BLOCK_END_LENGTH &&
           ALine.find_first_not_of('-') == std::string_view::npos;
}

bool IsFinalisedStatus(std::string_view ALine, std::string_view AStatus)
{
    // A prefix match, so the default BILL_FINALISED also matches the card reader's SUMUP_FINALISED
    // line.
    return StartsWith(ALine, AStatus);
}
