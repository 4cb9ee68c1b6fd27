#include "uSaleSettlement.h"

#include "uLog.h"
#include "uMoneyText.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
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
#include <utility>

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

// What each kind of note vouches for: the word after the bill on its first line (a sale's
// block before the commit has none) and, for a block before the store's change, the status
// the store gives the bill when the change is made, the block's header mark and status line,
// and the words of the correction when it is not.
struct TNoteKind {
    TSettlementJournal Order;
    const char *Word;
    const char *StoredStatus;
    const char *HeaderMark;
    const char *BlockStatus;
    const char *NotDone;
    const char *Done;
};

const TNoteKind NOTE_KINDS[] = {
    {sjBeforeCommit, "", "PAID", BILL_HEADER_MARK, BILL_FINALISED, "BILL NOT SETTLED", "settled"},
    {sjAfterCommit, "AFTER", "PAID", BILL_HEADER_MARK, BILL_FINALISED, "", ""},
    {sjLineBeforeCancel, "CANCEL", "", "", "", "", ""},
    {sjCompletionBeforeCommit, "COMPLETED", "PAID", BILL_HEADER_MARK, ONLINE_ORDER_COMPLETED,
     "ORDER NOT COMPLETED", "completed"},
    {sjCloseBeforeCommit, "CLOSED", "CLOSED", BILL_HEADER_MARK, BILL_CLOSED, "BILL NOT CLOSED",
     "closed"},
    {sjRefundBeforeCommit, "REFUND", "REFUND", REFUND_HEADER_MARK, REFUND_COMPLETE,
     "REFUND NOT SETTLED", "settled"},
};

const TNoteKind &KindOf(TSettlementJournal AOrder)
{
    for (const TNoteKind &Kind : NOTE_KINDS)
        if (Kind.Order == AOrder)
            return Kind;
    return NOTE_KINDS[0];
}

// A block before the store's change, which a correction follows when the change is not made.
bool BlockBeforeChange(TSettlementJournal AOrder)
{
    return AOrder != sjAfterCommit && AOrder != sjLineBeforeCancel;
}

std::string OrderWord(TSettlementJournal AOrder)
{
    const std::string Word = KindOf(AOrder).Word;
    return Word.empty() ? Word : " " + Word;
}

// A day's journal and its length; anything else at its path (a folder) is no journal.
bool FileLength(const std::string &APath, uint64_t &ALength)
{
    struct stat Status = {};
    if (stat(APath.c_str(), &Status) != 0 || !S_ISREG(Status.st_mode))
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
        const auto Kind = std::find_if(
            std::begin(NOTE_KINDS), std::end(NOTE_KINDS),
            [&Word](const TNoteKind &AKind) { return *AKind.Word && Word == AKind.Word; });
        if (Kind == std::end(NOTE_KINDS))
            return false;
        ANote.Order = Kind->Order;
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
    explicit TJournalLineScan(const TJournalSought &ASought) : FSought(ASought) {}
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
            FInBillBlock = IsBillHeaderOf(ALine, FSought.DisplayBillNo, FSought.HeaderMark);
            for (const std::string &Prefix : FSought.EventPrefixes)
                if (IsJournalEventStartingWith(ALine, Prefix))
                    FFinds.Event = true;
        } else if (!ACut && IsBlockEnd(ALine)) {
            if (FInBillBlock && FLastFinalised)
                FFinds.Block = true;
            FInBillBlock = false;
        }
        FLastFinalised = IsFinalisedStatus(ALine, FSought.BlockStatus);
    }

    const TJournalSought &FSought;
    std::string FLine;
    bool FCarried = false;
    bool FInBillBlock = false;
    bool FLastFinalised = false;
    TJournalFinds FFinds;
};

// Feeds one day's file from AOffset to its end, asking AGoOn before each piece.
void ScanJournalFile(const std::string &APath, uint64_t AOffset, TJournalLineScan &AScan,
                     const TGoOn &AGoOn)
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
    bool Stopped = false;
    while (Error == 0) {
        if (AGoOn && !AGoOn()) {
            Stopped = true;
            break;
        }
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
    if (Stopped)
        throw EJournalReadStopped("The read of the sales journal " + APath + " was stopped.");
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

TSettlementNote NoteSettlementUnderway(const std::string &ADataDir, const std::string &ABaseDir,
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
    TSettlementNote Note;
    Note.BillId = ABillId;
    Note.Order = AOrder;
    Note.JournalDate = Date;
    Note.JournalLength = Length;
    return Note;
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
    TJournalSought Sought;
    Sought.DisplayBillNo = ADisplayBillNo;
    if (!AEventText.empty())
        Sought.EventPrefixes.push_back(AEventText + JOURNAL_CLERK_MARK);
    return FindInJournalSinceNote(ABaseDir, ANote, Sought, ANowLocal);
}

TJournalFinds FindInJournalSinceNote(const std::string &ABaseDir, const TSettlementNote &ANote,
                                     const TJournalSought &ASought, const TDateTimeParts &ANowLocal,
                                     const TGoOn &AGoOn)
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
    TJournalLineScan Scan(ASought);
    for (const std::string &Day : Days)
        ScanJournalFile(Folder + Day + ".txt", Day == ANote.JournalDate ? Offset : 0, Scan, AGoOn);
    return Scan.Finds();
}

namespace {

std::string BillText(int32_t ADisplayBillNo)
{
    return " | Bill " + std::to_string(ADisplayBillNo) + " | ";
}

// A correction of a block whose change the store did not make, as a start or a later
// settlement writes it: after a stop, or after the journal refused it when it was due.
std::string LateCorrection(const TNoteKind &AKind, int32_t ADisplayBillNo, bool AKeptThisRun)
{
    const std::string Done = AKind.Done;
    if (AKeptThisRun)
        return std::string(AKind.NotDone) + " LATE" + BillText(ADisplayBillNo) + "Not " + Done +
               "; the journal refused its lines when they were due";
    return std::string(AKind.NotDone) + " AT START" + BillText(ADisplayBillNo) + "Not " + Done +
           " before the till stopped";
}

std::string LateBlockLine(int32_t ADisplayBillNo, bool AKeptThisRun)
{
    if (AKeptThisRun)
        return "BILL JOURNALLED LATE" + BillText(ADisplayBillNo) +
               "Settled when the journal could not take its block";
    return "BILL JOURNALLED AT START" + BillText(ADisplayBillNo) +
           "Settled before the till stopped";
}

bool SameNote(const TSettlementNote &ALeft, const TSettlementNote &ARight)
{
    return ALeft.BillId == ARight.BillId && ALeft.Order == ARight.Order &&
           ALeft.JournalDate == ARight.JournalDate && ALeft.JournalLength == ARight.JournalLength;
}

} // namespace

TJournalledChange TSaleSettlement::Settle(int32_t ABillId, int32_t ADisplayBillNo,
                                          TSettlementJournal AKind,
                                          const std::vector<std::string> &ABlock,
                                          const std::function<std::string()> &ACommit)
{
    TJournalledChange Change;
    try {
        Note(ABillId, AKind);
    } catch (const EJournalOwed &Error) {
        Change.Stage = TJournalledChange::jcKeptNoteOwed;
        Change.Failure = SingleLineText(Error.what());
        return Change;
    } catch (const std::exception &Error) {
        Change.Stage = TJournalledChange::jcNoteRefused;
        Change.Failure = SingleLineText(Error.what());
        return Change;
    }
    try {
        WriteNoted(ABlock);
    } catch (const std::exception &Error) {
        // A write that failed at its sync may have left the block: the note stays, and the
        // repair corrects the block if the journal shows it.
        KeepNote();
        Change.Stage = TJournalledChange::jcBlockRefused;
        Change.Failure = SingleLineText(Error.what());
        return Change;
    }
    try {
        Change.Failure = ACommit();
    } catch (...) {
        Change.Failure = SingleLineText(CurrentExceptionText());
    }
    if (Change.Failure.empty()) {
        Clear();
        return Change;
    }
    Change.Stage = TJournalledChange::jcStoreRefused;
    // The block says the change was made: corrected now, before anyone is told, so no kill
    // after the refusal leaves it standing.
    const std::string Correction =
        KindOf(AKind).NotDone + BillText(ADisplayBillNo) + Change.Failure;
    const TDateTimeParts Now = FStore.Clock().NowLocal();
    try {
        AppendNoted({BuildJournalEventLine(Correction, FStaff.Clerk().UserName, Now)}, Now);
        Change.Correction = Correction;
        Clear();
    } catch (...) {
        LogWarning("The sales journal did not take \"" + Correction +
                   "\": " + CurrentExceptionText() + " The settling note is kept for it.");
        KeepNote();
    }
    return Change;
}

void TSaleSettlement::SettleKept()
{
    Repair();
}

void TSaleSettlement::Note(int32_t ABillId, TSettlementJournal AOrder)
{
    Repair();
    FNote = NoteSettlementUnderway(FStore.DataDir(), FStore.BaseDir(), ABillId, AOrder,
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
            KeepNote();
        throw;
    }
}

void TSaleSettlement::KeepNote()
{
    if (FNoted)
        FKept = FNote;
    FNoted = false;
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
    Repair.KeptThisRun = FKept.BillId != 0 && SameNote(FKept, Repair.Note);
    // A refund cancel's line is the refunds' to resume; here it owes nothing more.
    if (Repair.Note.BillId == 0 || Repair.Note.Order == sjLineBeforeCancel)
        return Repair;
    const TNoteKind &Kind = KindOf(Repair.Note.Order);
    try {
        const bool Loaded = FStore.Sales().LoadBillSummary(Repair.Note.BillId, Repair.Bill);
        const bool Made =
            Loaded && SameTextIgnoringCase(TrimText(Repair.Bill.Status), Kind.StoredStatus);
        if (BlockBeforeChange(Repair.Note.Order) && Loaded && !Made) {
            Repair.Owes = TJournalRepair::joCorrection;
            Repair.Correction = LateCorrection(Kind, Repair.Bill.DisplayBillNo, Repair.KeptThisRun);
        } else if (Repair.Note.Order == sjAfterCommit && Made) {
            Repair.Owes = TJournalRepair::joLateBlock;
        }
    } catch (...) {
        Repair.Failure = CurrentExceptionText();
    }
    Repair.Sought.DisplayBillNo = Repair.Bill.DisplayBillNo;
    Repair.Sought.HeaderMark = Kind.HeaderMark;
    Repair.Sought.BlockStatus = Kind.BlockStatus;
    if (Repair.Owes == TJournalRepair::joCorrection) {
        // Any correction of the block since the note will do: the one written when the store
        // refused, or one a start or a settlement wrote before a stop cut it short.
        const std::string Bill = BillText(Repair.Bill.DisplayBillNo);
        for (const char *When : {"", " AT START", " LATE"})
            Repair.Sought.EventPrefixes.push_back(Kind.NotDone + std::string(When) + Bill);
    }
    return Repair;
}

TJournalLook TSaleSettlement::ReadForRepair(const TJournalRepair &ARepair, const TGoOn &AGoOn)
{
    TJournalLook Look;
    try {
        Look.Finds = FindInJournalSinceNote(ARepair.BaseDir, ARepair.Note, ARepair.Sought,
                                            ARepair.NowLocal, AGoOn);
    } catch (const EJournalReadStopped &Stopped) {
        Look.Stopped = true;
        Look.Failure = Stopped.what();
    } catch (...) {
        Look.Failure = CurrentExceptionText();
    }
    return Look;
}

void TSaleSettlement::RepairAtStart(IJournalReader &AReader,
                                    const std::function<void(const std::string &AWhy)> &AFinished)
{
    // One notice for the start: what it told already comes first.
    RunRepair(true, AReader,
              [Told = std::exchange(FToldAtStart, {}), AFinished](const std::string &AWhy) {
                  AFinished(BoxParagraphs(Told, AWhy));
              });
}

void TSaleSettlement::TellAtStart(const std::string &AWhy)
{
    FToldAtStart = BoxParagraphs(FToldAtStart, AWhy);
}

void TSaleSettlement::Repair()
{
    TJournalReadHere Here;
    std::string Owed;
    RunRepair(false, Here, [&Owed](const std::string &AWhy) { Owed = AWhy; });
    if (!Owed.empty())
        throw EJournalOwed(Owed);
}

void TSaleSettlement::RunRepair(bool AAtStart, IJournalReader &AReader,
                                const std::function<void(const std::string &AWhy)> &AFinished)
{
    const TJournalRepair Repair = PrepareRepair();
    // A refund cancel's line is the refunds' to resume at a start; a settlement only clears it.
    if (Repair.Note.BillId == 0 || (AAtStart && Repair.Note.Order == sjLineBeforeCancel)) {
        AFinished(std::string());
        return;
    }
    if (!Repair.ReadsJournal()) {
        AFinished(FinishRepair(AAtStart, Repair, TJournalLook()));
        return;
    }
    // The read touches only the journal's files; what it found is used where the repair began.
    AReader.Read([this, AAtStart, Repair, AFinished](const TGoOn &AGoOn) {
        const TJournalLook Look = ReadForRepair(Repair, AGoOn);
        return std::function<void()>([this, AAtStart, Repair, Look, AFinished] {
            // A stopped read leaves the note for the next start.
            if (!Look.Stopped)
                AFinished(FinishRepair(AAtStart, Repair, Look));
        });
    });
}

std::string TSaleSettlement::FinishRepair(bool AAtStart, const TJournalRepair &ARepair,
                                          const TJournalLook &ALook)
{
    // A settlement that noted since the repair was prepared settled the kept note itself.
    if (ARepair.Generation != FGeneration ||
        !SameNote(ReadSettlementNote(FStore.DataDir()), ARepair.Note))
        return std::string();
    const std::string Failure = WriteOwed(ARepair, ALook);
    if (Failure.empty() || !AAtStart)
        return Failure;
    LogWarning(Failure);
    return Failure + " They are kept, and the next sale writes them first; no sale can be "
                     "settled until the journal takes them.";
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
                JournalSettledCardReaderBill(ARepair.Bill, ARepair.KeptThisRun);
        } catch (...) {
            Failure = CurrentExceptionText();
        }
    }
    if (!Failure.empty()) {
        const std::string Owed =
            ARepair.Bill.Id != 0
                ? "bill " + std::to_string(ARepair.Bill.DisplayBillNo)
                : "the settlement noted for bill id " + std::to_string(ARepair.Note.BillId);
        return "The sales journal could not take the lines " + Owed + " owes it" +
               (ARepair.KeptThisRun ? "" : " from before the till stopped") + ": " +
               SingleLineText(Failure);
    }
    ClearSettlementUnderway(FStore.DataDir());
    if (ARepair.KeptThisRun)
        FKept = TSettlementNote();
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
        FNote = Kept;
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

void TSaleSettlement::JournalSettledCardReaderBill(const TPosBillSummary &ABill, bool AKeptThisRun)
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
    Lines.push_back(BuildJournalEventLine(LateBlockLine(ABill.DisplayBillNo, AKeptThisRun),
                                          ABill.UserName, Now));
    AppendNoted(Lines, Now);
}
