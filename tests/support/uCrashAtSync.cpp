/*
 * Runs an operation in a forked child and ends that child with exit code 86 at a chosen step, so a
 * test can see the files as a crash there would leave them. GRemaining counts syncs and journal
 * deletes passing through a SQLite VFS installed as the child's default; GStepsLeft counts writes,
 * fsyncs, fdatasyncs and unlinks on watched paths through replaced libc functions. The parent
 * turns the exit status into killed, finished or failed. KillAtEverySync repeats this from a copy
 * of a prepared store for sync 1, 2 and on until the operation finishes, checking after each kill
 * that every database passes its integrity check and that a restarted store sees none or all of
 * the change.
 */
#include "uCrashAtSync.h"

#include "uSqlDatabase.h"

#include <sqlite3.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <memory>

#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 86 means a counter reached zero, 0 that the operation returned, 3 that it threw; any other exit
// or a signal counts as failed.
constexpr int KILLED_EXIT = 86;
constexpr int FINISHED_EXIT = 0;
constexpr int FAILED_EXIT = 3;

int GRemaining = 0;

void CountSync()
{
    // Zero leaves it disarmed; armed with 3, the third call drops it to 0 and exits before the
    // real sync, so that sync never reaches the disk.
    if (GRemaining > 0 && --GRemaining == 0)
        _exit(KILLED_EXIT);
}

// A file of the shim: our header, then the real file of the VFS below.
struct TShimFile {
    // Base must come first: SQLite handles the block as a sqlite3_file, and RealOf casts it back.
    sqlite3_file Base;
    // Points into the same block, just past this struct; szOsFile reserves room for it.
    sqlite3_file *Real;
};

sqlite3_vfs *GRealVfs = nullptr;
sqlite3_vfs GShimVfs;
sqlite3_io_methods GShimMethods;

sqlite3_file *RealOf(sqlite3_file *AFile)
{
    return reinterpret_cast<TShimFile *>(AFile)->Real;
}

int ShimClose(sqlite3_file *AFile)
{
    // These methods only forward to the real file's own methods; ShimSync alone adds a count.
    return RealOf(AFile)->pMethods->xClose(RealOf(AFile));
}
int ShimRead(sqlite3_file *AFile, void *ABuffer, int AAmount, sqlite3_int64 AOffset)
{
    return RealOf(AFile)->pMethods->xRead(RealOf(AFile), ABuffer, AAmount, AOffset);
}
int ShimWrite(sqlite3_file *AFile, const void *ABuffer, int AAmount, sqlite3_int64 AOffset)
{
    return RealOf(AFile)->pMethods->xWrite(RealOf(AFile), ABuffer, AAmount, AOffset);
}
int ShimTruncate(sqlite3_file *AFile, sqlite3_int64 ASize)
{
    return RealOf(AFile)->pMethods->xTruncate(RealOf(AFile), ASize);
}
// Every sync of a database, journal or super-journal is a place the till may be killed.
int ShimSync(sqlite3_file *AFile, int AFlags)
{
    CountSync();
    return RealOf(AFile)->pMethods->xSync(RealOf(AFile), AFlags);
}
int ShimFileSize(sqlite3_file *AFile, sqlite3_int64 *ASize)
{
    return RealOf(AFile)->pMethods->xFileSize(RealOf(AFile), ASize);
}
int ShimLock(sqlite3_file *AFile, int ALock)
{
    return RealOf(AFile)->pMethods->xLock(RealOf(AFile), ALock);
}
int ShimUnlock(sqlite3_file *AFile, int ALock)
{
    return RealOf(AFile)->pMethods->xUnlock(RealOf(AFile), ALock);
}
int ShimCheckReservedLock(sqlite3_file *AFile, int *AResult)
{
    return RealOf(AFile)->pMethods->xCheckReservedLock(RealOf(AFile), AResult);
}
int ShimFileControl(sqlite3_file *AFile, int AOperation, void *AArgument)
{
    return RealOf(AFile)->pMethods->xFileControl(RealOf(AFile), AOperation, AArgument);
}
int ShimSectorSize(sqlite3_file *AFile)
{
    return RealOf(AFile)->pMethods->xSectorSize(RealOf(AFile));
}
int ShimDeviceCharacteristics(sqlite3_file *AFile)
{
    return RealOf(AFile)->pMethods->xDeviceCharacteristics(RealOf(AFile));
}

int ShimOpen(sqlite3_vfs *, const char *AName, sqlite3_file *AFile, int AFlags, int *AOutFlags)
{
    auto *Shim = reinterpret_cast<TShimFile *>(AFile);
    // The real file lives right after the shim header, in the szOsFile bytes SQLite allocated.
    Shim->Real = reinterpret_cast<sqlite3_file *>(Shim + 1);
    const int Result = GRealVfs->xOpen(GRealVfs, AName, Shim->Real, AFlags, AOutFlags);
    // Without methods SQLite calls no close; with ours it does, and we pass it on.
    Shim->Base.pMethods = Shim->Real->pMethods ? &GShimMethods : nullptr;
    return Result;
}

// Deleting a journal is how a commit ends: a kill there too.
int ShimDelete(sqlite3_vfs *, const char *AName, int ASyncDirectory)
{
    CountSync();
    return GRealVfs->xDelete(GRealVfs, AName, ASyncDirectory);
}

void InstallShim()
{
    // A copy of the default VFS, so all but open and delete stay the real one's; registered as the
    // default, it takes every later open that names no VFS. Only the child installs it.
    GRealVfs = sqlite3_vfs_find(nullptr);
    GShimVfs = *GRealVfs;
    GShimVfs.zName = "zelko-crash";
    GShimVfs.szOsFile = static_cast<int>(sizeof(TShimFile)) + GRealVfs->szOsFile;
    GShimVfs.xOpen = &ShimOpen;
    GShimVfs.xDelete = &ShimDelete;
    // Version 1 methods: no shared memory (no WAL) and no memory mapping on these files.
    GShimMethods = {};
    GShimMethods.iVersion = 1;
    GShimMethods.xClose = &ShimClose;
    GShimMethods.xRead = &ShimRead;
    GShimMethods.xWrite = &ShimWrite;
    GShimMethods.xTruncate = &ShimTruncate;
    GShimMethods.xSync = &ShimSync;
    GShimMethods.xFileSize = &ShimFileSize;
    GShimMethods.xLock = &ShimLock;
    GShimMethods.xUnlock = &ShimUnlock;
    GShimMethods.xCheckReservedLock = &ShimCheckReservedLock;
    GShimMethods.xFileControl = &ShimFileControl;
    GShimMethods.xSectorSize = &ShimSectorSize;
    GShimMethods.xDeviceCharacteristics = &ShimDeviceCharacteristics;
    sqlite3_vfs_register(&GShimVfs, 1);
}

// Steps on files named by path, counted in the child only once its operation starts.
int GStepsLeft = 0;
// Substrings matched anywhere in a file's resolved path.
std::vector<std::string> GStepPaths;

bool WatchedPath(const std::string &APath)
{
    for (const std::string &Part : GStepPaths)
        if (APath.find(Part) != std::string::npos)
            return true;
    return false;
}

bool WatchedFile(int AFile)
{
    if (GStepsLeft <= 0)
        return false;
    // Resolves the descriptor through /proc/self/fd; readlink writes no terminator, so Length
    // bounds the string. The early return skips this on every call while disarmed.
    char Path[PATH_MAX];
    const std::string Link = "/proc/self/fd/" + std::to_string(AFile);
    const ssize_t Length = readlink(Link.c_str(), Path, sizeof(Path));
    return Length > 0 && WatchedPath(std::string(Path, static_cast<size_t>(Length)));
}

void CountStep(bool AWatched)
{
    if (AWatched && GStepsLeft > 0 && --GStepsLeft == 0)
        _exit(KILLED_EXIT);
}

// The child: APrepare, then AOperation with AArm's count running.
TCrashOutcome RunInChild(const std::function<void()> &AArm, const std::function<void()> &APrepare,
                         const std::function<void()> &AOperation)
{
    // The parent keeps its own state; the child's counters, shim and store live only in its copy.
    const pid_t Child = fork();
    if (Child < 0)
        return TCrashOutcome::coFailed;
    if (Child == 0) {
        // _exit everywhere: the child must run none of the parent's destructors or handlers.
        try {
            InstallShim();
            APrepare();
            AArm();
            AOperation();
        } catch (...) {
            _exit(FAILED_EXIT);
        }
        _exit(FINISHED_EXIT);
    }
    int Status = 0;
    // Loops until waitpid reports the child.
    while (waitpid(Child, &Status, 0) < 0) {
    }
    if (!WIFEXITED(Status))
        return TCrashOutcome::coFailed;
    if (WEXITSTATUS(Status) == KILLED_EXIT)
        return TCrashOutcome::coKilled;
    return WEXITSTATUS(Status) == FINISHED_EXIT ? TCrashOutcome::coFinished
                                                : TCrashOutcome::coFailed;
}

} // namespace

namespace {

// The call, with a step counted just before and just after it on a watched file.
template <typename TCall> auto CountedAround(bool AWatched, TCall ACall)
{
    // Two steps per call: with one watched file, step 1 exits before its first write runs and step
    // 2 just after it completed.
    CountStep(AWatched);
    const auto Result = ACall();
    CountStep(AWatched);
    return Result;
}

} // namespace

// The program's own calls of these reach the kernel through these stand-ins; unwatched, they
// only pass the call on.
extern "C" ssize_t write(int AFile, const void *ABuffer, size_t ASize)
{
    return CountedAround(WatchedFile(AFile),
                         [&] { return syscall(SYS_write, AFile, ABuffer, ASize); });
}

extern "C" int fsync(int AFile)
{
    return static_cast<int>(
        CountedAround(WatchedFile(AFile), [&] { return syscall(SYS_fsync, AFile); }));
}

extern "C" int fdatasync(int AFile)
{
    return static_cast<int>(
        CountedAround(WatchedFile(AFile), [&] { return syscall(SYS_fdatasync, AFile); }));
}

extern "C" int unlink(const char *APath) noexcept
{
    // Having no descriptor, unlink matches the path it was given; unlinkat on the current folder
    // with no flags removes it as unlink would.
    return static_cast<int>(CountedAround(GStepsLeft > 0 && WatchedPath(APath), [&] {
        return syscall(SYS_unlinkat, AT_FDCWD, APath, 0);
    }));
}

void CountOperationStep()
{
    // A step the operation marks itself, counted whenever the file-step counter is armed, with no
    // path needed.
    CountStep(GStepsLeft > 0);
}

TCrashOutcome RunKilledAtSync(int ASyncNumber, const std::function<void()> &APrepare,
                              const std::function<void()> &AOperation)
{
    // The arm runs after APrepare, so syncs made while opening and initialising the store are not
    // counted.
    return RunInChild([ASyncNumber] { GRemaining = ASyncNumber; }, APrepare, AOperation);
}

TCrashOutcome RunKilledAtFileStep(int AStepNumber, const std::vector<std::string> &APathParts,
                                  const std::function<void()> &APrepare,
                                  const std::function<void()> &AOperation)
{
    return RunInChild(
        [&] {
            GStepPaths = APathParts;
            GStepsLeft = AStepNumber;
        },
        APrepare, AOperation);
}

// Opens the file in the parent, without the shim, and joins every row of integrity_check with ";
// "; an undamaged database gives "ok".
std::string DatabaseIntegrity(const std::string &APath)
{
    TSqlConnection Connection;
    Connection.SetDatabaseName(APath);
    Connection.Open();
    TSqlQuery Query(Connection, "PRAGMA integrity_check;");
    Query.Open();
    std::string Result;
    for (; !Query.Eof(); Query.Next())
        Result += (Result.empty() ? "" : "; ") + Query.AsStringAt(0);
    return Result;
}

void CopyFolder(const std::string &AFrom, const std::string &ATo)
{
    // Clears the target first so no file of an earlier run stays behind.
    std::filesystem::remove_all(ATo);
    std::filesystem::copy(AFrom, ATo, std::filesystem::copy_options::recursive);
}

// Each pair says whether a figure reads as before and as after. seNone needs every Before;
// otherwise seWhole needs every After, else seMixed. A pair true on both counts for both, so all
// such pairs give seNone. Example: {(true,false),(false,true)} gives seMixed.
TSeen SeenOf(std::initializer_list<std::pair<bool, bool>> AFigures)
{
    bool AllBefore = true;
    bool AllAfter = true;
    for (const auto &[Before, After] : AFigures) {
        AllBefore = AllBefore && Before;
        AllAfter = AllAfter && After;
    }
    return AllBefore ? TSeen::seNone : AllAfter ? TSeen::seWhole : TSeen::seMixed;
}

std::string TCrashTest::PreparedFolder() const
{
    return FDir.Path() + "prepared/";
}

std::string TCrashTest::RunFolder() const
{
    return FDir.Path() + "run/";
}

void TCrashTest::KillAtEverySync(const std::function<void(TStore &)> &APrepare,
                                 const std::function<void(TStore &)> &AOperation,
                                 const std::function<TSeen(TStore &)> &ASeen)
{
    // The seven databases under data/, each checked after every run.
    static const char *const DATABASE_FILES[] = {"core.db",      "users.db",   "sales.db",
                                                 "printers.db",  "catalog.db", "modifiers.db",
                                                 "attendance.db"};
    {
        // The prepared store is closed at the end of this block, before any copy is taken.
        TStore Store(PreparedFolder());
        Store.InitAll();
        APrepare(Store);
        ASSERT_EQ(ASeen(Store), TSeen::seNone) << "the prepared store";
    }
    int Kills = 0;
    bool SawWhole = false;
    // Each try starts from a fresh copy of the prepared folder, killing one sync later than the
    // last, for at most 199 tries.
    for (int Sync = 1; Sync < 200; ++Sync) {
        CopyFolder(PreparedFolder(), RunFolder());
        std::unique_ptr<TStore> Child;
        const TCrashOutcome Outcome = RunKilledAtSync(
            Sync,
            [&] {
                // Built in the child's memory only; in the parent Child stays null.
                Child = std::make_unique<TStore>(RunFolder());
                Child->InitAll();
            },
            [&] { AOperation(*Child); });
        ASSERT_NE(Outcome, TCrashOutcome::coFailed) << "sync " << Sync;
        for (const char *File : DATABASE_FILES)
            EXPECT_EQ(DatabaseIntegrity(RunFolder() + "data/" + File), "ok")
                << File << " after a kill at sync " << Sync;
        // The parent reopens the copy as a restarted till would and reads the figures from it.
        TStore Restarted(RunFolder());
        Restarted.InitAll();
        const TSeen Seen = ASeen(Restarted);
        EXPECT_NE(Seen, TSeen::seMixed) << "a kill at sync " << Sync;
        SawWhole = SawWhole || Seen == TSeen::seWhole;
        // The first run that completes ends the loop and must see the whole change.
        if (Outcome == TCrashOutcome::coFinished) {
            EXPECT_EQ(Seen, TSeen::seWhole) << "the finished operation";
            break;
        }
        ++Kills;
    }
    // A commit across files syncs each journal, the super-journal and each file; every one
    // of those was a kill.
    EXPECT_GT(Kills, 3);
    // Also fails when no run finished within 199 syncs, or when the finished run did not see the
    // whole change and no earlier kill left it whole.
    EXPECT_TRUE(SawWhole);
}
