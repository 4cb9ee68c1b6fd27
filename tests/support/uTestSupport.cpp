/*
 * Implements the shared test helpers: polling waits, a temporary folder, store fixtures, scopes
 * that swap TZ or standard error and restore them, file and folder helpers, SQL dumps, money
 * printing and pointing the receipt printer at a local port. The store fixtures make the folder
 * before the store and free the store before the folder is removed. The store always runs on
 * FStoreClock, so a test can redirect that clock later without rebuilding the store.
 */
#include "uTestSupport.h"
#include "uPrinterStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Polls every 5 ms, checking the condition before the deadline, so a condition that holds at the
// last look still succeeds. The message shows whole seconds, e.g. 120000 ms gives "120 s";
// ceilings under 1000 ms read as 0 s.
bool WaitUntil(const std::function<bool()> &ACondition, const std::string &AWhat,
               std::chrono::milliseconds ACeiling)
{
    const auto Until = std::chrono::steady_clock::now() + ACeiling;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() >= Until) {
            ADD_FAILURE() << "Waited " << ACeiling.count() / 1000 << " s for " << AWhat << ".";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TTempDir::TTempDir()
{
    // test.sh points this at memory: the tests' folders need no durable commits.
    const char *Base = std::getenv("ZELKO_TEST_TMPDIR");
    const std::filesystem::path Root =
        Base && *Base ? std::filesystem::path(Base) : std::filesystem::temp_directory_path();
    // mkdtemp replaces the six X's in place, so Template becomes the path of the folder it
    // created.
    std::string Template = (Root / "zelko-test-XXXXXX").string();
    if (!mkdtemp(Template.data()))
        throw std::runtime_error("Could not create a temporary folder.");
    // The trailing slash lets callers append file names directly.
    FPath = Template + "/";
}

TTempDir::~TTempDir()
{
    // The error_code overload keeps the destructor from throwing; a failed removal goes
    // unreported.
    std::error_code Error;
    std::filesystem::remove_all(FPath, Error);
}

void TStoreTest::SetUp()
{
    FDir = std::make_unique<TTempDir>();
    FStore = std::make_unique<TStore>(FDir->Path(), FStoreClock, FStoreConnections);
    FStore->InitAll();
}

void TStoreTest::TearDown()
{
    // The store is freed first so its files are closed before the folder is removed.
    FStore.reset();
    FDir.reset();
}

void TStoreTest::Restart()
{
    // The old store is freed before the new one opens the same folder, so the two never have the
    // databases open at once.
    FStore.reset();
    FStore = std::make_unique<TStore>(FDir->Path(), FStoreClock, FStoreConnections);
    FStore->InitAll();
}

void TClockedStoreTest::SetUp()
{
    TStoreTest::SetUp();
    // The switch comes after InitAll, so start-up runs on the system clock and everything after it
    // on FClock.
    FStoreClock.Use(FClock);
}

TTimeZoneScope::TTimeZoneScope(const char *AZone)
{
    // getenv's result may be overwritten by setenv, so the old value is copied into FZone first.
    // tzset makes the local-time functions read the new TZ.
    const char *Zone = std::getenv("TZ");
    FHadZone = Zone != nullptr;
    if (FHadZone)
        FZone = Zone;
    setenv("TZ", AZone, 1);
    tzset();
}

TTimeZoneScope::~TTimeZoneScope()
{
    // With no TZ before, it is unset again rather than set to an empty value, which local-time
    // functions treat differently.
    if (FHadZone)
        setenv("TZ", FZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TStandardErrorCapture::TStandardErrorCapture()
{
    const int File =
        open((FDir.Path() + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A close-on-exec copy of the current descriptor 2 is kept so the destructor can put it back.
    FSavedError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    // After dup2, descriptor 2 keeps the file open, so File itself can be closed. On failure
    // descriptor 2 is left as it was and the saved copy is released.
    const bool Taken = File >= 0 && FSavedError >= 0 && dup2(File, STDERR_FILENO) >= 0;
    if (File >= 0)
        close(File);
    if (!Taken) {
        if (FSavedError >= 0)
            close(FSavedError);
        throw std::runtime_error("Could not take standard error.");
    }
}

TStandardErrorCapture::~TStandardErrorCapture()
{
    // The original standard error comes back here; FDir is destroyed after this body and takes the
    // captured file with it.
    dup2(FSavedError, STDERR_FILENO);
    close(FSavedError);
}

std::string TStandardErrorCapture::Text() const
{
    return ReadFileText(FDir.Path() + "stderr.txt");
}

std::string ReadFileText(const std::string &APath)
{
    std::ifstream Stream(APath, std::ios::binary);
    // The extra parentheses stop the line parsing as a function declaration. A missing file gives
    // an empty string.
    return std::string((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string &APath, const std::string &AText)
{
    std::ofstream Stream(APath, std::ios::binary | std::ios::trunc);
    Stream << AText;
}

void SetJournalRefusing(const std::string &ADayFile, bool ARefuses)
{
    if (ARefuses) {
        // filesystem::remove deletes a file there and does nothing when the path is absent. The
        // folder created in its place makes opening the path as a file fail.
        std::filesystem::remove(ADayFile);
        std::filesystem::create_directories(ADayFile);
    } else if (std::filesystem::is_directory(ADayFile)) {
        std::filesystem::remove(ADayFile);
    }
}

std::vector<std::string> FolderEntries(const std::string &AFolder)
{
    std::vector<std::string> Names;
    std::error_code Error;
    // With an error_code, an unreadable folder yields an empty list instead of throwing.
    for (const auto &Entry : std::filesystem::directory_iterator(AFolder, Error))
        Names.push_back(Entry.path().filename().string());
    // Sorted because directory order is unspecified.
    std::sort(Names.begin(), Names.end());
    return Names;
}

void EndOpenTransaction(TStore &AStore, TDbKind AKind)
{
    TSqlTransaction &Transaction = AStore.Sql().GetTx(AKind);
    if (Transaction.Active())
        Transaction.Rollback();
}

std::vector<std::string> QueryRows(TStore &AStore, TDbKind AKind, const std::string &ASql,
                                   const TDbParams &AParams)
{
    std::vector<std::string> Result;
    auto Query = AStore.Sql().OpenQuery(AKind, ASql, AParams);
    while (!Query->Eof()) {
        std::string Row;
        // Example: columns 1, NULL and "a" give the row "1|NULL|a".
        for (int Index = 0; Index < Query->FieldCount(); ++Index) {
            if (Index > 0)
                Row += "|";
            Row += Query->IsNullAt(Index) ? "NULL" : Query->AsStringAt(Index);
        }
        Result.push_back(Row);
        Query->Next();
    }
    return Result;
}

std::string DumpStore(TStore &AStore)
{
    std::string Result;
    // Goes through database kinds 0 to DB_KIND_COUNT-1 and lists each one's tables by name under
    // "[name]" headers. A table's rows come in whatever order SELECT * returns, since no ORDER BY
    // is given.
    for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind) {
        const TDbKind DbKind = static_cast<TDbKind>(Kind);
        for (const std::string &Table :
             QueryRows(AStore, DbKind,
                       "SELECT name FROM sqlite_master WHERE type='table' "
                       "ORDER BY name;")) {
            Result += "[" + Table + "]\n";
            for (const std::string &Row : QueryRows(AStore, DbKind, "SELECT * FROM " + Table + ";"))
                Result += Row + "\n";
        }
    }
    return Result;
}

Currency Amount(double AValue)
{
    return Currency::FromDouble(AValue);
}

void PrintTo(const Currency &AValue, std::ostream *AStream)
{
    const int64_t Raw = AValue.Raw();
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int64. The
    // raw value is split by 10000, e.g. -25000 prints "-2.5000".
    const uint64_t Magnitude =
        Raw < 0 ? 0 - static_cast<uint64_t>(Raw) : static_cast<uint64_t>(Raw);
    char Text[48];
    std::snprintf(Text, sizeof(Text), "%s%llu.%04llu", Raw < 0 ? "-" : "",
                  static_cast<unsigned long long>(Magnitude / 10000),
                  static_cast<unsigned long long>(Magnitude % 10000));
    *AStream << Text;
}

namespace {

// The drawer setting is left as it is when ACashDrawer is -1.
void PointReceiptPrinterAt(TStore &AStore, uint16_t APort, int ACashDrawer)
{
    // Loads, changes and saves the settings, so fields not set here keep their stored values.
    TReceiptSettings Settings = AStore.Printers().LoadReceiptSettings();
    Settings.PrinterType = "IP";
    Settings.NetworkHost = "127.0.0.1";
    Settings.NetworkPort = APort;
    // 1 turns the drawer on, 0 turns it off, and -1 leaves it untouched.
    if (ACashDrawer >= 0)
        Settings.CashDrawerEnabled = ACashDrawer == 1;
    AStore.Printers().SaveReceiptSettings(Settings);
}

} // namespace

void UseNetworkReceiptPrinter(TStore &AStore, uint16_t APort, bool ACashDrawer)
{
    PointReceiptPrinterAt(AStore, APort, ACashDrawer ? 1 : 0);
}

void UseNetworkReceiptPrinter(TStore &AStore, uint16_t APort)
{
    PointReceiptPrinterAt(AStore, APort, -1);
}
