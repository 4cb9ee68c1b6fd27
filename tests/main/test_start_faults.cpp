// Starts that meet a hostile world, run as child processes: a first start killed at each of its
// commits, damaged database files, and two copies of the till on one data folder.
#include "uStoreTestAccess.h"
#include "uTestSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char *const DATABASE_FILES[] = {"core.db",    "users.db",     "sales.db",     "printers.db",
                                      "catalog.db", "modifiers.db", "attendance.db"};
constexpr TDbKind KINDS[] = {TDbKind::dbCore,      TDbKind::dbUsers,   TDbKind::dbSales,
                             TDbKind::dbPrinters,  TDbKind::dbCatalog, TDbKind::dbModifiers,
                             TDbKind::dbAttendance};
// Polls (never sleeps blindly) until the child ends; kills it at the wait ceiling. The raw
// waitpid status, or -1 when it had to be killed.
int WaitForChild(pid_t AChild)
{
    int Status = 0;
    if (WaitUntil([&] { return waitpid(AChild, &Status, WNOHANG) == AChild; },
                  "a child process to end"))
        return Status;
    kill(AChild, SIGKILL);
    waitpid(AChild, &Status, 0);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// A first start killed at every commit

int GKillAtCommit = 0;
int GCommits = 0;

void CountCommit()
{
    if (++GCommits == GKillAtCommit)
        raise(SIGKILL);
}

// A folder on a memory file system where there is one: commits there need no disk flush, so
// a start killed at each of its commits takes seconds, not minutes.
class TFastDir {
public:
    TFastDir()
    {
        const fs::path Base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string Template = (Base / "zelko-start-XXXXXX").string();
        if (!mkdtemp(Template.data()))
            throw std::runtime_error("Could not create a temporary folder.");
        FPath = Template + "/";
    }
    ~TFastDir()
    {
        std::error_code Error;
        fs::remove_all(FPath, Error);
    }
    TFastDir(const TFastDir &) = delete;
    TFastDir &operator=(const TFastDir &) = delete;
    const std::string &Path() const { return FPath; }

private:
    std::string FPath;
};

// The store's start in a forked child that dies by SIGKILL right after its AKillAt-th commit.
int StartKilledAtCommit(const std::string &AFolder, int AKillAt)
{
    const pid_t Child = fork();
    if (Child == 0) {
        GKillAtCommit = AKillAt;
        GCommits = 0;
        try {
            TStore Store(AFolder, SystemClock(), {.CommitHook = CountCommit});
            Store.InitAll();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    return WaitForChild(Child);
}

// Every row of every table of the seven databases, with the columns that hold the time of
// writing left out, sorted per table; and every table, index and trigger by name.
std::vector<std::string> StoreContents(TStore &AStore)
{
    static const char *const VOLATILE_COLUMNS[] = {"created_at", "updated_at", "migrated_at",
                                                   "recorded_at"};
    std::vector<std::string> Result;
    for (size_t Index = 0; Index < std::size(KINDS); ++Index) {
        const TDbKind Kind = KINDS[Index];
        const std::string File = DATABASE_FILES[Index];
        for (const std::string &Object :
             QueryRows(AStore, Kind, "SELECT type, name FROM sqlite_master ORDER BY type, name;"))
            Result.push_back(File + " schema " + Object);
        for (const std::string &Table :
             QueryRows(AStore, Kind,
                       "SELECT name FROM sqlite_master WHERE type='table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name;")) {
            std::string Columns;
            for (const std::string &Column :
                 QueryRows(AStore, Kind, "SELECT name FROM pragma_table_info(:p1) ORDER BY cid;",
                           {Table})) {
                if (std::find(std::begin(VOLATILE_COLUMNS), std::end(VOLATILE_COLUMNS), Column) !=
                    std::end(VOLATILE_COLUMNS))
                    continue;
                Columns += (Columns.empty() ? "" : ", ") + Column;
            }
            std::vector<std::string> Rows =
                QueryRows(AStore, Kind, "SELECT " + Columns + " FROM " + Table + ";");
            std::sort(Rows.begin(), Rows.end());
            for (const std::string &Row : Rows)
                Result.push_back(File + " " + Table + " " + Row);
        }
    }
    return Result;
}

// The rows one list has and the other lacks; empty when they are the same.
std::string Differences(const std::vector<std::string> &AExpected,
                        const std::vector<std::string> &AActual)
{
    std::vector<std::string> Missing;
    std::vector<std::string> Extra;
    std::set_difference(AExpected.begin(), AExpected.end(), AActual.begin(), AActual.end(),
                        std::back_inserter(Missing));
    std::set_difference(AActual.begin(), AActual.end(), AExpected.begin(), AExpected.end(),
                        std::back_inserter(Extra));
    if (Missing.empty() && Extra.empty())
        return "";
    return "missing: " + testing::PrintToString(Missing) +
           "\nextra: " + testing::PrintToString(Extra);
}

// Runs in a child of its own: the start killed at its commit, then the next start, compared
// with a clean first start. What went wrong goes to AReport; the exit code says whether it held.
[[noreturn]] void CheckKillPoint(const std::string &AFolder, int AKillAt,
                                 const std::vector<std::string> &AClean, const std::string &AReport)
{
    std::string Problem;
    try {
        const int Status = StartKilledAtCommit(AFolder, AKillAt);
        if (!WIFSIGNALED(Status) || WTERMSIG(Status) != SIGKILL) {
            Problem =
                "the start was not killed at this commit (status " + std::to_string(Status) + ")";
        } else {
            TStore Store(AFolder);
            Store.InitAll();
            Problem = TStoreTestAccess::FreshInstallMarkerIsValid(Store)
                          ? "the fresh-install marker is left"
                          : Differences(AClean, StoreContents(Store));
        }
    } catch (const std::exception &Error) {
        Problem = Error.what();
    }
    WriteFileText(AReport, Problem);
    _exit(Problem.empty() ? 0 : 1);
}

TEST(StartFaultsTest, AFirstStartKilledAtAnyCommitIsCompletedByTheNextStart)
{
    // A clean first start: what every interrupted one must end up holding, and its commits.
    std::vector<std::string> Clean;
    int CommitCount = 0;
    {
        TFastDir Dir;
        GCommits = 0;
        GKillAtCommit = 0;
        TStore Store(Dir.Path(), SystemClock(), {.CommitHook = CountCommit});
        Store.InitAll();
        CommitCount = GCommits;
        Clean = StoreContents(Store);
    }
    ASSERT_GT(CommitCount, 20);
    ASSERT_NE(std::find(Clean.begin(), Clean.end(),
                        "catalog.db catalog_meta fresh_install_template|WINDOWS_BLANK_16X10_V1"),
              Clean.end());

    // A few kill points at a time, each in a child of its own.
    constexpr int WORKERS = 4;
    for (int First = 1; First <= CommitCount; First += WORKERS) {
        std::vector<std::unique_ptr<TFastDir>> Dirs;
        std::vector<std::pair<int, pid_t>> Workers;
        for (int KillAt = First; KillAt < First + WORKERS && KillAt <= CommitCount; ++KillAt) {
            Dirs.push_back(std::make_unique<TFastDir>());
            const std::string Folder = Dirs.back()->Path();
            const pid_t Worker = fork();
            if (Worker == 0)
                CheckKillPoint(Folder, KillAt, Clean, Folder + "report.txt");
            Workers.emplace_back(KillAt, Worker);
        }
        bool Held = true;
        for (size_t Index = 0; Index < Workers.size(); ++Index) {
            const int Status = WaitForChild(Workers[Index].second);
            if (Status < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
                ADD_FAILURE() << "killed after commit " << Workers[Index].first << ": "
                              << ReadFileText(Dirs[Index]->Path() + "report.txt");
                Held = false;
            }
        }
        if (!Held)
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// The till program itself, started from a folder of its own

// A copy of the program: its data folder is "data/" beside it.
class TProgramCopy {
public:
    TProgramCopy()
    {
        // The program is built beside the test programs.
        fs::copy_file(ExecutableDir() + "ZelkoEPOS", Program(),
                      fs::copy_options::overwrite_existing);
    }
    const std::string &Folder() const { return FDir.Path(); }
    std::string DataDir() const { return FDir.Path() + "data/"; }
    // Its standard error goes to a file named after its process id.
    pid_t Start()
    {
        const pid_t Child = fork();
        if (Child == 0) {
            const std::string ErrorPath = ErrorFile(getpid());
            const int ErrorHandle = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(ErrorHandle, STDERR_FILENO);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string Path = Program();
            execl(Path.c_str(), Path.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        return Child;
    }
    std::string StandardError(pid_t AChild) const { return ReadFileText(ErrorFile(AChild)); }
    // Runs it to its end; the exit code, or -1 when it did not exit by itself.
    int Run(std::string &AStandardError)
    {
        const pid_t Child = Start();
        const int Status = WaitForChild(Child);
        AStandardError = StandardError(Child);
        return Status >= 0 && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }

private:
    std::string Program() const { return FDir.Path() + "ZelkoEPOS"; }
    std::string ErrorFile(pid_t AChild) const
    {
        return FDir.Path() + "stderr-" + std::to_string(AChild) + ".txt";
    }

    TTempDir FDir;
};

std::string FileBytes(const std::string &APath)
{
    std::ifstream Stream(APath, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << Stream.rdbuf();
    return Bytes.str();
}

enum class TDamage { Random, CutInHalf, Folder };

// Each of the seven files damaged in turn on an otherwise whole store: the start stops with
// exit 1 before any window, names the file, and leaves it exactly as it found it.
void CheckEveryFileDamagedBy(TDamage ADamage)
{
    TProgramCopy Copy;
    const std::string Whole = Copy.Folder() + "whole/";
    {
        TStore Store(Copy.Folder());
        Store.InitAll();
    }
    fs::rename(Copy.DataDir(), Whole);
    std::mt19937 Random(14);
    for (const char *File : DATABASE_FILES) {
        SCOPED_TRACE(File);
        fs::remove_all(Copy.DataDir());
        fs::copy(Whole, Copy.DataDir(), fs::copy_options::recursive);
        const std::string Path = Copy.DataDir() + File;
        const std::string Original = FileBytes(Path);
        std::string Damaged;
        switch (ADamage) {
        case TDamage::Random:
            Damaged.resize(Original.size());
            for (char &Byte : Damaged)
                Byte = static_cast<char>(Random());
            WriteFileText(Path, Damaged);
            break;
        case TDamage::CutInHalf:
            Damaged = Original.substr(0, Original.size() / 2);
            WriteFileText(Path, Damaged);
            break;
        case TDamage::Folder:
            fs::remove(Path);
            fs::create_directory(Path);
            break;
        }

        std::string Errors;
        EXPECT_EQ(Copy.Run(Errors), 1) << Errors;
        EXPECT_NE(Errors.find(std::string("Zelko EPOS stopped: ") + File + ": "), std::string::npos)
            << Errors;
        if (ADamage == TDamage::Folder) {
            EXPECT_TRUE(fs::is_directory(Path));
            EXPECT_TRUE(fs::is_empty(Path));
        } else {
            EXPECT_TRUE(FileBytes(Path) == Damaged) << "the damaged file was changed";
        }
    }
}

TEST(StartFaultsTest, AFileOfRandomBytesIsNamedAndLeftAlone)
{
    CheckEveryFileDamagedBy(TDamage::Random);
}

TEST(StartFaultsTest, AFileCutInHalfIsNamedAndLeftAlone)
{
    CheckEveryFileDamagedBy(TDamage::CutInHalf);
}

TEST(StartFaultsTest, AFolderInPlaceOfAFileIsNamedAndLeftAlone)
{
    CheckEveryFileDamagedBy(TDamage::Folder);
}

// ---------------------------------------------------------------------------------------------
// Two copies on one data folder

// Whether the process holds an flock() write lock, as the kernel lists them.
bool HoldsWriteLock(pid_t AProcess)
{
    std::ifstream Locks("/proc/locks");
    std::string Line;
    while (std::getline(Locks, Line)) {
        std::istringstream Fields(Line);
        std::string Number;
        std::string Kind;
        std::string Advisory;
        std::string Mode;
        pid_t Owner = 0;
        if (Fields >> Number >> Kind >> Advisory >> Mode >> Owner && Kind == "FLOCK" &&
            Mode == "WRITE" && Owner == AProcess)
            return true;
    }
    return false;
}

// Polls until the running copy holds the data folder's lock; false when it ended first.
bool WaitUntilHoldingTheLock(pid_t AChild)
{
    bool Holds = false;
    WaitUntil(
        [&] {
            Holds = HoldsWriteLock(AChild);
            int Status = 0;
            return Holds || waitpid(AChild, &Status, WNOHANG) == AChild;
        },
        "the till to hold its data folder's lock");
    return Holds;
}

TEST(StartFaultsTest, ASecondCopyOnTheSameDataFolderIsRefused)
{
    TProgramCopy Copy;
    const pid_t First = Copy.Start();
    ASSERT_TRUE(WaitUntilHoldingTheLock(First)) << Copy.StandardError(First);

    // The second copy says so on standard error, then in a box on the display that holds it
    // until someone closes it or the till is told to stop.
    setenv("ZELKO_TRACE_STEPS", "1", 1);
    const pid_t Second = Copy.Start();
    unsetenv("ZELKO_TRACE_STEPS");
    std::string Errors;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Errors = Copy.StandardError(Second);
            return Errors.find("Another Zelko EPOS is already running on this data folder.") !=
                   std::string::npos;
        },
        "the second copy to give its reason"))
        << Errors;
    ASSERT_TRUE(
        // The trace writes its prefix and the text apart: wait for the whole line.
        WaitUntil(
            [&] { return Copy.StandardError(Second).find("box: Another") != std::string::npos; },
            "the second copy's box"))
        << Copy.StandardError(Second);
    EXPECT_NE(Copy.StandardError(Second).find(
                  "box: Another Zelko EPOS is already running on this data folder."),
              std::string::npos);
    int SecondStatus = 0;
    EXPECT_EQ(waitpid(Second, &SecondStatus, WNOHANG), 0) << "the box ended the copy";
    kill(Second, SIGTERM);
    SecondStatus = WaitForChild(Second);
    EXPECT_TRUE(SecondStatus >= 0 && WIFEXITED(SecondStatus) && WEXITSTATUS(SecondStatus) == 1)
        << SecondStatus << ": " << Copy.StandardError(Second);

    // A crash leaves no lock behind: the next copy starts and stops normally.
    kill(First, SIGKILL);
    WaitForChild(First);
    const pid_t Next = Copy.Start();
    ASSERT_TRUE(WaitUntilHoldingTheLock(Next)) << Copy.StandardError(Next);
    kill(Next, SIGTERM);
    const int Status = WaitForChild(Next);
    EXPECT_TRUE(Status >= 0 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << Copy.StandardError(Next);
}

} // namespace
