#include "uProgram.h"

#include "uApplicationSettings.h"
#include "uKioskWindow.h"
#include "uMainPOS.h"
#include "uPosDialogs.h"
#include "uProcessMemory.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Process-wide by nature: a signal handler reaches nothing but a global.
int GSignalPipe[2] = {-1, -1};

void HandleStopSignal(int)
{
    const char Byte = 1;
    // Only async-signal-safe work here: wake the main thread.
    [[maybe_unused]] const ssize_t Written = write(GSignalPipe[0], &Byte, 1);
}

// A system shutdown (SIGTERM) or Ctrl+C ends any open dialog as if cancelled and closes the
// main window, so the normal stop runs.
// The handlers go in first thing, so a signal during start-up waits for the loop instead of
// killing the process half-way through opening the databases.
void PrepareStopSignals()
{
    if (GSignalPipe[0] >= 0)
        return;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    struct sigaction Action {};
    Action.sa_handler = HandleStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &Action, nullptr);
    sigaction(SIGINT, &Action, nullptr);
}

void WatchStopSignals(QWidget &AMainForm)
{
    if (GSignalPipe[1] < 0)
        return;
    auto *Notifier = new QSocketNotifier(GSignalPipe[1], QSocketNotifier::Read, &AMainForm);
    QObject::connect(Notifier, &QSocketNotifier::activated, &AMainForm, [&AMainForm] {
        char Byte = 0;
        [[maybe_unused]] const ssize_t Read = read(GSignalPipe[1], &Byte, 1);
        CloseAfterModalWindows(&AMainForm);
    });
}

// Qt meets a display it cannot open with an abort whose text suggests reinstalling; the till
// says what it needs in one line instead. Qt's messages while the application is made are held
// (a handler reaches nothing but a global), and given out once it is made.
const char NO_DISPLAY_TEXT[] = "Zelko EPOS found no display to open: start it on a screen, or "
                               "set QT_QPA_PLATFORM (offscreen, vnc) for a virtual one.";

struct THeldMessage {
    QtMsgType Type;
    QString Text;
};

std::vector<THeldMessage> &HeldStartMessages()
{
    static std::vector<THeldMessage> Held;
    return Held;
}

void HoldStartMessage(QtMsgType AType, const QMessageLogContext &, const QString &AText)
{
    if (AType == QtFatalMsg) {
        std::fputs(NO_DISPLAY_TEXT, stderr);
        std::fputs("\n", stderr);
        std::_Exit(1);
    }
    HeldStartMessages().push_back({AType, AText});
}

std::unique_ptr<QApplication> MakeApplication(int &AArgc, char **AArgv)
{
    const QtMessageHandler Previous = qInstallMessageHandler(HoldStartMessage);
    auto Application = std::make_unique<QApplication>(AArgc, AArgv);
    qInstallMessageHandler(Previous);
    for (const THeldMessage &Message : HeldStartMessages())
        Previous ? Previous(Message.Type, QMessageLogContext(), Message.Text)
                 : void(std::fprintf(stderr, "%s\n", Message.Text.toLocal8Bit().constData()));
    HeldStartMessages().clear();
    return Application;
}

// What the steps of one run share. The store is made with the steps, so each step is handed
// the same one; it opens nothing until the main form starts it. The services are made on the
// store and lean on it, so the tear-down frees them first and the store after them. Qt keeps
// argc and argv for the application's life, so they live here beside it.
struct TProgramState {
    TProgramState(int AArgc, char **AArgv) : Argc(AArgc), Argv(AArgv) {}

    int Argc;
    char **Argv;
    std::unique_ptr<QApplication> Application;
    std::unique_ptr<TStore> Store = std::make_unique<TStore>();
    std::unique_ptr<TTillServices> Services;
};

// Names each service start and stop on standard error as it runs.
void TraceServiceSteps(TProgramSteps &ASteps)
{
    const auto Trace = [](std::function<void()> &AStep, const char *AName) {
        AStep = [Step = AStep, AName] {
            std::cerr << "step: " << AName << std::endl;
            Step();
        };
    };
    Trace(ASteps.StartLanAttendanceSync, "start lan attendance");
    Trace(ASteps.StartBackOfficeSync, "start back office");
    Trace(ASteps.StartLanPeerPresence, "start presence");
    Trace(ASteps.StopLanPeerPresence, "stop presence");
    Trace(ASteps.StopBackOfficeSync, "stop back office");
    Trace(ASteps.StopLanAttendanceSync, "stop lan attendance");
    // Names the start refusal's box once it is on the display.
    ASteps.ShowStartRefusal = [Step = ASteps.ShowStartRefusal](const std::string &AMessage) {
        QTimer::singleShot(0, [] {
            if (const auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                std::cerr << "box: " << Box->text().toStdString() << std::endl;
        });
        Step(AMessage);
    };
}

} // namespace

TProgramSteps DefaultProgramSteps(int AArgc, char **AArgv)
{
    const auto State = std::make_shared<TProgramState>(AArgc, AArgv);
    TProgramSteps Steps;
    Steps.SetUpProcessWide = [State] {
        PrepareStopSignals();
        KeepLargeBuffersInHeap();
        State->Services =
            std::make_unique<TTillServices>(*State->Store, TPrinterConnections(SYSTEM_DEVICE_ROOT));
    };
    Steps.InitializeApplication = [State] {
        // Qt 6 always scales with the monitor's pixel density.
        if (!QApplication::instance())
            State->Application = MakeApplication(State->Argc, State->Argv);
        InstallUiFontSubstitutes();
        KeepCNumberFormat();
    };
    Steps.CreateMainForm = [State]() -> std::unique_ptr<QWidget> {
        State->Store->LockDataDir();
        return std::make_unique<TfrmMainPOS>(*State->Store, *State->Services);
    };
    Steps.StartLanAttendanceSync = [State] { State->Services->StartLanAttendanceSync(); };
    Steps.StartBackOfficeSync = [State] { State->Services->StartBackOfficeSync(); };
    Steps.StartLanPeerPresence = [State] { State->Services->StartPresence(); };
    Steps.RunMessageLoop = [](QWidget &AMainForm) {
        WatchStopSignals(AMainForm);
        InstallKioskScreenFit(&AMainForm);
        AMainForm.show();
        return QApplication::exec();
    };
    Steps.StopLanPeerPresence = [State] { State->Services->StopPresence(); };
    Steps.StopBackOfficeSync = [State] { State->Services->StopBackOfficeSync(); };
    Steps.StopLanAttendanceSync = [State] { State->Services->StopLanAttendanceSync(); };
    Steps.TearDownProcessWide = [State] {
        State->Services->StopLanAttendanceSync();
        State->Services->StopPresence();
        State->Services.reset();
        State->Store.reset();
    };
    Steps.FinalizeApplication = [State] { State->Application.reset(); };
    Steps.ReportFatalError = [](const std::string &AMessage) {
        std::cerr << FatalErrorText(AMessage) << std::endl;
    };
    Steps.ShowStartRefusal = ShowStartRefusal;
    return Steps;
}

std::string FatalErrorText(const std::string &AMessage)
{
    return "Zelko EPOS stopped: " + AMessage;
}

void ShowStartRefusal(const std::string &AMessage)
{
    if (AMessage != TStore::DATA_DIR_IN_USE_MESSAGE)
        return;
    // A stop request meant for this copy ends its box, as it ends a running till's dialogs.
    QObject Watch;
    if (GSignalPipe[1] >= 0) {
        auto *Notifier = new QSocketNotifier(GSignalPipe[1], QSocketNotifier::Read, &Watch);
        QObject::connect(Notifier, &QSocketNotifier::activated, &Watch, [] {
            char Byte = 0;
            [[maybe_unused]] const ssize_t Read = read(GSignalPipe[1], &Byte, 1);
            CancelTopModalWindow();
        });
    }
    ShowDialogInformation(AMessage);
}

int RunProgramSequence(const TProgramSteps &ASteps)
{
    ASteps.SetUpProcessWide();
    ASteps.InitializeApplication();
    std::unique_ptr<QWidget> MainForm;
    try {
        MainForm = ASteps.CreateMainForm();
    } catch (const std::exception &Error) {
        ASteps.ReportFatalError(Error.what());
        if (ASteps.ShowStartRefusal)
            ASteps.ShowStartRefusal(Error.what());
        ASteps.TearDownProcessWide();
        ASteps.FinalizeApplication();
        return 1;
    }
    ASteps.StartLanAttendanceSync();
    ASteps.StartBackOfficeSync();
    ASteps.StartLanPeerPresence();
    int ExitCode = 0;
    try {
        ExitCode = ASteps.RunMessageLoop(*MainForm);
    } catch (const std::exception &Error) {
        ASteps.ReportFatalError(Error.what());
        ExitCode = 1;
    } catch (...) {
        ASteps.ReportFatalError("An unexpected error ended the message loop.");
        ExitCode = 1;
    }
    ASteps.StopLanPeerPresence();
    ASteps.StopBackOfficeSync();
    ASteps.StopLanAttendanceSync();
    ASteps.TearDownProcessWide();
    // The window goes last, after the store has closed its databases.
    MainForm.reset();
    ASteps.FinalizeApplication();
    return ExitCode;
}

int RunZelkoEPOS(int AArgc, char **AArgv)
{
    TProgramSteps Steps = DefaultProgramSteps(AArgc, AArgv);
    // Lets a test of the real program see the order in which the services start and stop.
    if (const char *Trace = std::getenv("ZELKO_TRACE_STEPS"); Trace && *Trace)
        TraceServiceSteps(Steps);
    return RunProgramSequence(Steps);
}
