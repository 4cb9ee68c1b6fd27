/*
 * Runs one thread that takes queued records in order and applies each to a store it opens at the
 * first record. Record queues and returns; Write queues and blocks until the thread sets its Done
 * flag; Flush waits for an empty queue with nothing being written. A failure of a record nobody
 * waits for is logged and kept for TakeFailure, a later one replacing it.
 */
#include "uBackOfficeRecorder.h"

#include "uLog.h"
#include "uStoreReader.h"

#include <exception>
#include <utility>

// FThread is the last member declared, so the thread starts only after the lock, queue and flags
// are built.
TBackOfficeRecorder::TBackOfficeRecorder(std::string ABaseDir, const IClock &AClock)
    : FBaseDir(std::move(ABaseDir)), FClock(AClock), FThread([this] { Run(); })
{
}

TBackOfficeRecorder::~TBackOfficeRecorder()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TBackOfficeRecorder::Record(TRecord ARecord)
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FQueue.push_back(TQueued{std::move(ARecord)});
    }
    FChanged.notify_all();
}

std::string TBackOfficeRecorder::Write(TRecord ARecord)
{
    std::string Failure;
    bool Done = false;
    std::unique_lock<std::mutex> Guard(FLock);
    FQueue.push_back(TQueued{std::move(ARecord), &Failure, &Done});
    FChanged.notify_all();
    FChanged.wait(Guard, [&Done] { return Done; });
    return Failure;
}

void TBackOfficeRecorder::Flush()
{
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [this] { return FQueue.empty() && !FWriting; });
}

std::string TBackOfficeRecorder::TakeFailure()
{
    std::lock_guard<std::mutex> Guard(FLock);
    return std::exchange(FFailure, std::string());
}

void TBackOfficeRecorder::Run()
{
    // Opened at the first record and kept: the file's schema does not change under it.
    std::unique_ptr<TStore> Writer;
    std::unique_lock<std::mutex> Guard(FLock);
    for (;;) {
        FChanged.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
        // Stopping ends the loop only once the queue is empty, so everything queued before
        // destruction is still written.
        if (FQueue.empty())
            return;
        TQueued Next = std::move(FQueue.front());
        FQueue.pop_front();
        FWriting = true;
        // The lock is released while writing so callers can keep queuing; FWriting keeps Flush
        // waiting meanwhile.
        Guard.unlock();
        std::string Failure;
        try {
            if (!Writer)
                Writer = OpenCoreWriter(FBaseDir, FClock);
            Next.Record(*Writer);
        } catch (const std::exception &Error) {
            Failure = Error.what();
        } catch (...) {
            Failure = "An unexpected error occurred.";
        }
        if (!Failure.empty())
            LogWarning("Back Office sync record: " + Failure);
        Guard.lock();
        FWriting = false;
        if (Next.Done) {
            *Next.Failure = Failure;
            *Next.Done = true;
        } else if (!Failure.empty()) {
            FFailure = Failure;
        }
        FChanged.notify_all();
    }
}
