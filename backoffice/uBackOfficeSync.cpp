#include "uBackOfficeSync.h"

#include "uBackOfficeHttp.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBackOfficeVerdict.h"
#include "uBookingArrivals.h"
#include "uClock.h"
#include "uLog.h"
#include "uStore.h"
#include "uStoreReader.h"
#include "uTillIdentity.h"

#include <QTimer>

#include <exception>
#include <utility>

namespace {

constexpr int TIMER_INTERVAL_MS = 500;
constexpr int64_t SYNC_PERIOD_MS = 30000;
constexpr int64_t FOLLOW_UP_DELAY_MS = 1000;
constexpr size_t WORKER_STACK_BYTES = 4 * 1024 * 1024;
const char SYNC_PATH[] = "/api/backoffice-sync.php";
const char NO_IDENTITY[] = "No valid till identity is available for the Back Office sync.";
const char PREPARATION_FAILED[] = "Back Office request preparation failed: ";

int64_t NowTick(const TStore &AStore)
{
    return AStore.Clock().TickMs();
}

// A full batch means more rows wait behind it.
bool FilledBatch(const TBackOfficeRequestFacts &AFacts)
{
    return AFacts.SaleCount >= 50 || AFacts.BillCount >= 100 || AFacts.AttendanceCount >= 50 ||
           AFacts.StockMovementCount >= 50;
}

} // namespace

// --- worker ---

TBackOfficeSyncThread::TBackOfficeSyncThread(std::string ABaseDir, const IClock &AClock,
                                             const TPrinterConnections &APrinters,
                                             TBackOfficeRecorder &ARecorder,
                                             TBackOfficeRequestStart AStart, TBackOfficePost APost)
    : FBaseDir(std::move(ABaseDir)), FClock(AClock), FPrinters(APrinters), FRecorder(ARecorder),
      FStart(std::move(AStart)), FPost(std::move(APost))
{
    if (!FPost)
        FPost = PostZelkoEposJson;
}

TBackOfficeSyncThread::~TBackOfficeSyncThread()
{
    WaitFor();
}

void TBackOfficeSyncThread::Start()
{
    pthread_attr_t Attributes;
    pthread_attr_init(&Attributes);
    pthread_attr_setstacksize(&Attributes, WORKER_STACK_BYTES);
    const int Result = pthread_create(&FHandle, &Attributes, &ThreadMain, this);
    pthread_attr_destroy(&Attributes);
    if (Result != 0)
        throw EPosError("The Back Office sync worker could not be started.");
    FStarted = true;
}

bool TBackOfficeSyncThread::TryJoin()
{
    if (!FStarted)
        return true;
    // The flag is the thread's last act, but its exit (thread-local destructors, a preempted
    // thread) may still be ahead: a join then would hold the screen's thread, so the next
    // tick tries again.
    if (!FFinished.load(std::memory_order_acquire) || pthread_tryjoin_np(FHandle, nullptr) != 0)
        return false;
    FStarted = false;
    return true;
}

void TBackOfficeSyncThread::WaitFor()
{
    if (!FStarted)
        return;
    pthread_join(FHandle, nullptr);
    FStarted = false;
}

void *TBackOfficeSyncThread::ThreadMain(void *AThread)
{
    static_cast<TBackOfficeSyncThread *>(AThread)->Execute();
    return nullptr;
}

void TBackOfficeSyncThread::Execute()
{
    std::string Body;
    try {
        // The reader's connections close before the POST: no lock waits on the network.
        const std::unique_ptr<TStore> Reader = OpenStoreReader(FBaseDir, FClock);
        ReadArchivePoll(*Reader);
        const TBackOfficeRequestBuilder Builder(*Reader);
        Builder.ReadPreferences(FStart);
        Body = Builder.BuildText(FPrinters, FStart, Facts);
        Prepared = true;
    } catch (const std::exception &Error) {
        PreparationError = Error.what();
    } catch (...) {
        PreparationError = "An unexpected error occurred.";
    }
    if (Prepared) {
        try {
            Success = FPost(SYNC_PATH, Body, ResponseText, ErrorText);
            // Whoever looks after the till reads the cause beside the reason in the
            // preferences; the log has it too.
            const std::string Cause = Success ? std::string() : LastBackOfficePostCause();
            if (!Cause.empty())
                ErrorText += " Cause: " + Cause + ".";
        } catch (const std::exception &Error) {
            Success = false;
            ErrorText = Error.what();
        } catch (...) {
            Success = false;
        }
        std::string().swap(Body);
        if (Success)
            AnswerAccepted = JudgeBackOfficeResponse(ResponseText, Answer, AnswerError);
    }
    FFinished.store(true, std::memory_order_release);
}

void TBackOfficeSyncThread::ReadArchivePoll(TStore &AReader)
{
    // Read as the records queued before the cycle (its attempt, the last outcome, a poll given
    // up) left it, and scheduled after them.
    FRecorder.Flush();
    bool Schedule = false;
    const bool Requested = TBackOfficeArchivePoll(AReader).Read(
        FStart.ArchiveThroughSaleId, FStart.ArchiveScheduledDate, Schedule);
    if (Schedule) {
        const std::string Failure = FRecorder.Write(
            [Through = FStart.ArchiveThroughSaleId, Date = FStart.ArchiveScheduledDate](
                TStore &AWriter) { TBackOfficeArchivePoll(AWriter).Schedule(Through, Date); });
        if (!Failure.empty())
            throw EPosError(Failure);
    }
    FStart.ArchiveRequested = Requested;
    ArchiveRequested = Requested;
}

// --- manager ---

TBackOfficeSyncManager::TBackOfficeSyncManager(TStore &AStore, const TPrinterConnections &APrinters,
                                               const TTillIdentity &AIdentity,
                                               const TBackOfficeLanHooks &ALan,
                                               TBackOfficePost APost, TBackOfficeNotify ANotify)
    : FStore(AStore), FPrinters(APrinters), FIdentity(AIdentity), FNotify(std::move(ANotify)),
      FSettings(AStore), FRequests(AStore), FBookings(AStore),
      FAnswers(AStore, APrinters, ALan, FNotify), FPost(std::move(APost)),
      FRecorder(AStore.BaseDir(), AStore.Clock()), FNextSyncAt(NowTick(AStore)), FRequested(true)
{
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(TIMER_INTERVAL_MS);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { GuardedTick(); });
    FTimer->start();
    GuardedTick();
}

TBackOfficeSyncManager::~TBackOfficeSyncManager()
{
    FStopped = true;
    FTimer->stop();
    FTimer.reset();
    // The POST takes no notice of a stop; its answer is dropped and its rows go up again.
    FThread.reset();
}

void TBackOfficeSyncManager::RequestSync()
{
    if (FStopped)
        return;
    FRequested = true;
    GuardedTick();
}

void TBackOfficeSyncManager::TimerTick()
{
    if (FStopped)
        return;
    // The tick's records go to their writer once its reads are done, however it ends.
    struct THandOver {
        TBackOfficeSyncManager &Manager;
        ~THandOver() { Manager.HandOverRecords(); }
    } HandOver{*this};
    // A record that could not be written fails the tick after it, as it once failed its own.
    const std::string RecordFailed = FRecorder.TakeFailure();
    if (!RecordFailed.empty())
        throw EPosError(RecordFailed);
    if (FThread && FThread->TryJoin())
        ProcessCompletedWorker();
    if (!FThread && !FStopped && (FRequested || NowTick(FStore) >= FNextSyncAt))
        StartWorker();
}

void TBackOfficeSyncManager::GuardedTick()
{
    try {
        TimerTick();
    } catch (const std::exception &Error) {
        // A failing disk fails every tick: the till's box shows one notice at a time and
        // logs the rest, and never holds the tick.
        TellBackOfficeNotice(FNotify, TBackOfficeNoticeLevel::Error, "Error", Error.what());
    }
}

void TBackOfficeSyncManager::StartWorker()
{
    FRequested = false;
    FNextSyncAt = NowTick(FStore) + SYNC_PERIOD_MS;
    RecordAttempt();

    TTillSyncIdentity Identity;
    if (!FIdentity.GetTillSyncIdentity(Identity)) {
        RecordFailure(NO_IDENTITY);
        return;
    }

    // Only what writes the store or reads the process's own state is done here; the worker
    // reads the rest (the core file's settings, the configuration snapshot above all) while
    // the screen goes on, so no read here waits for the records' commits to the core file.
    try {
        TBackOfficeRequestStart Start;
        {
            // One read transaction for the lot, ended before the worker reads beside it.
            TDbReadScope Reads(FStore);
            // The identity just read: the files and the key are read once a cycle.
            FBookings.SetIdentity(CurrentBookingIdentityKey(Identity));
            Start = FRequests.ReadStart(Identity);
        }
        auto Worker = std::make_unique<TBackOfficeSyncThread>(
            FStore.BaseDir(), FStore.Clock(), FPrinters, FRecorder, std::move(Start), FPost);
        // The worker reads behind the cycle's records.
        HandOverRecords();
        Worker->Start();
        FThread = std::move(Worker);
    } catch (const std::exception &Error) {
        RecordFailure(std::string(PREPARATION_FAILED) + Error.what());
    }
}

void TBackOfficeSyncManager::ProcessCompletedWorker()
{
    // Detached first: a nested tick while the answer is applied may start the next cycle. Its
    // thread is already joined.
    std::unique_ptr<TBackOfficeSyncThread> Worker = std::move(FThread);

    if (!Worker->Prepared) {
        if (Worker->ArchiveRequested)
            GiveUpArchivePoll();
        RecordFailure(std::string(PREPARATION_FAILED) + Worker->PreparationError);
        return;
    }

    TBackOfficeAnswerResult Answer;
    if (Worker->Success)
        Answer = FAnswers.ApplyJudged(Worker->AnswerAccepted, Worker->Answer, Worker->AnswerError,
                                      Worker->Facts);
    else
        Answer.Error = Worker->ErrorText;
    const bool RepeatSoon = FilledBatch(Worker->Facts) || Answer.RepeatSoon;

    if (Answer.Accepted) {
        // An answer that failed half way still counts, but its reason is kept.
        RecordSuccess(Answer.Error);
    } else {
        RecordFailure(Answer.Error);
    }
    if (Worker->ArchiveRequested && !Answer.Accepted)
        GiveUpArchivePoll();
    Worker.reset();

    // Follow-ups that move nothing (offline, a poll never completed) would run every tick
    // for ever; after a run of them the period takes over.
    FIdleFollowUps = Answer.Changed ? 0 : FIdleFollowUps + 1;
    if (RepeatSoon && FIdleFollowUps <= MAX_IDLE_FOLLOW_UPS) {
        FRequested = true;
        FNextSyncAt = NowTick(FStore) + FOLLOW_UP_DELAY_MS;
    }
}

void TBackOfficeSyncManager::HandOverRecords()
{
    for (TBackOfficeRecorder::TRecord &Record : FTickRecords)
        FRecorder.Record(std::move(Record));
    FTickRecords.clear();
}

// The times are the cycle's own, taken now; the writes follow on the recorder's thread.
void TBackOfficeSyncManager::RecordAttempt()
{
    FTickRecords.push_back([At = FSettings.DiagnosticTimestamp()](TStore &AWriter) {
        TBackOfficeSettings(AWriter).RecordAttemptAt(At);
    });
}

void TBackOfficeSyncManager::RecordFailure(const std::string &AMessage)
{
    FTickRecords.push_back(
        [AMessage](TStore &AWriter) { TBackOfficeSettings(AWriter).RecordFailure(AMessage); });
}

void TBackOfficeSyncManager::RecordSuccess(const std::string &AKeptError)
{
    FTickRecords.push_back([At = FSettings.DiagnosticTimestamp(), AKeptError](TStore &AWriter) {
        TBackOfficeSettings(AWriter).RecordSuccessAt(At, AKeptError);
    });
}

void TBackOfficeSyncManager::GiveUpArchivePoll()
{
    FTickRecords.push_back([](TStore &AWriter) { TBackOfficeArchivePoll(AWriter).Fail(); });
}

// --- link ---

TBackOfficeLink::TBackOfficeLink(TStore &AStore, const TPrinterConnections &APrinters,
                                 const TTillIdentity &AIdentity, TBackOfficePost ASyncPost,
                                 TBackOfficePost ACheckInPost, TBackOfficeLanHooks ALan,
                                 TBackOfficeNotify ANotify)
    : FStore(AStore), FPrinters(APrinters), FIdentity(AIdentity), FLan(std::move(ALan)),
      FNotify(std::move(ANotify)), FSettings(AStore), FBookings(AStore),
      FSyncPost(ASyncPost ? std::move(ASyncPost) : TBackOfficePost(PostZelkoEposJson)),
      FCheckInPost(ACheckInPost ? std::move(ACheckInPost) : TBackOfficePost(PostZelkoEposJson))
{
}

TBackOfficeLink::~TBackOfficeLink()
{
    Stop();
}

void TBackOfficeLink::Start()
{
    if (FManager)
        return;
    // Held only once its first tick is over: a request made during that tick finds no manager.
    FManager = std::make_unique<TBackOfficeSyncManager>(FStore, FPrinters, FIdentity, FLan,
                                                        FSyncPost, FNotify);
}

void TBackOfficeLink::Stop()
{
    // Gone from the link before it is freed: a request during the wait finds no manager.
    std::unique_ptr<TBackOfficeSyncManager> Manager = std::move(FManager);
    Manager.reset();
}

void TBackOfficeLink::RequestSync()
{
    if (FManager)
        FManager->RequestSync();
}

TBackOfficeSyncStatus TBackOfficeLink::Status() const
{
    TBackOfficeSyncStatus Status;
    Status.Active = FManager != nullptr;
    Status.InProgress = FManager && FManager->InProgress();
    try {
        if (FManager)
            FManager->WaitForRecords();
        Status.LastAttemptAt = FSettings.Text(TBackOfficeRecord::brLastAttemptAt, "");
        Status.LastSuccessAt = FSettings.Text(TBackOfficeRecord::brLastSuccessAt, "");
        Status.LastError = FSettings.Text(TBackOfficeRecord::brLastError, "");
    } catch (const std::exception &Error) {
        Status.LastError = std::string("Sync status is unavailable: ") + Error.what();
    }
    return Status;
}
