// The till's start as its screen runs it, without the screen: the session started, then the
// journal's repair with its read on a thread of its own and what it found handed back to the
// test's thread, which stands in for the screen's event queue.
#pragma once

#include "uJournalReadThread.h"
#include "uNumberFormat.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class TSaleSession;
class TStore;

// The steps a reader thread hands back, run on the test's thread as the screen's queue runs
// them. Each is a step of the operation's own for the kill tests.
class THandedBackSteps {
public:
    TJournalReadThread::TPost Post();
    // Waits for the next step handed back and answers it, not run; an empty step after a
    // minute without one.
    std::function<void()> Next();
    // Runs the steps handed back until AUntil holds; false after a minute without.
    bool RunUntil(const std::function<bool()> &AUntil);

private:
    std::mutex FLock;
    std::condition_variable FArrived;
    std::deque<std::function<void()>> FSteps;
};

// The session started and its journal repaired as the till does it; what the start's notice
// tells (what the journal refused), or empty. Fails the test when the repair does not end
// within a minute.
std::string StartAsTheTill(TSaleSession &ASession, const TNumberFormat &AFormat = TNumberFormat());
// The same with a session of its own on AStore, as a till started again.
std::string StartAsTheTill(TStore &AStore);
