// Shared fixtures of the programs that show widgets or start the till program itself.
#pragma once

#include "uTestSupport.h"

#include <functional>
#include <string>

class QRect;

// The one application object of a test program that shows widgets (offscreen).
void EnsureApplication();
// Every form sees one 96-DPI monitor whose work area is *AWorkRect, read at each look, so a
// test can change it; nullptr gives the real monitors back.
void UseTestMonitor(const QRect *AWorkRect);
// The same with a work area that stays as given.
void UseFixedTestMonitor(const QRect &AWorkRect);

struct TChildResult {
    bool Exited = false;
    int ExitCode = -1;
    std::string StandardError;
};

// Runs a copy of the till program from AFolder (so its data folder is AFolder/data) and waits
// up to ATimeoutMs for it to end; sends SIGTERM once AReadyToStop holds, looked at every 20 ms.
TChildResult RunProgramCopy(const std::string &AFolder, const std::function<bool()> &AReadyToStop,
                            int ATimeoutMs);
// As above with SIGTERM after AStopAfterMs, or never when that is negative.
TChildResult RunProgramCopy(const std::string &AFolder, int AStopAfterMs, int ATimeoutMs);

// The program started on AFolder has created its databases and finished its first-run setup.
bool ProgramDataReady(const std::string &AFolder);
