/*
 * Runs the till's start-up repair without the screen. The journal read runs on its own
 * TJournalReadThread, which posts each step it hands back into a locked deque and wakes the
 * waiter. The test's thread then takes those steps one at a time and runs them in arrival order
 * until the repair's callback reports that it has ended. If no step arrives within a minute, the
 * wait fails instead of hanging the test.
 */
#include "uTillStart.h"

#include "uCrashAtSync.h"
#include "uSaleSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace {

// This is the longest wait for a single handed-back step; once it passes, Next answers an empty
// step and RunUntil stops with false.
constexpr std::chrono::minutes STEP_CEILING{1};

} // namespace

TJournalReadThread::TPost THandedBackSteps::Post()
{
    return [this](std::function<void()> AStep) {
        {
            const std::lock_guard<std::mutex> Lock(FLock);
            FSteps.push_back(std::move(AStep));
        }
        // The notify comes after the lock is released, so the woken Next does not block again on
        // FLock at once.
        FArrived.notify_all();
    };
}

std::function<void()> THandedBackSteps::Next()
{
    std::unique_lock<std::mutex> Lock(FLock);
    if (!FArrived.wait_for(Lock, STEP_CEILING, [this] { return !FSteps.empty(); }))
        return {};
    std::function<void()> Step = std::move(FSteps.front());
    FSteps.pop_front();
    // Between the read and what it found: a kill here leaves the till as a kill during the
    // read does.
    CountOperationStep();
    return Step;
}

bool THandedBackSteps::RunUntil(const std::function<bool()> &AUntil)
{
    while (!AUntil()) {
        const std::function<void()> Step = Next();
        if (!Step)
            return false;
        Step();
    }
    return true;
}

std::string StartAsTheTill(TSaleSession &ASession, const TNumberFormat &AFormat)
{
    ASession.Start(AFormat);
    THandedBackSteps Steps;
    TJournalReadThread Reader(Steps.Post());
    bool Finished = false;
    std::string Owed;
    // The callback sets Finished, which ends RunUntil's loop, and keeps the reason for the caller;
    // empty means nothing was refused.
    ASession.Settlement().RepairAtStart(Reader, [&](const std::string &AWhy) {
        Finished = true;
        Owed = AWhy;
    });
    EXPECT_TRUE(Steps.RunUntil([&Finished] { return Finished; }))
        << "the start's repair did not end";
    return Owed;
}

std::string StartAsTheTill(TStore &AStore)
{
    TSaleSession Session(AStore);
    return StartAsTheTill(Session);
}
