// The periodic sync with the cloud back office: a main-thread timer that starts each cycle,
// one worker thread that reads the request from the data folder through a reader of its own,
// posts it and reads the answer, and the answer applied on the main thread. The entry points
// the program and the till screen call are at the end.
#pragma once

#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeRecorder.h"
#include "uBackOfficeRequest.h"
#include "uClock.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTillIdentity;
class QTimer;

// Builds one request through read-only connections of its own to the data folder of ABaseDir
// (probing the receipt printer through its own copy of APrinters), posts it, reads the answer
// and ends; never touches the main thread's store. A daily archive poll due now is scheduled
// through ARecorder, behind the records queued before the cycle. The main thread reads the
// results only once the thread has ended and is joined.
class TBackOfficeSyncThread {
public:
    TBackOfficeSyncThread(std::string ABaseDir, const IClock &AClock,
                          const TPrinterConnections &APrinters, TBackOfficeRecorder &ARecorder,
                          TBackOfficeRequestStart AStart, TBackOfficePost APost);
    // Waits for a started worker to end.
    ~TBackOfficeSyncThread();
    TBackOfficeSyncThread(const TBackOfficeSyncThread &) = delete;
    TBackOfficeSyncThread &operator=(const TBackOfficeSyncThread &) = delete;

    // Starts the thread with a 4 MiB stack; raises when it cannot.
    void Start();
    // Joins the thread when it has ended, without waiting; true once joined.
    bool TryJoin();
    void WaitFor();

    // Set by the thread; read once joined.
    // The request carries the daily archive poll, scheduled already.
    bool ArchiveRequested = false;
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
    void ReadArchivePoll(TStore &AReader);

    std::string FBaseDir;
    const IClock &FClock;
    const TPrinterConnections FPrinters;
    TBackOfficeRecorder &FRecorder;
    TBackOfficeRequestStart FStart;
    TBackOfficePost FPost;
    pthread_t FHandle{};
    bool FStarted = false;
    std::atomic<bool> FFinished{false};
};

class TBackOfficeSyncManager {
public:
    // Starts the 500 ms timer and runs the first tick; the workers post through APost, the
    // printing an answer asks for goes through APrinters and its LAN parts to ALan. Both
    // outlive the manager. A tick's failure and an answer's printing warning go to ANotify.
    TBackOfficeSyncManager(TStore &AStore, const TPrinterConnections &APrinters,
                           const TTillIdentity &AIdentity, const TBackOfficeLanHooks &ALan,
                           TBackOfficePost APost, TBackOfficeNotify ANotify = {});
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
    // Returns once the records of the cycles so far (attempt, outcome) are written.
    void WaitForRecords() { FRecorder.Flush(); }
    // The writer of those records; tests reach its connection through it.
    TBackOfficeRecorder &Recorder() { return FRecorder; }

    // Follow-ups in a row whose answers changed nothing before the till waits for the period.
    static constexpr int MAX_IDLE_FOLLOW_UPS = 10;

private:
    void StartWorker();
    void ProcessCompletedWorker();
    // The tick from the timer: a failure is told, one notice at a time.
    void GuardedTick();
    // The cycle's own writes, kept in the order they happen and handed to the recorder once
    // the screen's reads before them are done, so those never wait behind their commits.
    void HandOverRecords();
    void RecordAttempt();
    void RecordFailure(const std::string &AMessage);
    void RecordSuccess(const std::string &AKeptError);
    void GiveUpArchivePoll();

    TStore &FStore;
    const TPrinterConnections &FPrinters;
    const TTillIdentity &FIdentity;
    const TBackOfficeNotify FNotify;
    const TBackOfficeSettings FSettings;
    const TBackOfficeRequestBuilder FRequests;
    const TBookingArrivals FBookings;
    const TBackOfficeAnswerApplier FAnswers;
    TBackOfficePost FPost;
    TBackOfficeRecorder FRecorder;
    std::vector<TBackOfficeRecorder::TRecord> FTickRecords;
    std::unique_ptr<QTimer> FTimer;
    std::unique_ptr<TBackOfficeSyncThread> FThread;
    // The monotonic tick at which the next periodic cycle is due.
    int64_t FNextSyncAt = 0;
    bool FRequested = false;
    bool FStopped = false;
    int FIdleFollowUps = 0;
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

// The till's link to the back office: the transports it posts through and the one sync
// manager, which exists from Start to Stop. The till's screens ask it for cycles and the
// preferences editor reads its state.
class TBackOfficeLink {
public:
    // The cycles print and probe through APrinters and speak for AIdentity, both of which
    // outlive the link, and hand the LAN parts of the answers to ALan. An empty post goes
    // through the real transport; tests and benchmarks hand in their own, one for the sync
    // cycles and one for a booking's check-in. What the clerk must be told goes to ANotify:
    // the till shows it in a box, without one it is logged.
    TBackOfficeLink(TStore &AStore, const TPrinterConnections &APrinters,
                    const TTillIdentity &AIdentity, TBackOfficePost ASyncPost = {},
                    TBackOfficePost ACheckInPost = {}, TBackOfficeLanHooks ALan = {},
                    TBackOfficeNotify ANotify = {});
    // Stops the manager.
    ~TBackOfficeLink();
    TBackOfficeLink(const TBackOfficeLink &) = delete;
    TBackOfficeLink &operator=(const TBackOfficeLink &) = delete;

    // Creates the sync manager when none exists and runs its first cycle; a second call does
    // nothing.
    void Start();
    // Frees the manager when it exists, waiting for a POST in flight; safe when it never
    // started.
    void Stop();
    // Asks for a cycle now; does nothing while the manager does not exist. Never raises: a
    // store failure is told as the timer's would be.
    void RequestSync();
    // The state of the link and the last attempt, success and error the store holds. Never
    // raises: a failed read is reported in LastError.
    TBackOfficeSyncStatus Status() const;
    // The running manager, or nullptr; tests drive its ticks.
    TBackOfficeSyncManager *Manager() const { return FManager.get(); }
    // What a booking's check-in posts through: never empty.
    const TBackOfficePost &CheckInPost() const { return FCheckInPost; }
    // Where the LAN parts of the answers go.
    const TBackOfficeLanHooks &LanHooks() const { return FLan; }
    // The computer the link speaks for.
    const TTillIdentity &Identity() const { return FIdentity; }
    // The bookings of the link's store.
    const TBookingArrivals &Bookings() const { return FBookings; }

private:
    TStore &FStore;
    const TPrinterConnections &FPrinters;
    const TTillIdentity &FIdentity;
    const TBackOfficeLanHooks FLan;
    const TBackOfficeNotify FNotify;
    const TBackOfficeSettings FSettings;
    const TBookingArrivals FBookings;
    TBackOfficePost FSyncPost;
    TBackOfficePost FCheckInPost;
    std::unique_ptr<TBackOfficeSyncManager> FManager;
};
