#include "uTestSupport.h"

#include "uEscPosPrinter.h"
#include "uApplicationSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

TTempDir::TTempDir()
{
    std::string Template = (std::filesystem::temp_directory_path() / "zelko-test-XXXXXX").string();
    if (!mkdtemp(Template.data()))
        throw std::runtime_error("Could not create a temporary folder.");
    FPath = Template + "/";
}

TTempDir::~TTempDir()
{
    std::error_code Error;
    std::filesystem::remove_all(FPath, Error);
}

void TStoreTest::SetUp()
{
    FDir = std::make_unique<TTempDir>();
    FStore = std::make_unique<TDbManager>(FDir->Path());
    FStore->InitAll();
    DbManager = FStore.get();
}

void TStoreTest::TearDown()
{
    if (DbManager == FStore.get())
        DbManager = nullptr;
    FStore.reset();
    FDir.reset();
}

void TStoreTest::Restart()
{
    DbManager = nullptr;
    FStore.reset();
    FStore = std::make_unique<TDbManager>(FDir->Path());
    FStore->InitAll();
    DbManager = FStore.get();
}

void TClockedStoreTest::SetUp()
{
    TStoreTest::SetUp();
    SetClock(&FClock);
}

void TClockedStoreTest::TearDown()
{
    SetClock(nullptr);
    TStoreTest::TearDown();
}

std::string ReadFileText(const std::string &APath)
{
    std::ifstream Stream(APath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string &APath, const std::string &AText)
{
    std::ofstream Stream(APath, std::ios::binary | std::ios::trunc);
    Stream << AText;
}

std::vector<std::string> QueryRows(TDbManager &AStore, TDbKind AKind, const std::string &ASql,
                                   const TDbParams &AParams)
{
    std::vector<std::string> Result;
    auto Query = AStore.OpenQuery(AKind, ASql, AParams);
    while (!Query->Eof()) {
        std::string Row;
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

#include <QApplication>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Caches the system font library keeps for the life of the process are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

void EnsureApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "zelko-tests";
    static char *Argv[] = {Name, nullptr};
    if (!QApplication::instance()) {
        new QApplication(Argc, Argv);
        InstallUiFontSubstitutes();
        KeepCNumberFormat();
    }
}

TChildResult RunProgramCopy(const std::string &AFolder, int AStopAfterMs, int ATimeoutMs)
{
    TChildResult Result;
    const std::string Source = std::string(ZELKO_TEST_BIN_DIR) + "/ZelkoEPOS";
    const std::string Program = AFolder + "ZelkoEPOS";
    std::filesystem::copy_file(Source, Program,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string ErrorPath = AFolder + "stderr.txt";
    const pid_t Child = fork();
    if (Child == 0) {
        const int ErrorFile = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(ErrorFile, STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(Program.c_str(), Program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const auto Start = std::chrono::steady_clock::now();
    bool Stopped = false;
    int Status = 0;
    for (;;) {
        const pid_t Done = waitpid(Child, &Status, WNOHANG);
        if (Done == Child)
            break;
        const auto Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - Start)
                                 .count();
        if (!Stopped && AStopAfterMs >= 0 && Elapsed >= AStopAfterMs) {
            kill(Child, SIGTERM);
            Stopped = true;
        }
        if (Elapsed >= ATimeoutMs) {
            kill(Child, SIGKILL);
            waitpid(Child, &Status, 0);
            Result.StandardError = ReadFileText(ErrorPath);
            return Result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Result.Exited = WIFEXITED(Status);
    Result.ExitCode = Result.Exited ? WEXITSTATUS(Status) : -1;
    Result.StandardError = ReadFileText(ErrorPath);
    return Result;
}

Currency Amount(double AValue)
{
    return Currency::FromDouble(AValue);
}

void PrintTo(const Currency &AValue, std::ostream *AStream)
{
    const int64_t Raw = AValue.Raw();
    const uint64_t Magnitude = Raw < 0 ? 0 - static_cast<uint64_t>(Raw) : static_cast<uint64_t>(Raw);
    char Text[48];
    std::snprintf(Text, sizeof(Text), "%s%llu.%04llu", Raw < 0 ? "-" : "",
                  static_cast<unsigned long long>(Magnitude / 10000),
                  static_cast<unsigned long long>(Magnitude % 10000));
    *AStream << Text;
}

namespace {

// Tests run as root: a print through the default settings ("COM1") must never reach the
// machine's real serial console. Every test program starts with an empty device tree;
// printer tests that need devices point the root at their own fixture.
class TPrinterSandbox : public ::testing::Environment {
public:
    void SetUp() override
    {
        FRoot = std::make_unique<TTempDir>();
        SetPrinterDeviceRoot(FRoot->Path());
    }
    void TearDown() override
    {
        SetPrinterDeviceRoot("");
        FRoot.reset();
    }

private:
    std::unique_ptr<TTempDir> FRoot;
};

[[maybe_unused]] ::testing::Environment *const GPrinterSandbox =
    ::testing::AddGlobalTestEnvironment(new TPrinterSandbox);

} // namespace
