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
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace {

std::string WithSlash(const std::string &AFolder)
{
    return AFolder.empty() || AFolder.back() == '/' ? AFolder : AFolder + '/';
}

std::string JournalFolder(const std::string &ABaseDir)
{
    return WithSlash(ABaseDir) + "sales/";
}

// A file's new name reaches the disk only with its folder.
bool SyncFolder(const std::string &AFolder)
{
    const int Folder = open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0)
        return false;
    const bool Synced = fsync(Folder) == 0;
    close(Folder);
    return Synced;
}

} // namespace

void AppendSalesLogLines(const std::string &ABaseDir, const std::vector<std::string> &ALines,
                         const TDateTimeParts &ANowLocal, TJournalWrite AWrite)
{
    if (ALines.empty())
        return;
    const std::string Folder = JournalFolder(ABaseDir);
    if (!ForcePrivateDirectories(Folder))
        throw EPosError("The sales journal folder could not be created.");
    const std::string Path = Folder + FormatDateText(ANowLocal) + ".txt";
    std::string Bytes;
    for (const std::string &Line : ALines)
        Bytes += Line + "\r\n";
    const bool New = !FileExists(Path);
    const int File = open(Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (File < 0)
        throw EPosError("The sales journal could not be opened.");
    // One write, so a reader following the file never sees half a block.
    const ssize_t Written = write(File, Bytes.data(), Bytes.size());
    const bool Synced =
        AWrite == jwBuffered || (Written == static_cast<ssize_t>(Bytes.size()) &&
                                 fdatasync(File) == 0 && (!New || SyncFolder(Folder)));
    const bool Closed = close(File) == 0;
    if (Written != static_cast<ssize_t>(Bytes.size()) || !Synced || !Closed)
        throw EPosError("The sales journal could not be written.");
}

namespace {

std::string SettlementNotePath(const std::string &ADataDir)
{
    return WithSlash(ADataDir) + ".zelko-epos.settling";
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

// The note's text: the bill, and a word for a block that follows the commit; then the day's
// journal and its length.
const char AFTER_COMMIT_WORD[] = "AFTER";

uint64_t FileLength(const std::string &APath)
{
    struct stat Status = {};
    return stat(APath.c_str(), &Status) == 0 ? static_cast<uint64_t>(Status.st_size) : 0;
}

// The first line of a note: "12" or "12 AFTER".
bool ReadNoteBill(std::string AText, TSettlementNote &ANote)
{
    AText = TrimText(AText);
    const size_t Space = AText.find(' ');
    if (Space != std::string::npos) {
        if (TrimText(AText.substr(Space + 1)) != AFTER_COMMIT_WORD)
            return false;
        ANote.Order = sjAfterCommit;
        AText.resize(Space);
    }
    return TryParseInt32(AText, ANote.BillId) && ANote.BillId > 0;
}

// The second line: "yyyy-mm-dd LENGTH".
void ReadNoteJournal(const std::string &AText, TSettlementNote &ANote)
{
    const std::string Text = TrimText(AText);
    const size_t Space = Text.find(' ');
    if (Space != 10 || Text.find_first_not_of("0123456789-") < Space)
        return;
    const std::string Length = Text.substr(Space + 1);
    if (Length.empty() || Length.size() > 18 ||
        Length.find_first_not_of("0123456789") != std::string::npos)
        return;
    ANote.JournalDate = Text.substr(0, Space);
    ANote.JournalLength = std::stoull(Length);
}

} // namespace

void NoteSettlementUnderway(const std::string &ADataDir, const std::string &ABaseDir,
                            int32_t ABillId, TSettlementJournal AOrder,
                            const TDateTimeParts &ANowLocal)
{
    const std::string Path = SettlementNotePath(ADataDir);
    const std::string Date = FormatDateText(ANowLocal);
    const std::string Text =
        std::to_string(ABillId) +
        (AOrder == sjAfterCommit ? std::string(" ") + AFTER_COMMIT_WORD : std::string()) + "\n" +
        Date + " " + std::to_string(FileLength(JournalFolder(ABaseDir) + Date + ".txt")) + "\n";
    int File = OpenNoteForWriting(Path);
    if (File < 0 && errno == EACCES && MakeStaleNoteWritable(Path))
        File = OpenNoteForWriting(Path);
    if (File < 0)
        throw EPosError(NoteFailure(Path, "written", errno));
    // Synced with its name before the block or the commit it vouches for: a power cut must
    // not keep either without it.
    const ssize_t Written = write(File, Text.data(), Text.size());
    int Error = Written < 0 ? errno : ENOSPC;
    bool Done = Written == static_cast<ssize_t>(Text.size());
    if (Done && fdatasync(File) != 0) {
        Error = errno;
        Done = false;
    }
    if (close(File) != 0 && Done) {
        Error = errno;
        Done = false;
    }
    if (Done && !SyncFolder(WithSlash(ADataDir))) {
        Error = errno;
        Done = false;
    }
    if (!Done)
        throw EPosError(NoteFailure(Path, "written", Error));
}

void ClearSettlementUnderway(const std::string &ADataDir)
{
    // Not synced: a note that comes back after a power cut finds its lines already written.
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
    char Buffer[64] = {};
    const ssize_t Read = read(File, Buffer, sizeof(Buffer) - 1);
    const int ReadError = errno;
    close(File);
    if (Read < 0)
        LogWarning(NoteFailure(Path, "read", ReadError));
    if (Read <= 0)
        return Note;
    const std::string Text(Buffer, static_cast<size_t>(Read));
    const size_t LineEnd = Text.find('\n');
    if (!ReadNoteBill(Text.substr(0, LineEnd), Note))
        return TSettlementNote();
    if (LineEnd != std::string::npos)
        ReadNoteJournal(Text.substr(LineEnd + 1), Note);
    return Note;
}

std::string JournalSinceNote(const std::string &ABaseDir, const TSettlementNote &ANote,
                             const TDateTimeParts &ANowLocal)
{
    const std::string Folder = JournalFolder(ABaseDir);
    const std::string Today = FormatDateText(ANowLocal);
    // A note of an older till names no day: today's whole file is all there is to go on.
    const std::string First = ANote.JournalDate.empty() ? Today : ANote.JournalDate;
    std::vector<std::string> Days;
    std::error_code Error;
    std::filesystem::directory_iterator Entries(Folder, Error);
    // No folder is no journal; one that cannot be listed must not pass for an empty one.
    if (Error && Error != std::errc::no_such_file_or_directory)
        throw EPosError("The sales journal folder " + Folder + " could not be read.");
    for (const auto &Entry : Entries) {
        const std::string Name = Entry.path().filename().string();
        if (Name.size() == 14 && Name.compare(10, 4, ".txt") == 0 && Name.substr(0, 10) >= First &&
            Name.substr(0, 10) <= std::max(First, Today))
            Days.push_back(Name.substr(0, 10));
    }
    std::sort(Days.begin(), Days.end());
    std::string Text;
    for (const std::string &Day : Days) {
        std::ifstream File(Folder + Day + ".txt", std::ios::binary);
        if (Day == First)
            File.seekg(static_cast<std::streamoff>(ANote.JournalLength));
        std::ostringstream Read;
        if (File.is_open())
            Read << File.rdbuf();
        if (!File.is_open() || File.bad())
            throw EPosError("The sales journal " + Folder + Day + ".txt could not be read.");
        Text += Read.str();
    }
    return Text;
}

// "yyyy-mm-dd hh:nn:ss", which starts every line but a block's body.
constexpr size_t TIME_TEXT_LENGTH = 19;

bool JournalHoldsFinalisedBlock(const std::string &AText, int32_t ADisplayBillNo)
{
    // A block runs from its header to 64 hyphens; its status line is the one before them.
    const std::string Header = "  |  BILL " + std::to_string(ADisplayBillNo) + "  |  ";
    const std::string End = "\r\n" + std::string(64, '-') + "\r\n";
    for (size_t At = AText.find(Header); At != std::string::npos; At = AText.find(Header, At + 1)) {
        const size_t LineStart = AText.rfind("\r\n", At);
        const size_t BlockEnd = AText.find(End, At);
        if (BlockEnd == std::string::npos)
            return false;
        const size_t StatusStart = AText.rfind("\r\n", BlockEnd - 1);
        // A header starts its line with the time; an event line naming the bill is no header.
        const size_t HeaderLine = LineStart == std::string::npos ? 0 : LineStart + 2;
        const bool StartsLine = At - HeaderLine == TIME_TEXT_LENGTH;
        if (StartsLine && StatusStart != std::string::npos && StatusStart > At &&
            AText.compare(StatusStart + 2, std::strlen(BILL_FINALISED), BILL_FINALISED) == 0)
            return true;
    }
    return false;
}
