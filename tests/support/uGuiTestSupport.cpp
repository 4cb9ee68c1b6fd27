/*
 * Sets up the offscreen application and fake monitors for widget tests, waits on conditions while
 * turning the event loop, and runs a copy of the till program as a child process. RunProgramCopy
 * builds its arguments and environment with TExecArgs before forking, so the child only opens,
 * dups and execs. The parent then polls waitpid every 20 ms, sends SIGTERM once the caller's
 * condition holds, and kills the child at the wait ceiling. ProgramDataReady reads the data folder
 * such a run creates, and StoreModifierPickerLinks binds the add-on picker's calls to a store.
 */
#include "uGuiTestSupport.h"

#include "uExecArgs.h"
#include "uModifierStore.h"
#include "uSalesStore.h"

#include "uApplicationSettings.h"
#include "uResponsiveUi.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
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
    // Offscreen is set only when the caller's environment names no platform, and it is set before
    // the application is made, since the platform is chosen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps references to argc and argv for its whole life; locals
    // would dangle once this returns.
    static int Argc = 1;
    static char Name[] = "zelko-tests";
    static char *Argv[] = {Name, nullptr};
    // Only the first call makes the application; later calls find it through instance() and do
    // nothing.
    if (!QApplication::instance()) {
        new QApplication(Argc, Argv);
        InstallUiFontSubstitutes();
        KeepCNumberFormat();
    }
}

void UseTestMonitor(QWidget *AWindow, const QRect *AWorkRect)
{
    // The lambda keeps the pointer, not the rectangle, so each look reads what *AWorkRect holds
    // then; the rectangle must outlive the window.
    SetWindowMonitorSource(AWindow, [AWorkRect](const QWidget *) {
        return TMonitorSignature{1, 96, *AWorkRect};
    });
}

void UseFixedTestMonitor(QWidget *AWindow, const QRect &AWorkRect)
{
    // The rectangle is captured by value here, so later changes to the caller's copy are never
    // seen.
    SetWindowMonitorSource(AWindow, [AWorkRect](const QWidget *) {
        return TMonitorSignature{1, 96, AWorkRect};
    });
}

TWindowInUse::TWindowInUse(const QRect &AWorkRect)
{
    UseFixedTestMonitor(this, AWorkRect);
    show();
    // Returns only once the window is active, or after a failure is recorded at the wait ceiling.
    ProcessEventsUntil([this] { return isActiveWindow(); }, "the window in use to be active");
}

bool ProcessEventsUntil(const std::function<bool()> &ACondition, const std::string &AWhat,
                        std::chrono::milliseconds ACeiling)
{
    const auto Until = std::chrono::steady_clock::now() + ACeiling;
    for (;;) {
        // Each round handles events for up to 20 ms before the condition is checked, so even a
        // condition already true costs one round.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ACondition())
            return true;
        if (std::chrono::steady_clock::now() >= Until) {
            // The ceiling is shown in whole seconds by integer division: 1500 ms prints as 1 s.
            ADD_FAILURE() << "Waited " << ACeiling.count() / 1000 << " s for " << AWhat << ".";
            return false;
        }
        // Nothing queued: a timer or another thread is what the condition waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TChildResult RunProgramCopy(const std::string &AFolder, const std::function<bool()> &AReadyToStop,
                            const std::map<std::string, std::string> &AEnvironment)
{
    TChildResult Result;
    const std::string Source = std::string(ZELKO_TEST_BIN_DIR) + "/ZelkoEPOS";
    // Paths are joined by plain concatenation, so AFolder must end with a separator: "/tmp/x/"
    // gives "/tmp/x/ZelkoEPOS".
    const std::string Program = AFolder + "ZelkoEPOS";
    std::filesystem::copy_file(Source, Program, std::filesystem::copy_options::overwrite_existing);
    const std::string ErrorPath = AFolder + "stderr.txt";
    TExecArgs Args;
    Args.Add(Program);
    TExecArgs Env;
    Env.AddEnvironment(AEnvironment);
    // Pointers are taken before the fork and neither TExecArgs gets another Add, so they stay
    // valid in the child.
    char *const *Argv = Args.Pointers();
    char *const *Envp = Env.Pointers();
    const pid_t Child = fork();
    if (Child == 0) {
        // The child makes only system calls: stderr goes to the file, and 127 is the exit code
        // when execve fails.
        const int ErrorFile = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(ErrorFile, STDERR_FILENO);
        execve(Program.c_str(), Argv, Envp);
        _exit(127);
    }
    const auto Until = std::chrono::steady_clock::now() + TEST_WAIT_CEILING;
    bool Stopped = false;
    int Status = 0;
    for (;;) {
        const pid_t Done = waitpid(Child, &Status, WNOHANG);
        if (Done == Child)
            break;
        // SIGTERM goes at most once; the loop keeps waiting for the child to end on its own.
        if (!Stopped && AReadyToStop && AReadyToStop()) {
            kill(Child, SIGTERM);
            Stopped = true;
        }
        if (std::chrono::steady_clock::now() >= Until) {
            // The child is reaped after SIGKILL so none is left behind; Exited stays false in the
            // result.
            kill(Child, SIGKILL);
            waitpid(Child, &Status, 0);
            Result.StandardError = ReadFileText(ErrorPath);
            ADD_FAILURE() << "Waited " << TEST_WAIT_CEILING.count() / 1000
                          << " s for the till program to end.";
            return Result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal, such as an unhandled SIGTERM, gives Exited false and ExitCode -1.
    Result.Exited = WIFEXITED(Status);
    Result.ExitCode = Result.Exited ? WEXITSTATUS(Status) : -1;
    Result.StandardError = ReadFileText(ErrorPath);
    return Result;
}

bool ProgramDataReady(const std::string &AFolder)
{
    // The databases open in a fixed order with attendance last, and the first-run marker goes
    // only once the first-run setup has finished.
    const std::string DataDir = AFolder + "data/";
    return FileExists(DataDir + TStore::DbFileName(TDbKind::dbAttendance)) &&
           !PathExists(DataDir + TStore::FRESH_INSTALL_PENDING_FILE);
}

TModifierPickerLinks StoreModifierPickerLinks(TStore &AStore)
{
    TModifierPickerLinks Links;
    // Both lambdas hold the store by reference, so the links must not outlive AStore.
    Links.FindModifier = [&AStore](int32_t AModifierId, TPosModifier &AModifier) {
        return AStore.Modifiers().FindModifier(AModifierId, AModifier);
    };
    Links.AddToBillLine = [&AStore](int32_t ABillLineId, int32_t AModifierId) {
        // Each call adds the add-on at quantity 1.0.
        AStore.Sales().AddModifierToBillLine(ABillLineId, AModifierId, 1.0);
    };
    Links.CurrencyCode = AStore.CurrencyCode();
    return Links;
}
