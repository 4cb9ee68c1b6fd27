#include "uSalesJournal.h"

#include "uLog.h"
#include "uNumberText.h"
#include "uPosError.h"
#include "uShownAmounts.h"
#include "uSystem.h"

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
    std::string Header =
        FormatDateTimeText(ANowLocal) + "  |  BILL " + std::to_string(Bill.DisplayBillNo);
    if (!Bill.TableName.empty())
        Header += "  |  TABLE " + Bill.TableName;
    if (!Bill.CustomerName.empty())
        Header += "  |  CUSTOMER " + Bill.CustomerName;
    if (!Bill.LocationName.empty())
        Header += "  |  ORDER LOCATION " + Bill.LocationName;
    Header += "  |  CLERK " + ABill.ClerkName;
    Lines.push_back(Header);

    // Whole pence chosen so the rows add up to the total written, as on the receipt.
    const TShownBill Shown = ShownBillFigures(Bill, ABill.Lines);
    for (size_t Index = 0; Index < ABill.Lines.size(); ++Index) {
        const TPosBillLine &Line = ABill.Lines[Index];
        const TShownBillLine &ShownLine = Shown.Lines[Index];
        Lines.push_back(WholeQuantityText(Line.Qty) + " | " + Line.ProductName + " | " +
                        Money(ShownLine.Base, ABill.CurrencyCode));
        for (size_t Modifier = 0; Modifier < Line.Modifiers.size(); ++Modifier)
            Lines.push_back("MODIFIER | " + Line.Modifiers[Modifier].ModifierName + " | " +
                            Money(ShownLine.Modifiers[Modifier], ABill.CurrencyCode));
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
    if (AFinalBalance < Currency())
        Lines.push_back("CHANGE DUE |  | " + Abs(AFinalBalance, ABill.CurrencyCode));
    else
        Lines.push_back("BALANCE DUE |  | " + Money(AFinalBalance, ABill.CurrencyCode));
    Lines.push_back(AStatusText);
    Lines.push_back(std::string(64, '-'));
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
    Lines.push_back(FormatDateTimeText(ANowLocal) + "  |  REFUND BILL " +
                    std::to_string(Bill.DisplayBillNo) + "  |  CLERK " + ABill.ClerkName +
                    "  |  METHOD " + APaymentMethod + "  |  REASON " + ARefundReason);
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
    Lines.push_back("REFUND COMPLETE");
    Lines.push_back(std::string(64, '-'));
    Lines.push_back("");
    return Lines;
}

std::string BuildJournalEventLine(const std::string &AEventText, const std::string &AClerkName,
                                  const TDateTimeParts &ANowLocal)
{
    if (TrimText(AEventText).empty())
        return std::string();
    return FormatDateTimeText(ANowLocal) + "  |  JOURNAL  |  " + AEventText + "  |  CLERK " +
           (AClerkName.empty() ? std::string("Not signed on") : AClerkName);
}

void AppendSalesLogLines(const std::string &ABaseDir, const std::vector<std::string> &ALines,
                         const TDateTimeParts &ANowLocal)
{
    if (ALines.empty())
        return;
    std::string Folder = ABaseDir;
    if (Folder.empty() || Folder.back() != '/')
        Folder += '/';
    Folder += "sales/";
    if (!ForcePrivateDirectories(Folder))
        throw EPosError("The sales journal folder could not be created.");
    const std::string Path = Folder + FormatDateText(ANowLocal) + ".txt";
    std::string Bytes;
    for (const std::string &Line : ALines)
        Bytes += Line + "\r\n";
    const int File = open(Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (File < 0)
        throw EPosError("The sales journal could not be opened.");
    // One write, so a reader following the file never sees half a block.
    const ssize_t Written = write(File, Bytes.data(), Bytes.size());
    const bool Closed = close(File) == 0;
    if (Written != static_cast<ssize_t>(Bytes.size()) || !Closed)
        throw EPosError("The sales journal could not be written.");
}

namespace {

std::string SettlementNotePath(const std::string &ADataDir)
{
    std::string Path = ADataDir;
    if (!Path.empty() && Path.back() != '/')
        Path += '/';
    return Path + ".zelko-epos.settling";
}

std::string NoteFailure(const std::string &APath, const char *AWhat, int AError)
{
    return "The settling note " + APath + " could not be " + AWhat + ": " + std::strerror(AError) +
           ".";
}

// A note of our own left read-only (by a restore or a hand) is made writable again; anything
// else at the path (a folder, another user's file) is left for a person to clear.
bool MakeStaleNoteWritable(const std::string &APath)
{
    struct stat Status = {};
    return lstat(APath.c_str(), &Status) == 0 && S_ISREG(Status.st_mode) &&
           Status.st_uid == geteuid() && chmod(APath.c_str(), 0600) == 0;
}

int OpenNoteForWriting(const std::string &APath)
{
    return open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The note's text: the bill, and a word for a block that follows the commit.
const char AFTER_COMMIT_WORD[] = "AFTER";

} // namespace

void NoteSettlementUnderway(const std::string &ADataDir, int32_t ABillId, TSettlementJournal AOrder)
{
    // Not synced, like the journal block it vouches for: it reaches the disk with the block,
    // before the store's commit.
    const std::string Path = SettlementNotePath(ADataDir);
    const std::string Text =
        std::to_string(ABillId) +
        (AOrder == sjAfterCommit ? std::string(" ") + AFTER_COMMIT_WORD : std::string()) + "\n";
    int File = OpenNoteForWriting(Path);
    if (File < 0 && errno == EACCES && MakeStaleNoteWritable(Path))
        File = OpenNoteForWriting(Path);
    if (File < 0)
        throw EPosError(NoteFailure(Path, "written", errno));
    const ssize_t Written = write(File, Text.data(), Text.size());
    const int WriteError = Written < 0 ? errno : ENOSPC;
    const bool Closed = close(File) == 0;
    if (Written != static_cast<ssize_t>(Text.size()))
        throw EPosError(NoteFailure(Path, "written", WriteError));
    if (!Closed)
        throw EPosError(NoteFailure(Path, "written", errno));
}

void ClearSettlementUnderway(const std::string &ADataDir)
{
    unlink(SettlementNotePath(ADataDir).c_str());
}

TSettlementNote ReadSettlementNote(const std::string &ADataDir)
{
    TSettlementNote Note;
    const std::string Path = SettlementNotePath(ADataDir);
    const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0) {
        if (errno != ENOENT)
            LogWarning(NoteFailure(Path, "read", errno));
        return Note;
    }
    char Buffer[32] = {};
    const ssize_t Read = read(File, Buffer, sizeof(Buffer) - 1);
    const int ReadError = errno;
    close(File);
    if (Read < 0)
        LogWarning(NoteFailure(Path, "read", ReadError));
    if (Read <= 0)
        return Note;
    std::string Text = TrimText(std::string(Buffer, static_cast<size_t>(Read)));
    const size_t Space = Text.find(' ');
    if (Space != std::string::npos) {
        if (TrimText(Text.substr(Space + 1)) != AFTER_COMMIT_WORD)
            return Note;
        Note.Order = sjAfterCommit;
        Text.resize(Space);
    }
    int32_t BillId = 0;
    if (TryParseInt32(Text, BillId) && BillId > 0)
        Note.BillId = BillId;
    return Note;
}
