/*
 * Shares this till's attendance shifts with the other tills of its group over the LAN, and applies
 * theirs here. TLanAttendanceSync owns at most one coordinator, whose constructor opens the LAN
 * sync store, hooks the attendance store so each changed entry is published as a shift event,
 * starts the exchange workers when provisioning and identity allow, publishes the open local
 * shifts and starts a timer. Each timer tick applies pending remote events in order, stopping at
 * the first that fails, then republishes entries whose current state no stored event carries.
 * Back-office provisioning is checked, compared with the stored one, saved, and the workers
 * restarted.
 */
#include "uLanAttendanceSync.h"

#include "uAttendanceEntries.h"
#include "uAttendanceStore.h"
#include "uClock.h"
#include "uCoreSettings.h"
#include "uCoreStore.h"
#include "uLanAttendancePayload.h"
#include "uLog.h"
#include "uMoneyText.h"
#include "uPeerPresence.h"
#include "uPosError.h"
#include "uSettingsRecords.h"
#include "uStaffRecords.h"
#include "uStore.h"
#include "uTillIdentity.h"

#include <QTimer>

#include <algorithm>
#include <ctime>
#include <set>

namespace {

// The byte limit that CleanPeerText applies to the clerk names put into a published payload.
constexpr size_t MAX_PUBLISHED_NAME_BYTES = 160;

// Device ids default to a minimum of 6 characters and a maximum of 200; shift ids are checked with
// 16 as the minimum.
bool ValidIdentifier(const std::string &AValue, int32_t AMinLength = 6)
{
    return LanSyncValidIdentifier(AValue, AMinLength, 200);
}

// The device id the store writes as the origin of the entries it creates.
std::string StoreDeviceId(TStore &AStore)
{
    // Trimmed, so surrounding spaces cannot make it differ from the trimmed device ids it is
    // compared with.
    return TrimText(AStore.Core().Settings().DeviceId());
}

// The local time ADays before now as a stored time text; plain calendar arithmetic, the
// stored times carry no zone.
std::string LocalTextDaysAgo(const IClock &AClock, int ADays)
{
    // Example: at 3 March 10:00 and ADays 7, tm_mday becomes -4; timegm normalizes that to 24
    // February 10:00 in a non-leap year.
    const TDateTimeParts Now = AClock.NowLocal();
    std::tm Parts{};
    Parts.tm_year = Now.Year - 1900;
    Parts.tm_mon = Now.Month - 1;
    Parts.tm_mday = Now.Day - ADays;
    Parts.tm_hour = Now.Hour;
    Parts.tm_min = Now.Minute;
    Parts.tm_sec = Now.Second;
    // timegm and gmtime_r both read the fields as UTC, so no daylight-saving shift applies and
    // only the day moves.
    const std::time_t Seconds = timegm(&Parts);
    std::tm Back{};
    gmtime_r(&Seconds, &Back);
    TDateTimeParts Result;
    Result.Year = Back.tm_year + 1900;
    Result.Month = Back.tm_mon + 1;
    Result.Day = Back.tm_mday;
    Result.Hour = Back.tm_hour;
    Result.Minute = Back.tm_min;
    Result.Second = Back.tm_sec;
    return FormatDateTimeText(Result);
}

// A shift with its clock-in and clock-out, in the same form whether read from an attendance
// row or from an event's payload: what a peer learns from one event.
std::string ShiftStateKey(const std::string &AShiftId, const std::string &AClockIn,
                          const std::string &AClockOut)
{
    // Two keys are equal only when shift id, clock-in and clock-out all match, so a clock-out
    // after a published clock-in gives a new key that counts as unshared until its own event is
    // stored.
    return AShiftId + "|" + Lan::UtcTextToDbTime(AClockIn) + "|" + Lan::UtcTextToDbTime(AClockOut);
}

std::string RowStateKey(const TAttendanceShiftState &AState)
{
    return ShiftStateKey(AState.ShiftId, AState.ClockInAt, AState.ClockOutAt);
}

// The state key of entry AEntryId as it stands now; empty when the entry is gone.
std::string EntryStateKey(TStore &AStore, int32_t AEntryId)
{
    TAttendanceShiftState State;
    return AStore.Attendance().Entries().LoadShiftState(AEntryId, State) ? RowStateKey(State)
                                                                         : std::string();
}

// Wipes the key ring when the scope ends, on early returns and exceptions alike, so no key bytes
// outlive the function that loaded them.
struct TRingWipe {
    TLanSyncKeyRing &Ring;
    ~TRingWipe() { LanSyncWipeKeyRing(Ring); }
};

} // namespace

// A constructor that throws gets no destructor call, so Teardown undoes whatever Build had set up
// before the exception goes on to the caller.
TLanAttendanceCoordinator::TLanAttendanceCoordinator(TStore &AStore, TPeerPresence &APresence,
                                                     int32_t AServerPort)
    : FTillStore(AStore), FPresence(APresence), FServerPort(AServerPort)
{
    try {
        Build();
    } catch (...) {
        Teardown();
        throw;
    }
}

TLanAttendanceCoordinator::~TLanAttendanceCoordinator()
{
    Teardown();
}

// The change handler is registered before the workers start and before the start-up publish, so an
// entry changed meanwhile is published too; the timer starts last.
void TLanAttendanceCoordinator::Build()
{
    FStore = std::make_unique<TLanSyncStore>(std::string(), FTillStore.Clock(),
                                             FTillStore.ConnectionOptions());
    FInstanceId = FStore->GetOrCreateInstallationId();
    FEventGeneration = FStore->GetOrCreateEventGeneration();
    TTillSyncIdentity Identity;
    // Without a till identity the device id stays empty and every publish returns early on the
    // identifier check.
    FDeviceId = FPresence.Identity().GetTillSyncIdentity(Identity) ? TrimText(Identity.MachineHash)
                                                                   : std::string();
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(LAN_APPLY_INTERVAL_MS);
    // The lambda captures this; Teardown frees the timer before the coordinator goes, so no tick
    // reaches a destroyed object.
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { TimerTick(); });
    FTillStore.Attendance().SetAttendanceEntryChangedHandler([this](int32_t AEntryId) {
        try {
            PublishAttendanceEntry(AEntryId);
        } catch (...) {
            // The entry is saved; the look for unshared entries publishes it later.
            RetryPublishingLater();
            // Rethrown, so whoever changed the entry also learns that its publish failed.
            throw;
        }
    });
    // StartWorkers may leave no workers (no provisioning yet); the events published next are still
    // appended to the local store.
    StartWorkers();
    try {
        PublishOpenLocalEntries();
    } catch (...) {
        // A locked file at start-up must not cost the till its LAN sync for the whole run.
        FPresence.Warnings().Write("the open shifts were not published at start-up, they are tried "
                                   "again later: " +
                                   CurrentExceptionText());
        RetryPublishingLater();
    }
    FTimer->start();
}

void TLanAttendanceCoordinator::Teardown()
{
    // The handler goes first so no attendance change calls into a coordinator half torn down; the
    // store goes last because the runtime was given its raw pointer.
    FTillStore.Attendance().SetAttendanceEntryChangedHandler(TAttendanceEntryChangedHandler());
    FTimer.reset();
    StopWorkers();
    FStore.reset();
}

void TLanAttendanceCoordinator::StopWorkers()
{
    // The presence configuration is cleared first so beacons stop carrying sync data while the
    // workers stop; the thread is stopped before the runtime it shares.
    FPresence.ClearSyncConfiguration();
    if (FExchangeThread) {
        FExchangeThread->Terminate();
        FExchangeThread->WaitFor();
        FExchangeThread.reset();
    }
    if (FRuntime) {
        // Kept so the next runtime is created knowing the boot nonce it replaces.
        FPreviousBootNonce = FRuntime->Identity().BootNonce;
        FRuntime->StopServer();
        FRuntime.reset();
    }
}

void TLanAttendanceCoordinator::StartWorkers()
{
    // Stopping first makes a second call (Restart) replace the workers; each early return below
    // leaves LAN sync idle with no workers.
    StopWorkers();
    TTillSyncIdentity Identity;
    if (!FStore || !FPresence.Identity().GetTillSyncIdentity(Identity))
        return;
    FDeviceId = TrimText(Identity.MachineHash);
    const TAppPreferences Preferences = FTillStore.Core().LoadPreferences();
    std::string SiteId;
    int32_t TillGroup = 0;
    TLanSyncKeyRing Ring;
    TRingWipe Wipe{Ring};
    std::string Error;
    if (!FStore->LoadProvisioning(SiteId, TillGroup, Ring, Error))
        return;
    if (TillGroup != Preferences.TillGroupNumber) {
        FPresence.Warnings().Write("the stored provisioning is for till group " +
                                   std::to_string(TillGroup) + ", this till is in group " +
                                   std::to_string(Preferences.TillGroupNumber) +
                                   "; LAN sync stays idle.");
        return;
    }
    if (!ValidIdentifier(FDeviceId))
        return;
    bool Rotated = false;
    FEventGeneration = FStore->BindEventGenerationToIdentity(SiteId, TillGroup, Rotated);
    if (Rotated) {
        // The old log is gone: what was found unshared is looked for again in the new one.
        FUnshared.clear();
        // The cleared queue and the due flag make the next tick look for unshared entries again
        // against the rebound event log.
        FUnsharedLookDue = true;
        PublishOpenLocalEntries();
    }
    TLanSyncNodeIdentity Node;
    Node.SiteId = SiteId;
    Node.TillGroupNumber = TillGroup;
    Node.DeviceId = FDeviceId;
    Node.InstanceId = FInstanceId;
    // Each start gets a new boot nonce, which is handed both to the runtime and to presence.
    Node.BootNonce = LanSyncNewUuid();
    Node.EventGeneration = FEventGeneration;
    std::shared_ptr<TLanAttendanceRuntime> Runtime = TLanAttendanceRuntime::Create(
        FStore.get(), Node, Ring, FPresence.Warnings(), FPreviousBootNonce);
    // When the server does not start, the runtime is released at the end of this scope and nothing
    // is configured.
    if (!Runtime->StartServer(FServerPort))
        return;
    if (!FPresence.ConfigureSync(SiteId, TillGroup, FInstanceId, Node.BootNonce, FEventGeneration,
                                 Ring, Error)) {
        FPresence.Warnings().Write("peer presence refused the sync configuration: " + Error);
        Runtime->StopServer();
        return;
    }
    // The runtime is stored only once its server runs and presence accepted the configuration, so
    // Active() is true only then.
    FRuntime = Runtime;
    FExchangeThread = std::make_unique<TLanAttendanceExchangeThread>(
        FRuntime, [&Presence = FPresence] { return Presence.Snapshot(); });
    FExchangeThread->Start();
}

// Each part has its own catch, so a failed apply does not stop the republish step of the same
// tick.
void TLanAttendanceCoordinator::TimerTick()
{
    try {
        ApplyPendingEvents();
    } catch (...) {
        // The event stays pending and is tried again on the next tick.
    }
    try {
        RepublishUnsharedEntries();
    } catch (...) {
        // RepublishUnsharedEntries puts its own failures off; nothing else may leave the tick.
    }
}

// The wait doubles per failure up to the maximum: 5000, 10000, 20000, 40000 ms, then 60000 ms from
// the fifth failure on; the count is capped at 16 so the shift stays bounded.
void TLanAttendanceCoordinator::RetryPublishingLater()
{
    FUnshared.clear();
    FUnsharedLookDue = true;
    FPublishFailures = std::min(FPublishFailures + 1, 16);
    FUnsharedLookAtMs =
        FTillStore.Clock().TickMs() +
        std::min(LAN_REPUBLISH_RETRY_MS << (FPublishFailures - 1), LAN_REPUBLISH_RETRY_MAX_MS);
}

void TLanAttendanceCoordinator::RepublishUnsharedEntries()
{
    if (!ValidIdentifier(FDeviceId))
        return;
    // With an empty queue nothing happens until a look is due and its time has come; a non-empty
    // queue drains up to LAN_REPUBLISH_BATCH (20) entries per tick.
    if (FUnshared.empty() && (!FUnsharedLookDue || FTillStore.Clock().TickMs() < FUnsharedLookAtMs))
        return;
    try {
        // A new look runs only when the queue is empty, so a found batch is worked through before
        // the log is read again.
        if (FUnshared.empty()) {
            const std::vector<TUnsharedEntry> Found = FindUnsharedEntries();
            FUnshared.assign(Found.begin(), Found.end());
            FUnsharedLookDue = false;
        }
        for (int32_t Count = 0; Count < LAN_REPUBLISH_BATCH && !FUnshared.empty(); ++Count) {
            // An entry that changed since it was found was published by its own change.
            if (EntryStateKey(FTillStore, FUnshared.front().Id) == FUnshared.front().StateKey)
                PublishAttendanceEntry(FUnshared.front().Id);
            // Popped whether published or skipped; a publish that throws leaves it at the front
            // until the catch clears the queue.
            FUnshared.pop_front();
        }
        // The back-off resets only once a whole found batch has been worked through.
        if (FUnshared.empty())
            FPublishFailures = 0;
    } catch (...) {
        FPresence.Warnings().Write(
            "attendance entries not yet shared with other tills are tried again "
            "later: " +
            CurrentExceptionText());
        RetryPublishingLater();
    }
}

std::vector<TLanAttendanceCoordinator::TUnsharedEntry>
TLanAttendanceCoordinator::FindUnsharedEntries()
{
    // Rows and events are compared over the same window, the row time converted to UTC text for
    // the event query.
    const std::string Since = LocalTextDaysAgo(FTillStore.Clock(), LAN_REPUBLISH_WINDOW_DAYS);
    const int32_t Group = FTillStore.Core().LoadPreferences().TillGroupNumber;
    const std::string StoreDevice = StoreDeviceId(FTillStore);
    std::vector<TUnsharedEntry> Candidates;
    for (const TAttendanceShiftState &State :
         FTillStore.Attendance().Entries().ShiftStatesSince(Group, Since)) {
        // An open shift is this till's to share only when it was opened here (as at start-up);
        // a closed one also when it was closed here, which its row cannot tell, so the log
        // decides: a clock-out from a peer came with the peer's event.
        const std::string &Origin = State.OriginDeviceId;
        // Example: an open shift with origin "peer-A" is skipped; with an empty origin or this
        // till's LAN or store device id it stays a candidate.
        if (State.IsOpen && !Origin.empty() && Origin != FDeviceId && Origin != StoreDevice)
            continue;
        Candidates.push_back({State.Id, RowStateKey(State)});
    }
    if (Candidates.empty())
        return Candidates;
    std::set<std::string> Shared;
    for (const auto &[Shift, PayloadJson] :
         FStore->LoadEventPayloadsSince(Lan::DbTimeToUtcText(Since))) {
        const nlohmann::ordered_json Payload =
            nlohmann::ordered_json::parse(PayloadJson, nullptr, false);
        Shared.insert(ShiftStateKey(Shift, Lan::JsonText(Payload, "clock_in_at", ""),
                                    Lan::JsonText(Payload, "clock_out_at", "")));
    }
    // What remains are entries whose current state no stored event carries.
    std::erase_if(Candidates, [&Shared](const TUnsharedEntry &AEntry) {
        return Shared.contains(AEntry.StateKey);
    });
    return Candidates;
}

// Reads the entry, gives it a usable shift id and this till's origin, builds the JSON payload,
// checks it as a peer would, and appends it as a local event; it returns without an event for an
// id below 1, an unusable device id or a missing entry.
void TLanAttendanceCoordinator::PublishAttendanceEntry(int32_t AEntryId)
{
    if (AEntryId < 1 || !ValidIdentifier(FDeviceId))
        return;
    TAttendanceEventPayload Payload;
    std::string Origin;
    {
        TAttendanceShift Shift;
        if (!FTillStore.Attendance().Entries().LoadShift(AEntryId, Shift))
            return;
        Payload.ShiftId = Shift.ShiftId;
        Payload.UserId = Shift.UserId;
        Payload.UserNumber = Shift.UserNumber;
        Payload.UserName = Shift.UserName;
        Payload.ClockInAt = Lan::DbTimeToUtcText(Shift.ClockInAt);
        Payload.ClockOutAt = Lan::DbTimeToUtcText(Shift.ClockOutAt);
        Payload.TillGroupNumber = Shift.TillGroupNumber;
        Payload.ForcedByUserId = Shift.ForcedByUserId;
        Payload.ForcedByUserName = Shift.ForcedByUserName;
        Origin = Shift.OriginDeviceId;
    }
    // A shift id that is shorter than 16 characters or has other characters gets a new UUID,
    // recorded with this till as origin.
    if (!ValidIdentifier(Payload.ShiftId, 16)) {
        Payload.ShiftId = LanSyncNewUuid();
        FTillStore.Attendance().Entries().AssignShift(AEntryId, Payload.ShiftId, FDeviceId);
    } else if (Origin.empty() || Origin == StoreDeviceId(FTillStore)) {
        // The store names its own entries by its database's device id, the peers by this
        // till's LAN device id: one name for the till keeps the shift's origin the same on
        // every till.
        FTillStore.Attendance().Entries().SetOrigin(AEntryId, FDeviceId);
    }
    // Names are kept as the editor stored them; peers take one line of at most 160 bytes.
    Payload.UserName = CleanPeerText(Payload.UserName, MAX_PUBLISHED_NAME_BYTES);
    Payload.ForcedByUserName = CleanPeerText(Payload.ForcedByUserName, MAX_PUBLISHED_NAME_BYTES);
    nlohmann::ordered_json Object;
    Object["shift_id"] = Payload.ShiftId;
    Object["user_id"] = Payload.UserId;
    Object["user_number"] = Payload.UserNumber;
    Object["user_name"] = Payload.UserName;
    Object["clock_in_at"] = Payload.ClockInAt;
    Object["clock_out_at"] = Payload.ClockOutAt;
    Object["till_group_number"] = Payload.TillGroupNumber;
    Object["forced_clock_out_by_user_id"] = Payload.ForcedByUserId;
    Object["forced_clock_out_by_user_name"] = Payload.ForcedByUserName;
    TLanSyncEvent Event;
    Event.OriginDeviceId = FDeviceId;
    Event.EventGeneration = FEventGeneration;
    Event.EventType = LAN_SYNC_EVENT_TYPE_SHIFT;
    Event.EntityId = Payload.ShiftId;
    // A closed shift's event occurs at its clock-out, an open one's at its clock-in.
    Event.OccurredAt = Payload.ClockOutAt.empty() ? Payload.ClockInAt : Payload.ClockOutAt;
    Event.PayloadJson =
        Object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Every peer would refuse this entry and hold back each later event of this till behind it.
    TAttendanceEventPayload Check;
    const int32_t Group = FTillStore.Core().LoadPreferences().TillGroupNumber;
    // Decoded with this till's group, as a peer in the same group would decode it.
    if (!Lan::DecodeAttendancePayload(Event, Group, Check)) {
        FPresence.Warnings().Write(
            "attendance entry " + std::to_string(AEntryId) + " is not shared with other tills: " +
            (Payload.TillGroupNumber != Group ? "it belongs to another till group."
                                              : "its clerk name or times are not usable."));
        return;
    }
    FStore->AppendLocalEvent(Event.OriginDeviceId, Event.EventGeneration, Event.EventType,
                             Event.EntityId, Event.OccurredAt, Event.PayloadJson);
}

// Publishes the open entries of this till's group whose origin is this till under either of its
// device ids.
void TLanAttendanceCoordinator::PublishOpenLocalEntries()
{
    if (!ValidIdentifier(FDeviceId))
        return;
    const int32_t Group = FTillStore.Core().LoadPreferences().TillGroupNumber;
    const std::string StoreDevice = StoreDeviceId(FTillStore);
    const std::vector<int32_t> Ids =
        FTillStore.Attendance().Entries().OpenEntriesFrom(Group, FDeviceId, StoreDevice);
    for (const int32_t Id : Ids)
        PublishAttendanceEntry(Id);
}

// Returns false when the payload does not decode for this till's group; the apply loop then holds
// the event back.
bool TLanAttendanceCoordinator::ApplyRemoteEvent(const TLanSyncEvent &AEvent)
{
    TAttendanceEventPayload Payload;
    if (!Lan::DecodeAttendancePayload(AEvent, FTillStore.Core().LoadPreferences().TillGroupNumber,
                                      Payload))
        return false;
    const std::string ClockIn = Lan::UtcTextToDbTime(Payload.ClockInAt);
    const std::string ClockOut = Lan::UtcTextToDbTime(Payload.ClockOutAt);
    TAttendanceShift Shift;
    Shift.ShiftId = Payload.ShiftId;
    Shift.UserId = Payload.UserId;
    Shift.UserNumber = Payload.UserNumber;
    Shift.UserName = Payload.UserName;
    Shift.ClockInAt = ClockIn;
    Shift.ClockOutAt = ClockOut;
    Shift.TillGroupNumber = Payload.TillGroupNumber;
    // The origin comes from the event, not the payload, so the shift keeps the device that
    // published it.
    Shift.OriginDeviceId = AEvent.OriginDeviceId;
    Shift.ForcedByUserId = Payload.ForcedByUserId;
    Shift.ForcedByUserName = Payload.ForcedByUserName;
    FTillStore.Attendance().Entries().ApplyRemoteShift(Shift);
    return true;
}

// Applied events are marked applied and uploaded one by one; at the first event that fails the
// loop writes a warning and returns, so the next tick starts again from that event.
void TLanAttendanceCoordinator::ApplyPendingEvents()
{
    const TLanSyncEventArray Events = FStore->LoadPendingApply(LAN_APPLY_BATCH);
    for (const TLanSyncEvent &Event : Events) {
        std::string Reason;
        try {
            if (ApplyRemoteEvent(Event)) {
                FStore->MarkRemoteEventApplied(Event.OriginDeviceId, Event.EventGeneration,
                                               Event.EventSequence);
                FStore->MarkBackOfficeUploaded(Event.EventId);
                continue;
            }
            Reason = "its shift cannot be read for this till group.";
        } catch (...) {
            Reason = CurrentExceptionText();
        }
        // Event id and device come from a peer, so each is cleaned and cut to 80 bytes before it
        // enters the log.
        FPresence.Warnings().Write("event " + CleanPeerText(Event.EventId, 80) + " from device " +
                                   CleanPeerText(Event.OriginDeviceId, 80) +
                                   " is held back with every event after it: " + Reason);
        return;
    }
}

// True only when the stored site matches ignoring case, the group matches, both rings have the
// same size and each stored key has a counterpart with equal id, role, times and bytes, the bytes
// compared in constant time.
bool TLanAttendanceCoordinator::ProvisioningMatches(const std::string &ASiteId,
                                                    int32_t ATillGroupNumber,
                                                    const TLanSyncKeyRing &AKeyRing)
{
    std::string SiteId;
    int32_t TillGroup = 0;
    TLanSyncKeyRing Stored;
    TRingWipe Wipe{Stored};
    std::string Error;
    if (!FStore->LoadProvisioning(SiteId, TillGroup, Stored, Error) ||
        !SameTextIgnoringCase(SiteId, ASiteId) || TillGroup != ATillGroupNumber ||
        Stored.size() != AKeyRing.size())
        return false;
    for (const TLanSyncKey &Key : Stored) {
        bool Matched = false;
        for (const TLanSyncKey &Other : AKeyRing)
            if (Other.KeyId == Key.KeyId && Other.Role == Key.Role &&
                Other.ActivatedAtUnixMs == Key.ActivatedAtUnixMs &&
                Other.ExpiresAtUnixMs == Key.ExpiresAtUnixMs &&
                LanSyncConstantTimeEqual(Other.KeyBytes.Bytes(), Key.KeyBytes.Bytes()))
                Matched = true;
        if (!Matched)
            return false;
    }
    return true;
}

bool TLanAttendanceCoordinator::ApplyProvisioning(const nlohmann::json &AData,
                                                  int32_t AExpectedTillGroup, std::string &AError)
{
    AError.clear();
    TLanAttendanceProvisioning Provisioning;
    TRingWipe Wipe{Provisioning.KeyRing};
    switch (CheckLanAttendanceProvisioning(
        AData, AExpectedTillGroup, LanSyncUnixMsNow(FTillStore.Clock()), Provisioning, AError)) {
    case lpcEmpty:
    case lpcRefused:
        return false;
    // LAN sync is switched off: workers stopped, stored provisioning removed, reported as a
    // change.
    case lpcUnavailable:
        StopWorkers();
        FStore->ClearProvisioning();
        return true;
    case lpcValid:
        break;
    }
    try {
        // Unchanged provisioning only starts workers that are not running, and reports no change.
        if (ProvisioningMatches(Provisioning.SiteId, Provisioning.TillGroupNumber,
                                Provisioning.KeyRing)) {
            if (!Active())
                StartWorkers();
            return false;
        }
        if (!FStore->SaveProvisioning(Provisioning.SiteId, Provisioning.TillGroupNumber,
                                      Provisioning.KeyRing, AError))
            return false;
        // New provisioning saved: the workers restart so they read it.
        StartWorkers();
        return true;
    } catch (...) {
        AError = CurrentExceptionText();
        return false;
    }
}

TLanAttendanceSync::TLanAttendanceSync(TStore &AStore, TPeerPresence &APresence,
                                       int32_t AServerPort)
    : FStore(AStore), FPresence(APresence), FServerPort(AServerPort)
{
}

TLanAttendanceSync::~TLanAttendanceSync()
{
    Stop();
}

// A constructor failure propagates and leaves FCoordinator empty.
void TLanAttendanceSync::Start()
{
    if (!FCoordinator)
        FCoordinator = std::make_unique<TLanAttendanceCoordinator>(FStore, FPresence, FServerPort);
}

void TLanAttendanceSync::Stop()
{
    FCoordinator.reset();
}

void TLanAttendanceSync::Restart()
{
    if (FCoordinator)
        FCoordinator->Restart();
}

bool TLanAttendanceSync::ApplyProvisioning(const nlohmann::json &AData, int32_t AExpectedTillGroup,
                                           std::string &AError)
{
    AError.clear();
    // Provisioning needs a coordinator, so one is created first; its failure reaches the caller.
    Start();
    return FCoordinator->ApplyProvisioning(AData, AExpectedTillGroup, AError);
}
