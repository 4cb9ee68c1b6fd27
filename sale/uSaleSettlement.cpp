#include "uSaleSettlement.h"

#include "uLog.h"
#include "uMoneyText.h"
#include "uNumberText.h"
#include "uSaleStaff.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SettlementNotePath(const std::string &ADataDir)
{
    return WithTrailingSlash(ADataDir) + ".zelko-epos.settling";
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

// The first line's word after the bill for each order; a block before the commit has none.
const char AFTER_COMMIT_WORD[] = "AFTER";
const char BEFORE_CANCEL_WORD[] = "CANCEL";

std::string OrderWord(TSettlementJournal AOrder)
{
    switch (AOrder) {
    case sjAfterCommit:
        return std::string(" ") + AFTER_COMMIT_WORD;
    case sjLineBeforeCancel:
        return std::string(" ") + BEFORE_CANCEL_WORD;
    case sjBeforeCommit:
        break;
    }
    return std::string();
}

bool FileLength(const std::string &APath, uint64_t &ALength)
{
    struct stat Status = {};
    if (stat(APath.c_str(), &Status) != 0)
        return false;
    ALength = static_cast<uint64_t>(Status.st_size);
    return true;
}

std::string DayPath(const std::string &ABaseDir, const std::string &ADate)
{
    return SalesJournalFolder(ABaseDir) + ADate + ".txt";
}

// The first line of a note: "12", "12 AFTER" or "12 CANCEL".
bool ReadNoteBill(std::string AText, TSettlementNote &ANote)
{
    AText = TrimText(AText);
    const size_t Space = AText.find(' ');
    if (Space != std::string::npos) {
        const std::string Word = TrimText(AText.substr(Space + 1));
        if (Word == AFTER_COMMIT_WORD)
            ANote.Order = sjAfterCommit;
        else if (Word == BEFORE_CANCEL_WORD)
            ANote.Order = sjLineBeforeCancel;
        else
            return false;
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

// Follows the journal line by line as it is fed, a piece at a time, for a bill's block and an
// event line. Only a line's first bytes are kept across pieces: none of the journal's own
// marks lies further in.
class TJournalLineScan {
public:
    TJournalLineScan(int32_t ADisplayBillNo, const std::string &AEventText)
        : FDisplayBillNo(ADisplayBillNo), FEventText(AEventText)
    {
    }
    void Feed(const char *AData, size_t ASize)
    {
        size_t Start = 0;
        while (Start < ASize) {
            const auto *End =
                static_cast<const char *>(std::memchr(AData + Start, '\n', ASize - Start));
            const size_t LineEnd = End ? static_cast<size_t>(End - AData) : ASize;
            if (!End || FCarried || !FLine.empty()) {
                Carry(AData + Start, LineEnd - Start);
                if (End) {
                    Line(FLine, FCarried);
                    FLine.clear();
                    FCarried = false;
                }
            } else {
                Line(std::string_view(AData + Start, LineEnd - Start), false);
            }
            Start = LineEnd + 1;
        }
    }
    // The end of one day's file: a last line without its end is a line all the same, and no
    // block runs on into the next file.
    void EndOfFile()
    {
        if (FCarried || !FLine.empty())
            Line(FLine, FCarried);
        FLine.clear();
        FCarried = false;
        FInBillBlock = false;
        FLastFinalised = false;
    }
    const TJournalFinds &Finds() const { return FFinds; }

private:
    static constexpr size_t LINE_KEPT = 4096;

    void Carry(const char *AData, size_t ASize)
    {
        const size_t Room = LINE_KEPT - std::min(LINE_KEPT, FLine.size());
        FLine.append(AData, std::min(Room, ASize));
        FCarried = FCarried || ASize > Room;
    }
    // ACut: a line longer than what was kept of it, which can be no block's end.
    void Line(std::string_view ALine, bool ACut)
    {
        if (!ACut && !ALine.empty() && ALine.back() == '\r')
            ALine.remove_suffix(1);
        if (StartsWithJournalTime(ALine)) {
            // A header or an event: any block before it has ended, whole or cut.
            FInBillBlock = IsBillHeaderOf(ALine, FDisplayBillNo);
            if (!FEventText.empty() && IsJournalEventOf(ALine, FEventText))
                FFinds.Event = true;
        } else if (!ACut && IsBlockEnd(ALine)) {
            if (FInBillBlock && FLastFinalised)
                FFinds.Block = true;
            FInBillBlock = false;
        }
        FLastFinalised = IsFinalisedStatus(ALine);
    }

    const int32_t FDisplayBillNo;
    const std::string &FEventText;
    std::string FLine;
    bool FCarried = false;
    bool FInBillBlock = false;
    bool FLastFinalised = false;
    TJournalFinds FFinds;
};

// Feeds one day's file from AOffset to its end.
void ScanJournalFile(const std::string &APath, uint64_t AOffset, TJournalLineScan &AScan)
{
    static constexpr size_t PIECE = 1 << 20;
    const auto Unreadable = [&APath](int AError) {
        return EPosError("The sales journal " + APath +
                         " could not be read: " + std::strerror(AError) + ".");
    };
    const int File = open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0)
        throw Unreadable(errno);
    std::unique_ptr<char[]> Piece(new char[PIECE]);
    int Error = 0;
    if (AOffset > 0 && lseek(File, static_cast<off_t>(AOffset), SEEK_SET) < 0)
        Error = errno;
    while (Error == 0) {
        const ssize_t Read = read(File, Piece.get(), PIECE);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read < 0)
            Error = errno;
        if (Read <= 0)
            break;
        AScan.Feed(Piece.get(), static_cast<size_t>(Read));
    }
    close(File);
    if (Error != 0)
        throw Unreadable(Error);
    AScan.EndOfFile();
}

// Why the journal does not match the note, or empty when it does.
std::string NoteMismatch(const std::string &ABaseDir, const TSettlementNote &ANote,
                         const std::string &AToday)
{
    if (ANote.JournalDate > AToday)
        return "names " + ANote.JournalDate + ", a day after today (" + AToday + ")";
    uint64_t Length = 0;
    const std::string Path = DayPath(ABaseDir, ANote.JournalDate);
    if (!FileLength(Path, Length))
        return ANote.JournalLength == 0 ? std::string()
                                        : "names " + std::to_string(ANote.JournalLength) +
                                              " bytes of " + Path + ", which is not there";
    if (Length < ANote.JournalLength)
        return "names " + std::to_string(ANote.JournalLength) + " bytes of " + Path +
               ", which holds " + std::to_string(Length);
    return std::string();
}

} // namespace

void NoteSettlementUnderway(const std::string &ADataDir, const std::string &ABaseDir,
                            int32_t ABillId, TSettlementJournal AOrder,
                            const TDateTimeParts &ANowLocal)
{
    const std::string Path = SettlementNotePath(ADataDir);
    const std::string Date = FormatDateText(ANowLocal);
    uint64_t Length = 0;
    FileLength(DayPath(ABaseDir, Date), Length);
    const std::string Text = std::to_string(ABillId) + OrderWord(AOrder) + "\n" + Date + " " +
                             std::to_string(Length) + "\n";
    int File = OpenNoteForWriting(Path);
    if (File < 0 && errno == EACCES && MakeStaleNoteWritable(Path))
        File = OpenNoteForWriting(Path);
    if (File < 0)
        throw EPosError(NoteFailure(Path, "written", errno));
    // Synced with its name before the lines or the commit it vouches for: a power cut must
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
    if (Done && !SyncFolder(WithTrailingSlash(ADataDir))) {
        Error = errno;
        Done = false;
    }
    if (!Done) {
        // Half a note could name another bill.
        ClearSettlementUnderway(ADataDir);
        throw EPosError(NoteFailure(Path, "written", Error));
    }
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

TJournalFinds FindInJournalSinceNote(const std::string &ABaseDir, const TSettlementNote &ANote,
                                     int32_t ADisplayBillNo, const std::string &AEventText,
                                     const TDateTimeParts &ANowLocal)
{
    const std::string Folder = SalesJournalFolder(ABaseDir);
    const std::string Today = FormatDateText(ANowLocal);
    // A note of an older till names no day: today's whole file is all there is to go on.
    std::string First = ANote.JournalDate.empty() ? Today : ANote.JournalDate;
    std::string Last = std::max(First, Today);
    uint64_t Offset = ANote.JournalLength;
    if (!ANote.JournalDate.empty()) {
        const std::string Mismatch = NoteMismatch(ABaseDir, ANote, Today);
        if (!Mismatch.empty()) {
            First = std::min(ANote.JournalDate, Today);
            Offset = 0;
            LogWarning("The settling note of bill id " + std::to_string(ANote.BillId) + " " +
                       Mismatch + ": the whole journal from " + First + " to " + Last +
                       " is searched.");
        }
    }
    std::vector<std::string> Days;
    std::error_code Error;
    std::filesystem::directory_iterator Entries(Folder, Error);
    // No folder is no journal; one that cannot be listed must not pass for an empty one.
    if (Error && Error != std::errc::no_such_file_or_directory)
        throw EPosError("The sales journal folder " + Folder + " could not be read.");
    for (const auto &Entry : Entries) {
        const std::string Name = Entry.path().filename().string();
        if (Name.size() == 14 && Name.compare(10, 4, ".txt") == 0 && Name.substr(0, 10) >= First &&
            Name.substr(0, 10) <= Last)
            Days.push_back(Name.substr(0, 10));
    }
    std::sort(Days.begin(), Days.end());
    TJournalLineScan Scan(ADisplayBillNo, AEventText);
    for (const std::string &Day : Days)
        ScanJournalFile(Folder + Day + ".txt", Day == ANote.JournalDate ? Offset : 0, Scan);
    return Scan.Finds();
}

namespace {

std::string NotSettledAtStart(int32_t ADisplayBillNo)
{
    return "BILL NOT SETTLED AT START | Bill " + std::to_string(ADisplayBillNo) +
           " | Not settled before the till stopped";
}

std::string JournalledAtStart(int32_t ADisplayBillNo)
{
    return "BILL JOURNALLED AT START | Bill " + std::to_string(ADisplayBillNo) +
           " | Settled before the till stopped";
}

} // namespace

void TSaleSettlement::Note(int32_t ABillId, TSettlementJournal AOrder)
{
    Repair();
    NoteSettlementUnderway(FStore.DataDir(), FStore.BaseDir(), ABillId, AOrder,
                           FStore.Clock().NowLocal());
    FNoted = true;
    FOrder = AOrder;
    ++FGeneration;
}

void TSaleSettlement::AppendNoted(const std::vector<std::string> &ALines,
                                  const TDateTimeParts &ANowLocal)
{
    // On the disk before the commit or the note's removal that follows: a power cut, like a
    // kill, must never keep those without these.
    AppendSalesLogLines(FStore.BaseDir(), ALines, ANowLocal, jwSynced);
}

void TSaleSettlement::WriteNoted(const std::vector<std::string> &ALines)
{
    try {
        AppendNoted(ALines, FStore.Clock().NowLocal());
    } catch (...) {
        // After the commit the lines are owed: the note stays for the repair.
        if (FOrder == sjAfterCommit)
            FNoted = false;
        throw;
    }
}

void TSaleSettlement::Clear()
{
    // Not synced: a note that comes back after a power cut finds its lines written.
    if (FNoted)
        ClearSettlementUnderway(FStore.DataDir());
    FNoted = false;
}

TJournalRepair TSaleSettlement::PrepareRepair()
{
    TJournalRepair Repair;
    Repair.Note = ReadSettlementNote(FStore.DataDir());
    Repair.BaseDir = FStore.BaseDir();
    Repair.NowLocal = FStore.Clock().NowLocal();
    Repair.Generation = FGeneration;
    // A refund cancel's line is the refunds' to resume; here it owes nothing more.
    if (Repair.Note.BillId == 0 || Repair.Note.Order == sjLineBeforeCancel)
        return Repair;
    try {
        const bool Loaded = FStore.Sales().LoadBillSummary(Repair.Note.BillId, Repair.Bill);
        const bool Paid = Loaded && SameTextIgnoringCase(TrimText(Repair.Bill.Status), "PAID");
        if (Repair.Note.Order == sjBeforeCommit && Loaded && !Paid) {
            Repair.Owes = TJournalRepair::joCorrection;
            Repair.Correction = NotSettledAtStart(Repair.Bill.DisplayBillNo);
        } else if (Repair.Note.Order == sjAfterCommit && Paid) {
            Repair.Owes = TJournalRepair::joLateBlock;
        }
    } catch (...) {
        Repair.Failure = CurrentExceptionText();
    }
    return Repair;
}

TJournalLook TSaleSettlement::ReadForRepair(const TJournalRepair &ARepair)
{
    TJournalLook Look;
    try {
        Look.Finds =
            FindInJournalSinceNote(ARepair.BaseDir, ARepair.Note, ARepair.Bill.DisplayBillNo,
                                   ARepair.Correction, ARepair.NowLocal);
    } catch (...) {
        Look.Failure = CurrentExceptionText();
    }
    return Look;
}

namespace {

bool SameNote(const TSettlementNote &ALeft, const TSettlementNote &ARight)
{
    return ALeft.BillId == ARight.BillId && ALeft.Order == ARight.Order &&
           ALeft.JournalDate == ARight.JournalDate && ALeft.JournalLength == ARight.JournalLength;
}

} // namespace

std::string TSaleSettlement::FinishRepair(const TJournalRepair &ARepair, const TJournalLook &ALook)
{
    if (ARepair.Note.BillId == 0 || ARepair.Note.Order == sjLineBeforeCancel ||
        ARepair.Generation != FGeneration ||
        !SameNote(ReadSettlementNote(FStore.DataDir()), ARepair.Note))
        return std::string();
    const std::string Failure = WriteOwed(ARepair, ALook);
    if (Failure.empty())
        return Failure;
    LogWarning(Failure);
    return Failure + " They are kept, and the next sale writes them first; no sale can be "
                     "settled until the journal takes them.";
}

void TSaleSettlement::Repair()
{
    const TJournalRepair Repair = PrepareRepair();
    if (Repair.Note.BillId == 0)
        return;
    const std::string Failure =
        WriteOwed(Repair, Repair.ReadsJournal() ? ReadForRepair(Repair) : TJournalLook());
    if (!Failure.empty())
        throw EJournalOwed(Failure);
}

std::string TSaleSettlement::WriteOwed(const TJournalRepair &ARepair, const TJournalLook &ALook)
{
    // Only what the journal lacks since the note is written, so a repair stopped before it
    // cleared the note repeats nothing.
    std::string Failure = ARepair.Failure.empty() ? ALook.Failure : ARepair.Failure;
    if (Failure.empty()) {
        try {
            if (ARepair.Owes == TJournalRepair::joCorrection && ALook.Finds.Block &&
                !ALook.Finds.Event)
                AppendNoted({BuildJournalEventLine(ARepair.Correction, FStaff.Clerk().UserName,
                                                   ARepair.NowLocal)},
                            ARepair.NowLocal);
            else if (ARepair.Owes == TJournalRepair::joLateBlock && !ALook.Finds.Block)
                JournalSettledCardReaderBill(ARepair.Bill);
        } catch (...) {
            Failure = CurrentExceptionText();
        }
    }
    if (!Failure.empty()) {
        const std::string Owed =
            ARepair.Bill.Id != 0
                ? "bill " + std::to_string(ARepair.Bill.DisplayBillNo)
                : "the settlement noted for bill id " + std::to_string(ARepair.Note.BillId);
        return "The sales journal could not take the lines " + Owed +
               " owes it from before the till stopped: " + SingleLineText(Failure);
    }
    ClearSettlementUnderway(FStore.DataDir());
    return std::string();
}

void TSaleSettlement::NoteLineOnce(int32_t ABillId, const std::string &AEventText)
{
    const TDateTimeParts Now = FStore.Clock().NowLocal();
    const TSettlementNote Kept = ReadSettlementNote(FStore.DataDir());
    if (Kept.BillId == ABillId && Kept.Order == sjLineBeforeCancel) {
        // The stop came after the note: the line is written only when the journal lacks it.
        FNoted = true;
        FOrder = sjLineBeforeCancel;
        ++FGeneration;
        if (FindInJournalSinceNote(FStore.BaseDir(), Kept, 0, AEventText, Now).Event)
            return;
    } else {
        Note(ABillId, sjLineBeforeCancel);
    }
    WriteNoted({BuildJournalEventLine(AEventText, FStaff.Clerk().UserName, Now)});
}

int32_t TSaleSettlement::KeptCancel() const
{
    const TSettlementNote Kept = ReadSettlementNote(FStore.DataDir());
    return Kept.Order == sjLineBeforeCancel ? Kept.BillId : 0;
}

void TSaleSettlement::JournalSettledCardReaderBill(const TPosBillSummary &ABill)
{
    TJournalBill Stored;
    Stored.Bill = ABill;
    Stored.Lines = FStore.Sales().LoadBillLines(ABill.Id);
    Stored.Tenders = FStore.Sales().LoadBillTenders(ABill.Id);
    Stored.KitchenMessages = FStore.Sales().LoadBillKitchenMessages(ABill.Id);
    Stored.ClerkName = ABill.UserName;
    Stored.CurrencyCode = FStore.CurrencyCode();
    const TDateTimeParts Now = FStore.Clock().NowLocal();
    std::vector<std::string> Lines =
        BuildTransactionLogLines(Stored, SUMUP_FINALISED, ABill.BalanceDue, Now);
    // In the block's one write, so the late line is there exactly when the block is.
    Lines.push_back(
        BuildJournalEventLine(JournalledAtStart(ABill.DisplayBillNo), ABill.UserName, Now));
    AppendNoted(Lines, Now);
}
