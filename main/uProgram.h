// The program's ordered start and stop around the message loop.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

// The steps of a run, so a test can watch their order; the defaults are the real ones.
struct TProgramSteps {
    std::function<void()> SetUpProcessWide;
    std::function<void()> InitializeApplication;
    std::function<std::unique_ptr<QWidget>()> CreateMainForm;
    std::function<void()> StartLanAttendanceSync;
    std::function<void()> StartBackOfficeSync;
    std::function<void()> StartLanPeerPresence;
    std::function<int(QWidget &)> RunMessageLoop;
    std::function<void()> StopLanPeerPresence;
    std::function<void()> StopBackOfficeSync;
    std::function<void()> StopLanAttendanceSync;
    std::function<void()> TearDownProcessWide;
    std::function<void()> FinalizeApplication;
    // Tells why the run ended early: a start that failed, or an error out of the loop.
    std::function<void(const std::string &)> ReportFatalError;
    // Then, for a start that failed, shows the reason on the display when the person at the
    // till must be told; returns once it is closed or the till is told to stop. May be empty.
    std::function<void(const std::string &)> ShowStartRefusal;
};

// AArgc and AArgv are the program's own, for the application object the steps make.
TProgramSteps DefaultProgramSteps(int AArgc, char **AArgv);

// Runs the start sequence, the message loop and the stop sequence; returns the exit code.
// A main form that cannot be created ends the run before any service starts.
int RunProgramSequence(const TProgramSteps &ASteps);

// The program entry: creates the application object and runs the real sequence.
int RunZelkoEPOS(int AArgc, char **AArgv);

// Shown when an error ends the run.
std::string FatalErrorText(const std::string &AMessage);

// A second till started on a data folder in use says so in a message box, as a kiosk shows
// no standard error; other failed starts show nothing. The box ends when it is closed, or as
// if cancelled on SIGTERM or Ctrl+C once the stop signals are prepared.
void ShowStartRefusal(const std::string &AMessage);
