/*
 * Runs both sides of the sealed exchange of attendance events between tills of one site and group,
 * plus the thread that drives the calling side. The answering side opens a request envelope,
 * checks every carried event, registers the request in the store against replays, stores the
 * events and answers with this till's own events sealed back to the sender's run. The calling side
 * builds a request from the store's received counts and peer cursor, seals it to the peer's
 * announced run, posts it, then checks, stores and acknowledges the answer. The store and key ring
 * are shared by both sides; the previous-run heads and the server pointer each have their own
 * lock.
 */
#include "uLanAttendanceRuntime.h"

#include "uLanAttendancePayload.h"
#include "uLog.h"
#include "uMoneyText.h"
#include "uPosError.h"

#include <chrono>

namespace {

// Caps both the own events sent in one request and the number asked back through Request.Limit.
constexpr int32_t EXCHANGE_LIMIT = 100;
// The pause between sweeps is slept in these steps so that termination is noticed within about 100
// ms.
constexpr int PAUSE_STEP_MS = 100;
// Both the limit for a refusal counted as immediate and the wait before the single retry.
constexpr int PEER_RESTART_MS = 300;
// Answer body for every refused request; only a saved answer to a duplicate replaces it.
const char REFUSED_BODY[] = "{\"ok\":false}";

bool ValidIdentifier(const std::string &AValue)
{
    return LanSyncValidIdentifier(AValue, 6, 200);
}

// Only called for envelopes that were not accepted; the default branch covers lsorAccepted and any
// value not listed.
const char *OpenResultText(TLanSyncOpenResult AResult)
{
    switch (AResult) {
    case lsorMalformed:
        return "malformed";
    case lsorWrongPeer:
        return "meant for another till";
    case lsorUnknownKey:
        return "sealed with a key this till does not hold";
    case lsorAuthenticationFailed:
        return "not authentic";
    case lsorExpiredKey:
        return "sealed with an expired key";
    default:
        return "accepted";
    }
}

// Who sent a refused request, as far as its envelope can be read.
std::string SenderText(const TLanSyncEnvelope &AEnvelope)
{
    // Cleaning cuts the id to 80 bytes with CR and LF as blanks, so a warning stays one line; an
    // unreadable envelope gives "an unknown till".
    const std::string Device = CleanPeerText(AEnvelope.SenderDeviceId, 80);
    return Device.empty() ? std::string("an unknown till") : "device " + Device;
}

} // namespace

std::shared_ptr<TLanAttendanceRuntime>
TLanAttendanceRuntime::Create(TLanSyncStore *AStore, const TLanSyncNodeIdentity &AIdentity,
                              const TLanSyncKeyRing &AKeyRing, TLanSyncWarnings &AWarnings,
                              const std::string &APreviousBootNonce)
{
    // Checked before construction so no runtime exists without a store.
    if (!AStore)
        throw EPosError("A LAN attendance store is required.");
    // The constructor is private so every runtime is owned by a shared_ptr, which shared_from_this
    // in StartServer needs.
    std::shared_ptr<TLanAttendanceRuntime> Runtime(
        new TLanAttendanceRuntime(AStore, AIdentity, AKeyRing, AWarnings));
    // The heads returned seed FPreviousHeads, so a request the previous run had already seen
    // cannot be answered 503 again.
    Runtime->FPreviousHeads = AStore->ForgetReplayRecords();
    // An equal nonce means there is no replaced run; leaving FPreviousBootNonce empty makes
    // ForThePreviousRun always false.
    if (APreviousBootNonce != AIdentity.BootNonce)
        Runtime->FPreviousBootNonce = APreviousBootNonce;
    return Runtime;
}

TLanAttendanceRuntime::TLanAttendanceRuntime(TLanSyncStore *AStore,
                                             const TLanSyncNodeIdentity &AIdentity,
                                             const TLanSyncKeyRing &AKeyRing,
                                             TLanSyncWarnings &AWarnings)
    : FStore(AStore), FIdentity(AIdentity), FKeyRing(AKeyRing), FWarnings(AWarnings)
{
}

TLanAttendanceRuntime::~TLanAttendanceRuntime()
{
    StopServer();
    LanSyncWipeKeyRing(FKeyRing);
}

bool TLanAttendanceRuntime::StartServer(int32_t APort)
{
    // A second start replaces the earlier server instead of running two.
    StopServer();
    auto Server = std::make_unique<TLanSyncHttpServer>(shared_from_this(), APort);
    Server->Start();
    // On failure the server is freed before the warning and FServer stays empty, so BoundPort
    // reports 0.
    if (!Server->WaitUntilReady(LAN_SERVER_READY_MS)) {
        const std::string Error = Server->StartError();
        Server.reset();
        FWarnings.Write("the exchange server is not listening on port " + std::to_string(APort) +
                        (Error.empty() ? std::string(".") : ": " + Error));
        return false;
    }
    // Installed only once listening, so BoundPort never reports a server that failed to start.
    std::lock_guard<std::mutex> Guard(FServerLock);
    FServer = std::move(Server);
    return true;
}

void TLanAttendanceRuntime::StopServer()
{
    std::unique_ptr<TLanSyncHttpServer> Server;
    {
        std::lock_guard<std::mutex> Guard(FServerLock);
        // Taking the pointer out under the lock leaves FServer empty for BoundPort and any later
        // StopServer.
        Server = std::move(FServer);
    }
    // Freed outside the lock: the server drops its hold on this runtime as it goes.
    Server.reset();
}

int32_t TLanAttendanceRuntime::BoundPort() const
{
    std::lock_guard<std::mutex> Guard(FServerLock);
    return FServer ? FServer->BoundPort() : 0;
}

// The payload is decoded only to check it against this till's group number and then discarded; the
// cheaper text comparisons run first.
bool TLanAttendanceRuntime::ValidPeerEvent(const TLanSyncEvent &AEvent,
                                           const std::string &ADeviceId,
                                           const std::string &AGeneration) const
{
    TAttendanceEventPayload Payload;
    return SameTextIgnoringCase(AEvent.OriginDeviceId, ADeviceId) &&
           SameTextIgnoringCase(AEvent.EventGeneration, AGeneration) &&
           Lan::DecodeAttendancePayload(AEvent, FIdentity.TillGroupNumber, Payload);
}

bool TLanAttendanceRuntime::HandleLanSyncExchange(const std::string &ARequestBody,
                                                  int32_t &AStatusCode, std::string &AResponseBody)
{
    // Defaults for every path that returns without setting them, such as an invalid request or
    // event.
    AStatusCode = 422;
    AResponseBody = REFUSED_BODY;
    TLanSyncEnvelope Envelope;
    std::string Plaintext;
    std::string Error;
    const TLanSyncOpenResult Opened =
        LanSyncOpenEnvelope(ARequestBody, LAN_SYNC_METHOD_REQUEST, FIdentity, FKeyRing,
                            LanSyncUnixMsNow(FStore->Clock()), Envelope, Plaintext, Error);
    // A wrong-peer envelope may address the run this one replaced; if it is authentic and new, 503
    // without a warning tells the peer to come again once it hears the new beacon.
    if (Opened == lsorWrongPeer && ForThePreviousRun(ARequestBody, Envelope)) {
        AStatusCode = 503;
        LanSyncWipe(Plaintext);
        return true;
    }
    if (Opened != lsorAccepted) {
        // Malformed gives 400; wrong peer, unknown key, failed authentication and expired key all
        // give 401.
        AStatusCode = Opened == lsorMalformed ? 400 : 401;
        FWarnings.Write("refused an exchange request (status " + std::to_string(AStatusCode) +
                        ") from " + SenderText(Envelope) + ": envelope " + OpenResultText(Opened) +
                        ".");
        LanSyncWipe(Plaintext);
        return true;
    }
    TLanSyncExchangeRequest Request;
    const bool Parsed = LanSyncParseExchangeRequestJson(Plaintext, Request, Error);
    // The plaintext is wiped right after parsing, whether or not parsing succeeded.
    LanSyncWipe(Plaintext);
    if (!Parsed) {
        FWarnings.Write("refused an exchange request (status 422) from " + SenderText(Envelope) +
                        ": the request is invalid.");
        return true;
    }
    // Every event is checked before any is stored, so one invalid event refuses the whole request
    // and nothing is stored.
    for (const TLanSyncEvent &Event : Request.Events)
        if (!ValidPeerEvent(Event, Envelope.SenderDeviceId, Envelope.SenderEventGeneration)) {
            FWarnings.Write("refused an exchange request (status 422) from " +
                            SenderText(Envelope) + ": it carries an invalid event.");
            return true;
        }
    int32_t CachedStatus = 0;
    std::string CachedBody;
    // Keyed by sender instance, boot nonce and request sequence: a new request goes on, a
    // duplicate whose answer was saved gets that same status and body again, and any other result
    // is 409.
    switch (FStore->BeginReplayRequest(Envelope.SenderInstanceId, Envelope.SenderBootNonce,
                                       Envelope.RequestSequence, ARequestBody, CachedStatus,
                                       CachedBody)) {
    case lsrrNew:
        break;
    case lsrrDuplicateReady:
        AStatusCode = CachedStatus;
        AResponseBody = CachedBody;
        return true;
    default:
        AStatusCode = 409;
        FWarnings.Write("refused an exchange request (status 409) from " + SenderText(Envelope) +
                        ": a replayed or conflicting request.");
        return true;
    }
    // An exception becomes 422 with the refused body, and that answer is still saved below, so a
    // repeat of the request gets 422 as well.
    try {
        AnswerRegistered(Envelope, Request, AStatusCode, AResponseBody);
    } catch (...) {
        AStatusCode = 422;
        AResponseBody = REFUSED_BODY;
        FWarnings.Write("an exchange request from " + SenderText(Envelope) +
                        " failed: " + CurrentExceptionText());
    }
    try {
        FStore->SaveReplayResponse(Envelope.SenderInstanceId, Envelope.SenderBootNonce,
                                   Envelope.RequestSequence, AStatusCode, AResponseBody);
    } catch (...) {
        // The answer still goes out; a repeat is then refused as pending, never replayed wrong.
    }
    return true;
}

bool TLanAttendanceRuntime::ForThePreviousRun(const std::string &ARequestBody,
                                              const TLanSyncEnvelope &AEnvelope)
{
    // Without a previous nonce, or when the envelope names another receiver nonce, the request
    // gets the ordinary 401 path.
    if (FPreviousBootNonce.empty() || AEnvelope.ReceiverBootNonce != FPreviousBootNonce)
        return false;
    // Reopens the body as the previous run would have, same identity with the old boot nonce, so
    // only an envelope authentic for that run passes.
    TLanSyncNodeIdentity Previous = FIdentity;
    Previous.BootNonce = FPreviousBootNonce;
    TLanSyncEnvelope Envelope;
    std::string Plaintext;
    std::string Error;
    const bool Authentic = LanSyncOpenEnvelope(ARequestBody, LAN_SYNC_METHOD_REQUEST, Previous,
                                               FKeyRing, LanSyncUnixMsNow(FStore->Clock()),
                                               Envelope, Plaintext, Error) == lsorAccepted;
    LanSyncWipe(Plaintext);
    if (!Authentic)
        return false;
    // A request the previous run had already seen, or one heard here before, is a replay.
    std::lock_guard<std::mutex> Guard(FPreviousLock);
    // An unseen sender run starts at head 0. Example: with head 7, sequence 7 is refused and 8
    // passes, setting the head to 8, so that request gets a 503 only once.
    int64_t &Head = FPreviousHeads[{Envelope.SenderInstanceId, Envelope.SenderBootNonce}];
    if (Envelope.RequestSequence <= Head)
        return false;
    Head = Envelope.RequestSequence;
    return true;
}

void TLanAttendanceRuntime::AnswerRegistered(const TLanSyncEnvelope &AEnvelope,
                                             const TLanSyncExchangeRequest &ARequest,
                                             int32_t &AStatusCode, std::string &AResponseBody)
{
    // The sender's received count is passed through each stored event and sent back as the
    // acknowledgement.
    int64_t Received =
        FStore->ReceivedThrough(AEnvelope.SenderDeviceId, AEnvelope.SenderEventGeneration);
    for (const TLanSyncEvent &Event : ARequest.Events)
        if (FStore->StoreRemoteEvent(Event, Received) == lsserConflict) {
            AStatusCode = 409;
            FWarnings.Write("refused an exchange request (status 409) from " +
                            SenderText(AEnvelope) + ": an event conflicts with a stored one.");
            return;
        }
    // The peer's cursor counts only for this till's current generation. Example: a request after
    // an older generation at sequence 40 gives ContinueAfter 0, so the current generation is sent
    // from its start.
    const int64_t ContinueAfter = ARequest.AfterEventGeneration == FIdentity.EventGeneration
                                      ? ARequest.AfterEventSequence
                                      : 0;
    bool HasMore = false;
    TLanSyncExchangeResponse Response;
    Response.Events = FStore->LoadLocalEventsAfter(FIdentity.DeviceId, FIdentity.EventGeneration,
                                                   ContinueAfter, ARequest.Limit, HasMore);
    Response.Ok = true;
    Response.AckEventGeneration = AEnvelope.SenderEventGeneration;
    Response.AckThroughEventSequence = Received;
    Response.CursorEventGeneration = FIdentity.EventGeneration;
    // With no events sent the cursor stays at ContinueAfter, so the peer's cursor never moves
    // back.
    Response.CursorThroughEventSequence =
        Response.Events.empty() ? ContinueAfter : Response.Events.back().EventSequence;
    Response.CursorHasMore = HasMore;
    Response.ServerTime = Lan::UtcNowText(FStore->Clock());

    TLanSyncKey Key;
    bool Expired = false;
    // If the request's key has become unusable since opening, the answer stays 422 with the
    // refused body.
    if (!LanSyncFindKey(FKeyRing, AEnvelope.KeyId, LanSyncUnixMsNow(FStore->Clock()), Key,
                        Expired)) {
        FWarnings.Write("could not answer " + SenderText(AEnvelope) +
                        ": the request's key is no longer usable.");
        return;
    }
    // The answer is sealed to exactly the sender's run and carries the request's sequence, both of
    // which the calling side checks.
    TLanSyncNodeIdentity Receiver;
    Receiver.SiteId = AEnvelope.SiteId;
    Receiver.TillGroupNumber = AEnvelope.TillGroupNumber;
    Receiver.DeviceId = AEnvelope.SenderDeviceId;
    Receiver.InstanceId = AEnvelope.SenderInstanceId;
    Receiver.BootNonce = AEnvelope.SenderBootNonce;
    Receiver.EventGeneration = AEnvelope.SenderEventGeneration;
    std::string Sealed;
    std::string Error;
    const bool Done =
        LanSyncSealEnvelope(LanSyncBuildExchangeResponseJson(Response), LAN_SYNC_METHOD_RESPONSE,
                            FIdentity, Receiver, AEnvelope.RequestSequence, Key, Sealed, Error);
    // The key bytes are cleared whether sealing succeeded or not.
    Key.KeyBytes.Clear();
    // A failed seal leaves the 422 default and writes no warning.
    if (!Done)
        return;
    AStatusCode = 200;
    AResponseBody = Sealed;
}

bool TLanAttendanceRuntime::ExchangeWithPeer(const TLanPeerPresence &APeer)
{
    const std::string Address = TrimText(APeer.Address);
    // Skipped without a warning: peers not sync capable, without an address or a port of at least
    // 1, of another site, or this till itself.
    if (!APeer.SyncCapable || Address.empty() || APeer.SyncPort < 1 ||
        !SameTextIgnoringCase(APeer.SyncSiteId, FIdentity.SiteId) ||
        SameTextIgnoringCase(APeer.DeviceId, FIdentity.DeviceId))
        return false;
    TLanSyncNodeIdentity Remote;
    Remote.SiteId = APeer.SyncSiteId;
    // The group number is this till's own, not one read from the beacon.
    Remote.TillGroupNumber = FIdentity.TillGroupNumber;
    Remote.DeviceId = APeer.DeviceId;
    Remote.InstanceId = APeer.SyncInstanceId;
    Remote.BootNonce = APeer.SyncBootNonce;
    Remote.EventGeneration = APeer.SyncEventGeneration;
    if (!ValidIdentifier(Remote.DeviceId) || !ValidIdentifier(Remote.InstanceId) ||
        !ValidIdentifier(Remote.BootNonce) || !ValidIdentifier(Remote.EventGeneration))
        return false;
    TLanSyncKey Key;
    bool Expired = false;
    if (!LanSyncFindKey(FKeyRing, APeer.SyncKeyId, LanSyncUnixMsNow(FStore->Clock()), Key, Expired))
        return false;
    // Clears the key bytes on every return from here on, exceptions included.
    struct TKeyWipe {
        TLanSyncKey &Key;
        ~TKeyWipe() { Key.KeyBytes.Clear(); }
    } Wipe{Key};

    TLanSyncExchangeRequest Request;
    Request.AfterEventGeneration = Remote.EventGeneration;
    // Asks for the peer's events after those already received from its current generation.
    Request.AfterEventSequence = FStore->ReceivedThrough(Remote.DeviceId, Remote.EventGeneration);
    std::string CursorGeneration;
    int64_t CursorThrough = 0;
    // With no stored cursor, or one for an older generation of this till, own events are sent
    // again from sequence 0.
    if (!FStore->LoadPeerCursor(Remote.DeviceId, CursorGeneration, CursorThrough) ||
        CursorGeneration != FIdentity.EventGeneration)
        CursorThrough = 0;
    bool HasMore = false;
    Request.Events = FStore->LoadLocalEventsAfter(FIdentity.DeviceId, FIdentity.EventGeneration,
                                                  CursorThrough, EXCHANGE_LIMIT, HasMore);
    Request.Limit = EXCHANGE_LIMIT;
    // Drawn per remote device, remote boot nonce and own boot nonce; the answering side's replay
    // check refuses any sequence it has already registered.
    const int64_t Sequence =
        FStore->NextRequestSequence(Remote.DeviceId, Remote.BootNonce, FIdentity.BootNonce);
    std::string Sealed;
    std::string Error;
    if (!LanSyncSealEnvelope(LanSyncBuildExchangeRequestJson(Request), LAN_SYNC_METHOD_REQUEST,
                             FIdentity, Remote, Sequence, Key, Sealed, Error))
        return false;

    int32_t Status = 0;
    std::string Answer;
    const auto Began = std::chrono::steady_clock::now();
    bool Posted = LanSyncHttpPost(Address, APeer.SyncPort, Sealed, Status, Answer, Error);
    // Retries once only when the peer was unreachable within 300 ms. Example: refused after 20 ms,
    // sleep 300 ms and post again; refused after 500 ms, warn at once.
    if (!Posted && Error == LAN_PEER_UNREACHABLE &&
        std::chrono::steady_clock::now() - Began < std::chrono::milliseconds(PEER_RESTART_MS)) {
        // Refused at once, nothing sent: the peer may be between two runs of its exchange (new
        // keys restart it), which takes a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(PEER_RESTART_MS));
        Posted = LanSyncHttpPost(Address, APeer.SyncPort, Sealed, Status, Answer, Error);
    }
    if (!Posted) {
        FWarnings.Write("could not exchange with " + Address + ": " + Error);
        return false;
    }
    // 503: the peer restarted its exchange and waits to be addressed anew, as its next beacon
    // says.
    if (Status == 503)
        return false;
    // Every status other than 200 and 503 is warned about.
    if (Status != 200) {
        FWarnings.Write("the till at " + Address + " refused an exchange with status " +
                        std::to_string(Status) + ".");
        return false;
    }
    TLanSyncEnvelope Envelope;
    std::string Plaintext;
    // Opened with this till's own identity, so the answer must be addressed to this run.
    const TLanSyncOpenResult Opened =
        LanSyncOpenEnvelope(Answer, LAN_SYNC_METHOD_RESPONSE, FIdentity, FKeyRing,
                            LanSyncUnixMsNow(FStore->Clock()), Envelope, Plaintext, Error);
    if (Opened != lsorAccepted) {
        FWarnings.Write("refused the answer of the till at " + Address + ": envelope " +
                        OpenResultText(Opened) + ".");
        return false;
    }
    TLanSyncExchangeResponse Response;
    // The answer must come from the very run the request was sealed to, under the same key and
    // with the same sequence; otherwise it is not parsed.
    const bool SameSender =
        SameTextIgnoringCase(Envelope.SenderDeviceId, Remote.DeviceId) &&
        SameTextIgnoringCase(Envelope.SenderInstanceId, Remote.InstanceId) &&
        SameTextIgnoringCase(Envelope.SenderBootNonce, Remote.BootNonce) &&
        SameTextIgnoringCase(Envelope.SenderEventGeneration, Remote.EventGeneration) &&
        SameTextIgnoringCase(Envelope.KeyId, Key.KeyId) && Envelope.RequestSequence == Sequence;
    const bool Parsed = SameSender && LanSyncParseExchangeResponseJson(Plaintext, Response, Error);
    LanSyncWipe(Plaintext);
    // The peer may acknowledge only this till's current generation and no more than its latest
    // local event, and its cursor must be for the generation that was asked about.
    if (!Parsed || Response.AckEventGeneration != FIdentity.EventGeneration ||
        Response.AckThroughEventSequence >
            FStore->LatestLocalEventSequence(FIdentity.DeviceId, FIdentity.EventGeneration) ||
        Response.CursorEventGeneration != Remote.EventGeneration) {
        FWarnings.Write("refused the answer of the till at " + Address +
                        ": it does not match the request.");
        return false;
    }
    // Unlike the answering side this starts at 0, and its value is not used after the loop.
    int64_t Received = 0;
    // On a refused event the cursor is not saved, so the same own events are offered again on the
    // next sweep.
    for (const TLanSyncEvent &Event : Response.Events)
        if (!ValidPeerEvent(Event, Remote.DeviceId, Remote.EventGeneration) ||
            FStore->StoreRemoteEvent(Event, Received) == lsserConflict) {
            FWarnings.Write("refused an event from the till at " + Address + ".");
            return false;
        }
    // The cursor moves only as far as the peer acknowledged, never to the last event sent.
    FStore->SavePeerCursor(Remote.DeviceId, FIdentity.EventGeneration,
                           Response.AckThroughEventSequence);
    return true;
}

TLanAttendanceExchangeThread::TLanAttendanceExchangeThread(
    std::shared_ptr<ILanAttendanceRuntime> ARuntime, TPeerSource APeers)
    : FRuntime(std::move(ARuntime)), FPeers(std::move(APeers))
{
}

// The runtime is released only after the thread has joined, so Execute never uses a released
// runtime.
TLanAttendanceExchangeThread::~TLanAttendanceExchangeThread()
{
    Terminate();
    WaitFor();
    FRuntime.reset();
}

void TLanAttendanceExchangeThread::Start()
{
    // A thread that is already running is not started twice.
    if (!FThread.joinable())
        FThread = std::thread(&TLanAttendanceExchangeThread::Execute, this);
}

void TLanAttendanceExchangeThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TLanAttendanceExchangeThread::Execute()
{
    while (!FTerminated.load()) {
        TLanPeerPresenceArray Peers;
        try {
            // A failing peer source gives an empty sweep, which still pauses before the next one.
            Peers = FPeers();
        } catch (...) {
            Peers.clear();
        }
        for (const TLanPeerPresence &Peer : Peers) {
            // Checked between peers; an exchange already running is finished first.
            if (FTerminated.load())
                break;
            try {
                FRuntime->ExchangeWithPeer(Peer);
            } catch (...) {
                // The next sweep tries again.
            }
        }
        // With the 2000 ms interval this is at most 20 sleeps of 100 ms, ending early once
        // terminated.
        for (int64_t Waited = 0; Waited < LAN_EXCHANGE_INTERVAL_MS && !FTerminated.load();
             Waited += PAUSE_STEP_MS)
            std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_STEP_MS));
    }
}
