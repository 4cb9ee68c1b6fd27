// The periodic sync with the cloud back office: a main-thread timer that starts each cycle,
// one worker thread that reads the request from the data folder through a reader of its own,
// posts it and reads the answer, and the answer applied on the main thread. The entry points
// the program and the till screen call are at the end.
#pragma once

#include "uBackOfficeRequest.h"
#include "uBackOfficeResponse.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

// One POST of a JSON text to a path of the back-office service, as the transport makes it.
using TBackOfficePost = std::function<bool(const std::string &APath, const std::string &ABody,
                                           std::string &AResponse, std::string &AError)>;
// Replaces the transport the next workers use (benchmarks, tests); empty restores the real one.
void SetBackOfficePost(TBackOfficePost APost);

// Builds one request through read-only connections of its own to the data folder of ABaseDir,
// posts it, reads the answer and ends; never touches the main thread's store. The main thread
// reads the results only once the thread has ended and is joined.
class TBackOfficeSyncThread {
public:
    TBackOfficeSyncThread(std::string ABaseDir, TBackOfficeRequestStart AStart,
                          TBackOfficePost APost);
    // Waits for a started worker to end.
    ~TBackOfficeSyncThread();
    TBackOfficeSyncThread(const TBackOfficeSyncThread &) = delete;
    TBackOfficeSyncThread &operator=(const TBackOfficeSyncThread &) = delete;

    // Starts the thread with a 4 MiB stack; raises when it cannot.
    void Start();
    // Joins the thread when it has ended, without waiting; true once joined.
    bool TryJoin();
    void WaitFor();

    // The daily archive poll was scheduled for this request.
    const bool ArchiveRequested;
    // Set by the thread; read once joined.
    // False with the reason when the request could not be built; nothing was posted then.
    bool Prepared = false;
    std::string PreparationError;
    // What the request carried.
    TBackOfficeRequestFacts Facts;
    std::string ResponseText;
    std::string ErrorText;
    bool Success = false;
    // The answer read when the POST succeeded: accepted with its object, or why not.
    bool AnswerAccepted = false;
    nlohmann::ordered_json Answer;
    std::string AnswerError;

private:
    static void *ThreadMain(void *AThread);
    void Execute();

    std::string FBaseDir;
    TBackOfficeRequestStart FStart;
    TBackOfficePost FPost;
    pthread_t FHandle{};
    bool FStarted = false;
    std::atomic<bool> FFinished{false};
};

class TBackOfficeSyncManager {
public:
    // Starts the 500 ms timer and runs the first tick.
    explicit TBackOfficeSyncManager(TDbManager &AStore);
    // Stops the timer and waits for a worker in flight; its answer is discarded.
    ~TBackOfficeSyncManager();
    TBackOfficeSyncManager(const TBackOfficeSyncManager &) = delete;
    TBackOfficeSyncManager &operator=(const TBackOfficeSyncManager &) = delete;

    void RequestSync();
    // Collects a finished worker, then starts a cycle when one is requested or due. A store
    // failure raises.
    void TimerTick();
    bool InProgress() const { return FThread != nullptr; }
    // A worker exists and its thread has ended (joined here, never waited for); the next tick
    // collects it.
    bool WorkerFinished() { return FThread && FThread->TryJoin(); }

    // Follow-ups in a row whose answers changed nothing before the till waits for the period.
    static constexpr int MAX_IDLE_FOLLOW_UPS = 10;

private:
    void StartWorker();
    void ProcessCompletedWorker();
    // The tick from the timer: a failure is shown, one box at a time.
    void GuardedTick();

    TDbManager &FStore;
    std::unique_ptr<QTimer> FTimer;
    std::unique_ptr<TBackOfficeSyncThread> FThread;
    // The monotonic tick at which the next periodic cycle is due.
    int64_t FNextSyncAt = 0;
    bool FRequested = false;
    bool FStopped = false;
    int FIdleFollowUps = 0;
    bool FShowingError = false;
};

// What the preferences editor shows of the link.
struct TBackOfficeSyncStatus {
    // The manager exists: the sync was started and not stopped.
    bool Active = false;
    // The manager holds a worker, running or finished but not yet collected.
    bool InProgress = false;
    std::string LastAttemptAt;
    std::string LastSuccessAt;
    std::string LastError;
};

// Creates the one sync manager when none exists and runs its first cycle; a second call does
// nothing.
void StartBackOfficeSync(TDbManager &AStore);
// Frees the manager when it exists, waiting for a POST in flight; safe when it never started.
void StopBackOfficeSync();
// Asks for a cycle now; does nothing when the manager does not exist. Never raises: a store
// failure is shown as the timer's would be.
void RequestBackOfficeSync();
// The state of the link and the last attempt, success and error the store holds. Never
// raises: a failed read is reported in LastError.
TBackOfficeSyncStatus GetBackOfficeSyncStatus(TDbManager &AStore);
// The running manager, or nullptr; tests drive its ticks.
TBackOfficeSyncManager *BackOfficeSyncManager();
