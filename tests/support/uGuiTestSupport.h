// Shared fixtures of the programs that show widgets or start the till program itself.
#pragma once

#include "uPosDialogs.h"
#include "uTestSupport.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <string>

class QRect;

// The one application object of a test program that shows widgets (offscreen).
void EnsureApplication();
// AWindow, its widgets and the windows it parents see one 96-DPI monitor whose work area is
// *AWorkRect, read at each look, so a test can change it.
void UseTestMonitor(QWidget *AWindow, const QRect *AWorkRect);
// The same with a work area that stays as given.
void UseFixedTestMonitor(QWidget *AWindow, const QRect &AWorkRect);

// A window in use on a test monitor of the given work area, active once made: a window
// without a parent that opens over it goes on the same monitor, as the till screen's dialogs
// go on the till's.
class TWindowInUse : public QWidget {
public:
    explicit TWindowInUse(const QRect &AWorkRect);
};

// As WaitUntil, with the event loop turning between looks, so timers and queued work run.
bool ProcessEventsUntil(const std::function<bool()> &ACondition, const std::string &AWhat,
                        std::chrono::milliseconds ACeiling = TEST_WAIT_CEILING);

struct TChildResult {
    bool Exited = false;
    int ExitCode = -1;
    std::string StandardError;
};

// Runs a copy of the till program from AFolder (so its data folder is AFolder/data) and waits
// for it to end; sends SIGTERM once AReadyToStop (when given) holds, looked at every 20 ms. A
// program still running at the wait ceiling fails the test and is killed. AEnvironment is set
// over the test's own environment.
TChildResult RunProgramCopy(const std::string &AFolder,
                            const std::function<bool()> &AReadyToStop = {},
                            const std::map<std::string, std::string> &AEnvironment = {
                                {"QT_QPA_PLATFORM", "offscreen"}});

// The program started on AFolder has created its databases and finished its first-run setup.
bool ProgramDataReady(const std::string &AFolder);

// The add-on picker's reads and writes on AStore, as the till screen gives them.
TModifierPickerLinks StoreModifierPickerLinks(TStore &AStore);
