// The sync cycle's own records (the attempt, the outcome, an archive poll given up) written in
// the order they are handed in, by a thread of its own through its own connection to the core
// file, so the screen's thread never waits on the disk for them. SQLite's file lock keeps one
// writer at a time; each connection waits a few seconds for the other's.
#pragma once

#include "uClock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TStore;

class TBackOfficeRecorder {
public:
    using TRecord = std::function<void(TStore &)>;

    // Writes to the core database of ABaseDir's data folder, which the main thread's store has
    // made; the writer's store reads the time from AClock.
    TBackOfficeRecorder(std::string ABaseDir, const IClock &AClock);
    // Writes what is still queued, then ends.
    ~TBackOfficeRecorder();
    TBackOfficeRecorder(const TBackOfficeRecorder &) = delete;
    TBackOfficeRecorder &operator=(const TBackOfficeRecorder &) = delete;

    // Queues one record; it is written after every record queued before it.
    void Record(TRecord ARecord);
    // Queues one record the same way and waits until it is written; why it failed, or empty.
    // The failure is the caller's to tell: the next tick does not see it.
    std::string Write(TRecord ARecord);
    // Returns once every record queued so far is written (or has failed).
    void Flush();
    // Why a record failed since the last call; empty when none did.
    std::string TakeFailure();

private:
    struct TQueued {
        TRecord Record;
        // Where a waiting caller reads the failure; null for a record kept for the next tick.
        std::string *Failure = nullptr;
        bool *Done = nullptr;
    };

    void Run();

    const std::string FBaseDir;
    const IClock &FClock;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TQueued> FQueue;
    bool FWriting = false;
    bool FStopping = false;
    std::string FFailure;
    std::thread FThread;
};
