// Two exchange runtimes in one process, each with its own store file and a server on a free
// loopback port: the exchange both ways, the peers it skips, and the answering side's
// statuses for every refused request.
#include "core/uLanStoreTestSupport.h"
#include "core/uLanSyncTestSupport.h"
#include "uLanAttendanceRuntime.h"
#include "uLanSyncWarning.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int32_t RUNTIME_GROUP = 3;

// LanTestTill's identity with the group set to 3, matching the group in every payload.
TLanSyncNodeIdentity Till(char ALetter)
{
    TLanSyncNodeIdentity Identity = LanTestTill(ALetter);
    Identity.TillGroupNumber = RUNTIME_GROUP;
    return Identity;
}

// One CURRENT key that both sides share, so each side can open the other's envelopes.
TLanSyncKeyRing Ring()
{
    return {LanTestKey()};
}

// Worked example: shift 1 gives "shift-100000000001", the same entity id that Append and EventOf
// use for that number.
std::string Payload(int AShift, const std::string &AName = "Anna")
{
    return ShiftPayload("shift-" + std::to_string(100000000000 + AShift), AName);
}

class TLanRuntimeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each side gets its own store file, a.db or b.db, and a server on port 0, so the system
        // picks a free port.
        for (char Letter : {'a', 'b'}) {
            Side(Letter).Store = std::make_unique<TLanSyncStore>(FDir.Path() + Letter + ".db");
            Side(Letter).Runtime = TLanAttendanceRuntime::Create(
                Side(Letter).Store.get(), Till(Letter), Ring(), Side(Letter).Warnings);
            ASSERT_TRUE(Side(Letter).Runtime->StartServer(0));
        }
    }
    void TearDown() override
    {
        // Each runtime is stopped and freed before its store, because it was given a raw pointer
        // to that store.
        for (char Letter : {'a', 'b'}) {
            Side(Letter).Runtime->StopServer();
            Side(Letter).Runtime.reset();
            Side(Letter).Store.reset();
        }
    }

    // Each till writes its own warnings, so one side's refusals never hide the other's.
    struct TSide {
        TLanSyncWarnings Warnings;
        std::unique_ptr<TLanSyncStore> Store;
        std::shared_ptr<TLanAttendanceRuntime> Runtime;
    };
    // Any letter other than 'a' selects B.
    TSide &Side(char ALetter) { return ALetter == 'a' ? FA : FB; }

    // How ALetter's till appears in the other's peer table.
    TLanPeerPresence PeerRecord(char ALetter)
    {
        const TLanSyncNodeIdentity Identity = Till(ALetter);
        TLanPeerPresence Peer;
        Peer.DeviceId = Identity.DeviceId;
        Peer.Address = "127.0.0.1";
        Peer.SyncCapable = true;
        Peer.SyncSiteId = Identity.SiteId;
        // The port the server actually bound, since it was started on port 0.
        Peer.SyncPort = Side(ALetter).Runtime->BoundPort();
        Peer.SyncKeyId = "key-2024-a";
        Peer.SyncInstanceId = Identity.InstanceId;
        Peer.SyncBootNonce = Identity.BootNonce;
        Peer.SyncEventGeneration = Identity.EventGeneration;
        return Peer;
    }
    void Append(char ALetter, int AShift)
    {
        const TLanSyncNodeIdentity Identity = Till(ALetter);
        // Uses the till's own device and generation, so these are local events that the other side
        // can fetch.
        Side(ALetter).Store->AppendLocalEvent(Identity.DeviceId, Identity.EventGeneration,
                                              "ATTENDANCE_SHIFT_UPSERT",
                                              "shift-" + std::to_string(100000000000 + AShift),
                                              "2024-05-01T09:30:00Z", Payload(AShift));
    }
    // Counts the events waiting to be applied, up to 1000.
    size_t Pending(char ALetter) { return Side(ALetter).Store->LoadPendingApply(1000).size(); }
    // A request from A to B as A's runtime would seal it.
    std::string SealedRequest(const TLanSyncExchangeRequest &ARequest, int64_t ASequence,
                              const TLanSyncNodeIdentity &ASender = Till('a'),
                              const TLanSyncNodeIdentity &AReceiver = Till('b'),
                              const TLanSyncKey &AKey = LanTestKey())
    {
        std::string Json;
        std::string Error;
        // The caller picks the sequence, so tests can repeat it, reuse it or go back on it to
        // provoke the replay checks.
        EXPECT_TRUE(LanSyncSealEnvelope(LanSyncBuildExchangeRequestJson(ARequest), "POST", ASender,
                                        AReceiver, ASequence, AKey, Json, Error))
            << Error;
        return Json;
    }
    TLanSyncExchangeRequest Request(std::vector<TLanSyncEvent> AEvents = {})
    {
        TLanSyncExchangeRequest Result;
        // Asks for B's events after B's current generation. One test changes this to get the
        // from-the-start case.
        Result.AfterEventGeneration = Till('b').EventGeneration;
        Result.Events = std::move(AEvents);
        Result.Limit = 100;
        return Result;
    }
    TLanSyncEvent EventOf(char ALetter, int64_t ASequence, int AShift)
    {
        const TLanSyncNodeIdentity Identity = Till(ALetter);
        TLanSyncEvent Event =
            RemoteEvent(Identity.DeviceId, Identity.EventGeneration, ASequence, Payload(AShift));
        Event.EntityId = "shift-" + std::to_string(100000000000 + AShift);
        return Event;
    }
    int32_t Answer(const std::string &ABody, std::string *AResponse = nullptr)
    {
        int32_t Status = 0;
        std::string Response;
        // The handler returns true even for refused requests; a refusal shows only in Status.
        EXPECT_TRUE(FB.Runtime->HandleLanSyncExchange(ABody, Status, Response));
        if (AResponse)
            *AResponse = Response;
        return Status;
    }
    // A's events B holds from the given sequence on.
    std::vector<std::string> StoredAtB()
    {
        // Lists only events of A's stream, so B's own events never appear here.
        return FileRows(FDir.Path() + "b.db",
                        "SELECT event_seq FROM lan_events WHERE origin_device_id='till-a-0001' "
                        "ORDER BY event_seq;");
    }

    TTempDir FDir;
    TConfigFolder FConfig;
    TSide FA;
    TSide FB;
};

TEST_F(TLanRuntimeTest, ExchangeCopiesEventsBothWaysAndMovesTheCursors)
{
    for (int Shift = 1; Shift <= 3; ++Shift)
        Append('a', Shift);
    Append('b', 10);
    // A sends its three events and gets B's one back in the same exchange.
    ASSERT_TRUE(FA.Runtime->ExchangeWithPeer(PeerRecord('b')));
    EXPECT_EQ(Pending('b'), 3u);
    EXPECT_EQ(Pending('a'), 1u);
    // B now records A's stream as received through 3, and A keeps a cursor for B at sequence 3.
    EXPECT_EQ(FB.Store->ReceivedThrough("till-a-0001", "gen-a-0001"), 3);
    std::string Generation;
    int64_t Through = 0;
    ASSERT_TRUE(FA.Store->LoadPeerCursor("till-b-0001", Generation, Through));
    EXPECT_EQ(Generation, "gen-a-0001");
    EXPECT_EQ(Through, 3);

    // The other way round, and again: nothing new, nothing twice.
    Append('b', 11);
    // B then pushes its second event to A. A's repeat exchange finds nothing new, so B stays at 3
    // pending and A reaches 2.
    ASSERT_TRUE(FB.Runtime->ExchangeWithPeer(PeerRecord('a')));
    ASSERT_TRUE(FA.Runtime->ExchangeWithPeer(PeerRecord('b')));
    EXPECT_EQ(Pending('b'), 3u);
    EXPECT_EQ(Pending('a'), 2u);
}

TEST_F(TLanRuntimeTest, PeersThatDoNotQualifyAreSkippedWithoutAConnection)
{
    Append('a', 1);
    TStandardErrorCapture Errors;
    using TChange = std::function<void(TLanPeerPresence &)>;
    // Each case changes one field of a valid peer record. The own-device case differs from A's id
    // only in letter case and is still skipped.
    const std::vector<std::pair<const char *, TChange>> Cases = {
        {"unknown key", [](auto &P) { P.SyncKeyId = "key-2099-x"; }},
        {"own device", [](auto &P) { P.DeviceId = "TILL-A-0001"; }},
        {"not sync-capable", [](auto &P) { P.SyncCapable = false; }},
        {"other site", [](auto &P) { P.SyncSiteId = "site-0002"; }},
        {"no address", [](auto &P) { P.Address = "  "; }},
        {"short boot nonce", [](auto &P) { P.SyncBootNonce = "boot"; }},
    };
    for (const auto &[Name, Change] : Cases) {
        TLanPeerPresence Peer = PeerRecord('b');
        Change(Peer);
        EXPECT_FALSE(FA.Runtime->ExchangeWithPeer(Peer)) << Name;
    }
    // Skipped peers reach no server and write nothing to standard error.
    EXPECT_EQ(Pending('b'), 0u);
    EXPECT_EQ(Errors.Text(), "");
}

TEST_F(TLanRuntimeTest, RequestFromAnOlderGenerationGetsEventsFromTheStart)
{
    Append('b', 10);
    Append('b', 11);
    TLanSyncExchangeRequest Older = Request();
    // The generation differs from B's, so sequence 2 is not used as a resume point, and B sends
    // both of its events from sequence 1.
    Older.AfterEventGeneration = "gen-b-0000";
    Older.AfterEventSequence = 2;
    std::string Sealed;
    ASSERT_EQ(Answer(SealedRequest(Older, 1), &Sealed), 200);
    TLanSyncEnvelope Envelope;
    std::string Plain;
    std::string Error;
    TLanSyncNodeIdentity A = Till('a');
    TLanSyncKeyRing KeyRing = Ring();
    // The answer is sealed for A, so it opens with A's identity, the shared key and the RESPONSE
    // direction.
    ASSERT_EQ(LanSyncOpenEnvelope(Sealed, "RESPONSE", A, KeyRing, LanSyncUnixMsNow(SystemClock()),
                                  Envelope, Plain, Error),
              lsorAccepted);
    TLanSyncExchangeResponse Response;
    ASSERT_TRUE(LanSyncParseExchangeResponseJson(Plain, Response, Error));
    ASSERT_EQ(Response.Events.size(), 2u);
    EXPECT_EQ(Response.Events[0].EventSequence, 1);
    EXPECT_EQ(Response.CursorThroughEventSequence, 2);
}

TEST_F(TLanRuntimeTest, RepeatedRequestGetsTheRecordedAnswerByteForByte)
{
    Append('b', 10);
    const std::string Body = SealedRequest(Request({EventOf('a', 1, 1)}), 1);
    std::string First;
    std::string Second;
    ASSERT_EQ(Answer(Body, &First), 200);
    // A new event at B would change a fresh reply, so an identical second reply shows that the
    // recorded one was sent again.
    Append('b', 11);
    ASSERT_EQ(Answer(Body, &Second), 200);
    EXPECT_EQ(First, Second);
    // A's event was stored only once.
    EXPECT_EQ(StoredAtB(), std::vector<std::string>{"1"});
}

TEST_F(TLanRuntimeTest, AnswerStatuses)
{
    TLanSyncNodeIdentity OtherReceiver = Till('b');
    OtherReceiver.BootNonce = "boot-b-0002";
    TLanSyncEvent ThirdTill = EventOf('c', 1, 1);
    TLanSyncKey Unknown = LanTestKey("key-2099-x");
    std::string Tampered = SealedRequest(Request(), 3);
    // The field name with its quotes and colon is 21 characters, so +30 is the tenth character of
    // the ciphertext. Switching it between A and B keeps the base64 valid but breaks the seal.
    char &Letter = Tampered[Tampered.find("\"ciphertext_base64\":\"") + 30];
    Letter = Letter == 'A' ? 'B' : 'A';
    std::string OtherGroup = ShiftPayload("shift-100000000009");
    // "\"till_group_number\":3" is 21 characters and is replaced whole by the same field with
    // group 4.
    OtherGroup.replace(OtherGroup.find("\"till_group_number\":3"), 21, "\"till_group_number\":4");

    struct TCase {
        const char *Name;
        std::string Body;
        int32_t Status;
    };
    // The cases run in order and share B's state. "good" is accepted at sequence 6, so reusing 6
    // with another body, going back to 5, or sending a differing event 1 at 7 all get 409.
    const std::vector<TCase> Cases = {
        {"not an envelope", "{}", 400},
        {"not JSON", "garbage", 400},
        {"for another run of B", SealedRequest(Request(), 1, Till('a'), OtherReceiver), 401},
        {"unknown key", SealedRequest(Request(), 2, Till('a'), Till('b'), Unknown), 401},
        {"tampered", Tampered, 401},
        {"event of a third till", SealedRequest(Request({ThirdTill}), 4), 422},
        {"event of another group",
         SealedRequest(Request({RemoteEvent("till-a-0001", "gen-a-0001", 1, OtherGroup)}), 5), 422},
        {"good", SealedRequest(Request({EventOf('a', 1, 1)}), 6), 200},
        {"same sequence, other body", SealedRequest(Request({EventOf('a', 2, 2)}), 6), 409},
        {"older sequence", SealedRequest(Request(), 5), 409},
        {"conflicting event", SealedRequest(Request({EventOf('a', 1, 7)}), 7), 409},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(Answer(Case.Body), Case.Status) << Case.Name;
    // Only the "good" event reached B's store.
    EXPECT_EQ(StoredAtB(), std::vector<std::string>{"1"});
}

TEST_F(TLanRuntimeTest, ExpiredKeyIsRefusedAndLogged)
{
    // The previous key expires 1 ms after the epoch, so any current time is past it.
    TLanSyncKeyRing Expiring = {LanTestKey("key-2024-b"),
                                LanTestKey("key-2023-z", lskrPrevious, 1)};
    // A second runtime on B's store and warnings, but with the expiring ring, answers directly
    // without a server.
    auto Runtime = TLanAttendanceRuntime::Create(FB.Store.get(), Till('b'), Expiring, FB.Warnings);
    TStandardErrorCapture Errors;
    int32_t Status = 0;
    std::string Response;
    Runtime->HandleLanSyncExchange(
        SealedRequest(Request(), 1, Till('a'), Till('b'), LanTestKey("key-2023-z", lskrPrevious)),
        Status, Response);
    EXPECT_EQ(Status, 401);
    EXPECT_NE(Errors.Text().find("status 401) from device till-a-0001: envelope sealed with an "
                                 "expired key."),
              std::string::npos)
        << Errors.Text();
    EXPECT_EQ(Errors.Text().find("AAEC"), std::string::npos);
}

TEST_F(TLanRuntimeTest, AnswerAcknowledgingMoreThanWasSentIsRejected)
{
    // B claims A's events that A never wrote.
    for (int64_t Sequence = 1; Sequence <= 3; ++Sequence) {
        int64_t Through = 0;
        // B gets A's events 1 to 3 directly, so its answer acknowledges more of A's stream than A
        // has written.
        FB.Store->StoreRemoteEvent(EventOf('a', Sequence, static_cast<int>(Sequence)), Through);
    }
    // A rejects the answer and saves no cursor for B.
    EXPECT_FALSE(FA.Runtime->ExchangeWithPeer(PeerRecord('b')));
    std::string Generation;
    int64_t Through = 0;
    EXPECT_FALSE(FA.Store->LoadPeerCursor("till-b-0001", Generation, Through));
}

TEST_F(TLanRuntimeTest, AfterARestartThePeersFirstRequestIsAccepted)
{
    Append('a', 1);
    ASSERT_TRUE(FA.Runtime->ExchangeWithPeer(PeerRecord('b')));
    // B's workers restart: the same store, a new boot nonce; A learns it from B's beacon.
    FB.Runtime->StopServer();
    // The restarted B keeps its store, so sequence 1 stays recorded and only 2 is new.
    TLanSyncNodeIdentity Restarted = Till('b');
    Restarted.BootNonce = "boot-b-0002";
    FB.Runtime = TLanAttendanceRuntime::Create(FB.Store.get(), Restarted, Ring(), FB.Warnings);
    ASSERT_TRUE(FB.Runtime->StartServer(0));
    Append('a', 2);
    TLanPeerPresence Peer = PeerRecord('b');
    Peer.SyncBootNonce = "boot-b-0002";
    EXPECT_TRUE(FA.Runtime->ExchangeWithPeer(Peer));
    EXPECT_EQ(StoredAtB(), (std::vector<std::string>{"1", "2"}));
}

// New keys restart B's workers; A has not yet heard B's next beacon and still addresses B's
// previous run. A is told to come again, and neither side warns; the exchange goes on once A
// knows the new run. What the previous run had seen, or was told to come again, is a replay:
// refused and logged as ever, as are forgeries.
TEST_F(TLanRuntimeTest, RequestsForThePeersPreviousRunAreToldToComeAgainWithoutAWarning)
{
    Append('a', 1);
    ASSERT_TRUE(FA.Runtime->ExchangeWithPeer(PeerRecord('b')));
    const TLanPeerPresence Stale = PeerRecord('b');
    FB.Runtime->StopServer();
    TLanSyncNodeIdentity Restarted = Till('b');
    Restarted.BootNonce = "boot-b-0002";
    const TLanSyncKeyRing Rotated = {LanTestKey("key-2024-b"),
                                     LanTestKey("key-2024-a", lskrPrevious)};
    // The last argument is B's previous boot nonce, which lets the new run tell requests for that
    // run apart from requests for unknown runs.
    FB.Runtime = TLanAttendanceRuntime::Create(FB.Store.get(), Restarted, Rotated, FB.Warnings,
                                               Till('b').BootNonce);
    ASSERT_TRUE(FB.Runtime->StartServer(0));
    TStandardErrorCapture Errors;
    Append('a', 2);
    TLanPeerPresence Before = Stale;
    Before.SyncPort = FB.Runtime->BoundPort();
    // A still uses B's old nonce: the request is refused, but no warning is written.
    EXPECT_FALSE(FA.Runtime->ExchangeWithPeer(Before));
    TLanPeerPresence After = Before;
    After.SyncBootNonce = "boot-b-0002";
    EXPECT_TRUE(FA.Runtime->ExchangeWithPeer(After));
    EXPECT_EQ(StoredAtB(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Errors.Text(), "");

    // A's run sent sequences 1 (seen by B's previous run) and 2 (told to come again) there.
    std::string Tampered = SealedRequest(Request(), 3);
    char &Letter = Tampered[Tampered.find("\"ciphertext_base64\":\"") + 30];
    Letter = Letter == 'A' ? 'B' : 'A';
    TLanSyncNodeIdentity OtherRun = Till('b');
    OtherRun.BootNonce = "boot-b-0009";
    const struct {
        const char *Name;
        std::string Body;
    } Refused[] = {
        {"seen by the previous run", SealedRequest(Request(), 1)},
        {"told to come again before", SealedRequest(Request(), 2)},
        {"tampered", Tampered},
        {"another run", SealedRequest(Request(), 4, Till('a'), OtherRun)},
    };
    // Each of these is refused with 401: the replays of 1 and 2, a broken seal, and a nonce that
    // belongs to neither run.
    for (const auto &Case : Refused)
        EXPECT_EQ(Answer(Case.Body), 401) << Case.Name;
    // Unlike the stale request earlier, these refusals are logged, including one for an envelope
    // meant for another till.
    EXPECT_NE(Errors.Text().find("status 401) from device till-a-0001: envelope meant for another "
                                 "till."),
              std::string::npos)
        << Errors.Text();
    // No refused request stored anything.
    EXPECT_EQ(StoredAtB(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TLanRuntimeTest, ExchangeThreadSweepsItsPeersUntilTerminated)
{
    Append('a', 1);
    // The thread asks this lambda for its peers, which here is always just B.
    TLanAttendanceExchangeThread Thread(FA.Runtime,
                                        [this] { return TLanPeerPresenceArray{PeerRecord('b')}; });
    Thread.Start();
    WaitUntil([this] { return Pending('b') != 0; }, "the event to reach the peer");
    Thread.Terminate();
    Thread.WaitFor();
    // After termination B holds exactly one event, so repeated sweeps did not store it twice.
    EXPECT_EQ(Pending('b'), 1u);
}

TEST(LanRuntime, NeedsAStore)
{
    TLanSyncWarnings Warnings;
    // Create refuses a null store by throwing EPosError.
    EXPECT_THROW(TLanAttendanceRuntime::Create(nullptr, Till('a'), Ring(), Warnings), EPosError);
}

} // namespace
