// The LAN sync store's event log, cursors, request counters, replay records and peer cursors.
#include "uLanStoreTestSupport.h"

#include "uPosError.h"

namespace {

// Origin and Generation name the remote stream that most tests write to. Shift is the event type
// they use.
const std::string Origin = "till-b-0001";
const std::string Generation = "gen-b-0001";
const std::string Shift = "ATTENDANCE_SHIFT_UPSERT";

// Only EPosError is caught. The "(nothing raised)" string is also what the bounds test expects
// from local appends that have nothing to refuse.
std::string RaisedMessage(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EPosError &AError) {
        return AError.what();
    }
    return "(nothing raised)";
}

// Each device and generation pair has its own sequence counter starting at 1.
TEST_F(TLanStoreTest, LocalEventsNumberTheirStreamFromOne)
{
    const TLanSyncEvent First =
        Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                 "2024-05-01T09:30:00Z", ShiftPayload());
    const TLanSyncEvent Second =
        Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                 "2024-05-01T17:00:00Z", ShiftPayload());
    EXPECT_EQ(First.EventSequence, 1);
    EXPECT_EQ(Second.EventSequence, 2);
    // The ID is 40 characters: "evt_" followed by 36 characters drawn only from lower-case hex
    // digits and '-'.
    ASSERT_EQ(First.EventId.size(), 40u);
    EXPECT_EQ(First.EventId.substr(0, 4), "evt_");
    EXPECT_EQ(First.EventId.find_first_not_of("abcdef0123456789-", 4), std::string::npos);
    // Another stream counts on its own.
    EXPECT_EQ(Store()
                  .AppendLocalEvent("till-a-0001", "gen-a-0002", Shift, "shift-0000000000001",
                                    "2024-05-01T09:30:00Z", ShiftPayload())
                  .EventSequence,
              1);
    // A stream that has no events reports 0 rather than raising.
    EXPECT_EQ(Store().LatestLocalEventSequence("till-a-0001", "gen-a-0001"), 2);
    EXPECT_EQ(Store().LatestLocalEventSequence("till-a-0001", "gen-a-0003"), 0);
    // A local event is stored as already APPLIED with its back-office upload pending. The
    // expression created_at_ms=applied_at_ms gives 1 because both times are set together, and the
    // stored digest is 64 characters long.
    EXPECT_EQ(Rows("SELECT event_seq,is_local,apply_state,backoffice_upload_pending,"
                   "created_at_ms=applied_at_ms,length(event_digest) FROM lan_events "
                   "WHERE event_generation='gen-a-0001' ORDER BY id;"),
              (std::vector<std::string>{"1|1|APPLIED|1|1|64", "2|1|APPLIED|1|1|64"}));
    // lan_origin_heads keeps one row per stream, holding the last sequence handed out.
    EXPECT_EQ(Rows("SELECT origin_device_id||'/'||event_generation||'/'||last_seq FROM "
                   "lan_origin_heads ORDER BY event_generation;"),
              (std::vector<std::string>{"till-a-0001/gen-a-0001/2", "till-a-0001/gen-a-0002/1"}));
}

TEST_F(TLanStoreTest, EventsOutsideTheirBoundsAreRefusedBeforeAnythingIsWritten)
{
    // The wrapper {"a":" takes 6 characters and "} takes 2, so Exactly is 65536 bytes and OneMore
    // is 65537.
    const std::string Padding(65536 - 2 - 6, 'x');
    const std::string Exactly = "{\"a\":\"" + Padding + "\"}";
    ASSERT_EQ(Exactly.size(), 65536u);
    const std::string OneMore = "{\"a\":\"" + Padding + "x\"}";
    int64_t Through = 0;
    // A payload of exactly 65536 bytes is accepted as sequence 1. This is why the cases below use
    // sequence 2.
    EXPECT_EQ(Store().StoreRemoteEvent(RemoteEvent(Origin, Generation, 1, Exactly), Through),
              TLanSyncStoreEventResult::lsserInserted);

    struct TCase {
        const char *Name;
        std::function<void(TLanSyncEvent &)> Change;
        std::string Message;
    };
    const std::string Bounds = "LAN event is outside its bounds.";
    // Each case changes one field of an otherwise valid sequence-2 event.
    const std::vector<TCase> Cases = {
        {"array payload", [](TLanSyncEvent &E) { E.PayloadJson = "[1,2]"; },
         "LAN event payload must be a JSON object."},
        {"one character", [](TLanSyncEvent &E) { E.PayloadJson = "1"; }, Bounds},
        {"65537 bytes", [&](TLanSyncEvent &E) { E.PayloadJson = OneMore; }, Bounds},
        {"other type", [](TLanSyncEvent &E) { E.EventType = "OTHER"; }, Bounds},
        {"short entity", [](TLanSyncEvent &E) { E.EntityId = "shift-000000001"; }, Bounds},
        {"sequence 0", [](TLanSyncEvent &E) { E.EventSequence = 0; }, Bounds},
        {"short id", [](TLanSyncEvent &E) { E.EventId = "evt-1"; }, Bounds},
        {"slash in origin", [](TLanSyncEvent &E) { E.OriginDeviceId = "till/b-0001"; }, Bounds},
        {"19-byte time", [](TLanSyncEvent &E) { E.OccurredAt = "2024-05-01T09:30:00"; }, Bounds},
        {"41-byte time", [](TLanSyncEvent &E) { E.OccurredAt = std::string(41, '1'); }, Bounds},
    };
    // Every case goes through both the remote store and the local append, which share the same
    // payload, type, entity and time checks.
    for (const TCase &Case : Cases) {
        TLanSyncEvent Event = RemoteEvent(Origin, Generation, 2);
        Case.Change(Event);
        EXPECT_EQ(RaisedMessage([&] { Store().StoreRemoteEvent(Event, Through); }), Case.Message)
            << Case.Name;
        // The local append takes no event ID, sequence or origin from Event, since it generates
        // its own and is passed "till-a-0001". So the three cases that break only those fields
        // raise nothing there.
        EXPECT_EQ(RaisedMessage([&] {
                      Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Event.EventType,
                                               Event.EntityId, Event.OccurredAt, Event.PayloadJson);
                  }),
                  Case.Name == std::string("short id") || Case.Name == std::string("sequence 0") ||
                          Case.Name == std::string("slash in origin")
                      ? "(nothing raised)"
                      : Case.Message)
            << Case.Name;
    }
    // Malformed JSON must raise, but its message is not pinned.
    EXPECT_NE(RaisedMessage([&] {
                  Store().StoreRemoteEvent(RemoteEvent(Origin, Generation, 2, "{not json"),
                                           Through);
              }),
              "(nothing raised)");
    // After every refusal, only the single accepted remote row exists and the receive cursor is
    // still at 1, so no refused event wrote anything.
    EXPECT_EQ(Rows("SELECT count(*) FROM lan_events WHERE is_local=0;"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(Store().ReceivedThrough(Origin, Generation), 1);
}

TEST_F(TLanStoreTest, ReceiveCursorNeverPassesAGap)
{
    struct TStep {
        int64_t Sequence;
        int64_t Through;
    };
    // Sequence 3 is stored, but the cursor stays at 1 while 2 is missing. When 2 arrives the gap
    // closes and the cursor jumps straight to 3.
    for (const TStep Step : {TStep{1, 1}, TStep{3, 1}, TStep{2, 3}}) {
        // Through starts at -1 to show that each call writes it.
        int64_t Through = -1;
        EXPECT_EQ(Store().StoreRemoteEvent(RemoteEvent(Origin, Generation, Step.Sequence), Through),
                  TLanSyncStoreEventResult::lsserInserted);
        EXPECT_EQ(Through, Step.Through) << Step.Sequence;
    }
    EXPECT_EQ(Store().ReceivedThrough(Origin, Generation), 3);
    // Asking about an unknown generation reports 0 and creates no cursor row, so the table still
    // holds only one.
    EXPECT_EQ(Store().ReceivedThrough(Origin, "gen-b-0002"), 0);
    EXPECT_EQ(Rows("SELECT count(*) FROM lan_receive_cursors;"), std::vector<std::string>{"1"});
}

TEST_F(TLanStoreTest, DuplicatesAndConflictsWriteNothing)
{
    int64_t Through = 0;
    const TLanSyncEvent Event = RemoteEvent(Origin, Generation, 1);
    EXPECT_EQ(Store().StoreRemoteEvent(Event, Through), TLanSyncStoreEventResult::lsserInserted);

    TLanSyncEvent OtherPayload = Event;
    OtherPayload.PayloadJson = ShiftPayload("shift-0000000000001", "Bob");
    TLanSyncEvent IdAtOtherSequence = RemoteEvent(Origin, Generation, 2);
    IdAtOtherSequence.EventId = Event.EventId;
    TLanSyncEvent OtherIdSameSequence = Event;
    OtherIdSameSequence.EventId = "evt-other-0001";
    // An identical resend is a duplicate. The same ID and sequence with a different payload is a
    // conflict, and so is an ID reused at another sequence or another ID at a taken sequence.
    const std::vector<std::pair<TLanSyncEvent, TLanSyncStoreEventResult>> Cases = {
        {Event, TLanSyncStoreEventResult::lsserDuplicate},
        {OtherPayload, TLanSyncStoreEventResult::lsserConflict},
        {IdAtOtherSequence, TLanSyncStoreEventResult::lsserConflict},
        {OtherIdSameSequence, TLanSyncStoreEventResult::lsserConflict},
    };
    for (const auto &[Candidate, Expected] : Cases) {
        Through = -1;
        EXPECT_EQ(Store().StoreRemoteEvent(Candidate, Through), Expected) << Candidate.EventId;
        // Through reports the unchanged cursor of 1 even when nothing is written.
        EXPECT_EQ(Through, 1);
    }
    EXPECT_EQ(Rows("SELECT event_id||'/'||event_seq FROM lan_events;"),
              std::vector<std::string>{Event.EventId + "/1"});
}

TEST_F(TLanStoreTest, ApplyCursorWaitsForTheGapToClose)
{
    int64_t Through = 0;
    for (int64_t Sequence : {1, 2})
        Store().StoreRemoteEvent(RemoteEvent(Origin, Generation, Sequence), Through);
    const std::string Cursor = "SELECT through_seq FROM lan_apply_cursors;";
    // Marking 2 before 1 records it but leaves the apply cursor at 0 with sequence 1 still
    // pending. Marking 1 then moves the cursor past both, to 2.
    Store().MarkRemoteEventApplied(Origin, Generation, 2);
    EXPECT_EQ(Rows(Cursor), std::vector<std::string>{"0"});
    EXPECT_EQ(Store().LoadPendingApply(100).size(), 1u);
    Store().MarkRemoteEventApplied(Origin, Generation, 1);
    EXPECT_EQ(Rows(Cursor), std::vector<std::string>{"2"});
    EXPECT_TRUE(Store().LoadPendingApply(100).empty());

    const TLanSyncEvent Local =
        Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                 "2024-05-01T09:30:00Z", ShiftPayload());
    // An unknown sequence, and a local event, both raise "not found", because only stored remote
    // events can be marked as applied.
    for (const auto &[Device, Sequence] : std::vector<std::pair<std::string, int64_t>>{
             {Origin, 9}, {"till-a-0001", Local.EventSequence}})
        EXPECT_EQ(RaisedMessage([&, Device = Device, Sequence = Sequence] {
                      Store().MarkRemoteEventApplied(
                          Device, Device == Origin ? Generation : "gen-a-0001", Sequence);
                  }),
                  "The remote LAN event was not found.")
            << Device;
}

// The arrival order is c/2, b/1, c/1, b/2. Sorting by sequence first and then by arrival gives
// b/1, c/1, c/2, b/2. The local event is not listed, because it is already applied.
TEST_F(TLanStoreTest, PendingEventsOfAllStreamsComeBySequenceThenArrival)
{
    int64_t Through = 0;
    Store().StoreRemoteEvent(RemoteEvent("till-c-0001", Generation, 2), Through);
    Store().StoreRemoteEvent(RemoteEvent(Origin, Generation, 1), Through);
    Store().StoreRemoteEvent(RemoteEvent("till-c-0001", Generation, 1), Through);
    Store().StoreRemoteEvent(RemoteEvent(Origin, Generation, 2), Through);
    Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                             "2024-05-01T09:30:00Z", ShiftPayload());
    std::vector<std::string> Order;
    // A limit of 0 still returns one event, the first in that order.
    for (const TLanSyncEvent &Event : Store().LoadPendingApply(0))
        Order.push_back(Event.OriginDeviceId + "/" + std::to_string(Event.EventSequence));
    EXPECT_EQ(Order, std::vector<std::string>{"till-b-0001/1"});
    Order.clear();
    for (const TLanSyncEvent &Event : Store().LoadPendingApply(10))
        Order.push_back(Event.OriginDeviceId + "/" + std::to_string(Event.EventSequence));
    EXPECT_EQ(Order, (std::vector<std::string>{"till-b-0001/1", "till-c-0001/1", "till-c-0001/2",
                                               "till-b-0001/2"}));
    const TLanSyncEvent Read = Store().LoadPendingApply(1).front();
    const TLanSyncEvent Sent = RemoteEvent(Origin, Generation, 1);
    // The six fields are compared as one tuple, so the read-back event must match the sent one in
    // every field shown.
    EXPECT_EQ(std::tie(Read.EventId, Read.EventGeneration, Read.EventType, Read.EntityId,
                       Read.OccurredAt, Read.PayloadJson),
              std::tie(Sent.EventId, Sent.EventGeneration, Sent.EventType, Sent.EntityId,
                       Sent.OccurredAt, Sent.PayloadJson));
}

TEST_F(TLanStoreTest, LocalEventsAfterAreClampedAndTellWhetherMoreFollow)
{
    // Every call appends to the same stream, so sequences continue from where the previous calls
    // stopped.
    const auto Append = [this](int ACount) {
        for (int Index = 0; Index < ACount; ++Index)
            Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                     "2024-05-01T09:30:00Z", ShiftPayload());
    };
    Append(100);
    struct TCase {
        int64_t After;
        int32_t Limit;
        size_t Count;
        bool HasMore;
    };
    const auto Check = [this](const TCase &ACase) {
        // HasMore starts at the opposite of the expected value to show that each call sets it.
        bool HasMore = !ACase.HasMore;
        const TLanSyncEventArray Events = Store().LoadLocalEventsAfter(
            "till-a-0001", "gen-a-0001", ACase.After, ACase.Limit, HasMore);
        EXPECT_EQ(Events.size(), ACase.Count) << ACase.After << " " << ACase.Limit;
        EXPECT_EQ(HasMore, ACase.HasMore) << ACase.After << " " << ACase.Limit;
        if (!Events.empty()) {
            // Each page starts at the first sequence after the cursor.
            EXPECT_EQ(Events.front().EventSequence, ACase.After + 1);
        }
    };
    // Limits below 1 give one event and limits above 100 give 100. HasMore is true only when
    // events remain after the page, as when 101 events exist and 100 are returned.
    for (const TCase &Case :
         {TCase{0, 100, 100, false}, TCase{0, 0, 1, true}, TCase{0, -5, 1, true},
          TCase{0, 500, 100, false}, TCase{98, 100, 2, false}, TCase{100, 100, 0, false}})
        Check(Case);
    Append(1);
    for (const TCase &Case :
         {TCase{0, 100, 100, true}, TCase{0, 500, 100, true}, TCase{1, 100, 100, false}})
        Check(Case);
    bool HasMore = true;
    // An unknown generation gives an empty page with HasMore false.
    EXPECT_TRUE(Store().LoadLocalEventsAfter("till-a-0001", "gen-a-0002", 0, 100, HasMore).empty());
    EXPECT_FALSE(HasMore);
}

TEST_F(TLanStoreTest, UploadMarkTouchesOnlyTheNamedEvent)
{
    const TLanSyncEvent Event =
        Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                 "2024-05-01T09:30:00Z", ShiftPayload());
    Store().AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                             "2024-05-01T09:30:00Z", ShiftPayload());
    // An unknown ID is ignored without raising. Only the named row has its pending flag cleared
    // and its upload time set.
    Store().MarkBackOfficeUploaded(Event.EventId);
    Store().MarkBackOfficeUploaded("evt_unknown");
    EXPECT_EQ(Rows("SELECT backoffice_upload_pending,uploaded_at_ms>0 FROM lan_events "
                   "ORDER BY event_seq;"),
              (std::vector<std::string>{"0|1", "1|0"}));
}

TEST_F(TLanStoreTest, RequestCountersRunPerPeerAndPairOfRuns)
{
    // The counter is keyed by peer, the receiver's boot value and the sender's own boot value.
    // Changing any one of them starts a new count at 1.
    EXPECT_EQ(Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0001"), 1);
    EXPECT_EQ(Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0001"), 2);
    EXPECT_EQ(Store().NextRequestSequence("till-b-0001", "boot-b-0002", "boot-a-0001"), 1);
    EXPECT_EQ(Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0002"), 1);
    EXPECT_EQ(Store().NextRequestSequence("till-c-0001", "boot-b-0001", "boot-a-0001"), 1);
    // After reopening the store, the counter continues at 3, so it is kept in the database and not
    // in memory.
    Reopen();
    EXPECT_EQ(Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0001"), 3);
    // A peer ID that is too short, a boot value containing spaces and an own boot value of 201
    // characters are all refused with the same message. As above, the bindings are copied into the
    // lambda.
    for (const auto &[Peer, Receiver, Own] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"till", "boot-b-0001", "boot-a-0001"},
             {"till-b-0001", "boot b 0001", "boot-a-0001"},
             {"till-b-0001", "boot-b-0001", std::string(201, 'a')}})
        EXPECT_EQ(RaisedMessage([&, Peer = Peer, Receiver = Receiver, Own = Own] {
                      Store().NextRequestSequence(Peer, Receiver, Own);
                  }),
                  "LAN request sequence identity is invalid.");
}

TEST_F(TLanStoreTest, ReplayRecordsAnswerEachRequestOnce)
{
    const std::string Instance = "inst-b-0001";
    const std::string Boot = "boot-b-0001";
    const std::string Body = "{\"sealed\":\"request one\"}";
    std::string ChangedByte = Body;
    // Changing one byte of the body changes its digest, so the same sequence with this body is a
    // conflict.
    ChangedByte[3] = 'S';
    // Status and Response start with non-default values to show that the duplicate-pending result
    // resets them to 0 and "".
    int32_t Status = -1;
    std::string Response = "x";
    const auto Begin = [&](int64_t ASequence, const std::string &ABody) {
        return Store().BeginReplayRequest(Instance, Boot, ASequence, ABody, Status, Response);
    };
    using R = TLanSyncReplayResult;
    // A repeat while no answer is saved reports pending. Once the answer is saved, a repeat
    // returns the saved status and body without the request running again.
    EXPECT_EQ(Begin(5, Body), R::lsrrNew);
    EXPECT_EQ(Begin(5, Body), R::lsrrDuplicatePending);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(Response, "");
    Store().SaveReplayResponse(Instance, Boot, 5, 200, "{\"answer\":1}");
    EXPECT_EQ(Begin(5, Body), R::lsrrDuplicateReady);
    EXPECT_EQ(Status, 200);
    EXPECT_EQ(Response, "{\"answer\":1}");
    EXPECT_EQ(Begin(5, ChangedByte), R::lsrrConflict);
    EXPECT_EQ(Status, 0);
    // Sequence 4 was never seen, yet it is stale because it is below the run's head of 5.
    EXPECT_EQ(Begin(4, Body), R::lsrrStale);
    EXPECT_EQ(Begin(1, "another"), R::lsrrStale);
    EXPECT_EQ(Begin(6, "another"), R::lsrrNew);
    // Another run of the same sender counts on its own.
    EXPECT_EQ(Store().BeginReplayRequest(Instance, "boot-b-0002", 1, Body, Status, Response),
              R::lsrrNew);
    // Bad identities are a conflict, and write nothing.
    EXPECT_EQ(Store().BeginReplayRequest("inst", Boot, 7, Body, Status, Response), R::lsrrConflict);
    EXPECT_EQ(Begin(0, Body), R::lsrrConflict);
    // Only the SHA-256 of the request body is kept, as hex, not the body itself.
    EXPECT_EQ(
        Rows("SELECT request_seq||':'||request_digest FROM lan_replay_requests "
             "WHERE request_seq=5;"),
        std::vector<std::string>{"5:" + LanSyncBytesToHex(LanSyncSha256(LanSyncUtf8Bytes(Body)))});
    EXPECT_EQ(Rows("SELECT sender_boot_nonce||':'||last_seq FROM lan_replay_heads "
                   "ORDER BY sender_boot_nonce;"),
              (std::vector<std::string>{"boot-b-0001:6", "boot-b-0002:1"}));
}

TEST_F(TLanStoreTest, ReplayAnswersOutsideTheirBoundsOrUnrecordedRaise)
{
    int32_t Status = 0;
    std::string Response;
    Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", 1, "body", Status, Response);
    struct TCase {
        int64_t Sequence;
        int32_t Status;
        size_t BodyBytes;
        std::string Message;
    };
    const std::string Bounds = "LAN replay response is outside bounds.";
    // Statuses 199 and 600 are refused and 599 is accepted, so the accepted range is 200..599. A
    // body of 524288 bytes is accepted and one byte more is refused. A sequence that was never
    // begun raises instead.
    for (const TCase &Case :
         {TCase{1, 199, 2, Bounds}, TCase{1, 600, 2, Bounds}, TCase{1, 200, 524289, Bounds},
          TCase{2, 200, 2, "LAN replay request was not recorded."}})
        EXPECT_EQ(RaisedMessage([&] {
                      Store().SaveReplayResponse("inst-b-0001", "boot-b-0001", Case.Sequence,
                                                 Case.Status, std::string(Case.BodyBytes, 'a'));
                  }),
                  Case.Message)
            << Case.Status;
    Store().SaveReplayResponse("inst-b-0001", "boot-b-0001", 1, 599, std::string(524288, 'a'));
    EXPECT_EQ(Rows("SELECT response_ready,response_status,length(response_body) FROM "
                   "lan_replay_requests;"),
              std::vector<std::string>{"1|599|524288"});
}

TEST_F(TLanStoreTest, AfterForgettingReplayRecordsASenderRunStartsAfresh)
{
    int32_t Status = 0;
    std::string Response;
    for (int64_t Sequence = 1; Sequence <= 50; ++Sequence)
        Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", Sequence, "body", Status,
                                   Response);
    // Before: the sequence is taken by the run's earlier request.
    EXPECT_EQ(Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", 1, "new", Status, Response),
              TLanSyncReplayResult::lsrrConflict);
    // Forgetting removes both the request rows and the run's head. Sequence 1 is then new again
    // and is the only row left.
    Store().ForgetReplayRecords();
    EXPECT_EQ(Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", 1, "new", Status, Response),
              TLanSyncReplayResult::lsrrNew);
    EXPECT_EQ(Rows("SELECT count(*) FROM lan_replay_requests;"), std::vector<std::string>{"1"});
}

TEST_F(TLanStoreTest, ReplayRowsOfARunAreKeptForOneBeaconWindowOnly)
{
    int32_t Status = 0;
    std::string Response;
    // Each request is answered and the clock moves 2 seconds, so older rows age out while the head
    // keeps climbing.
    for (int64_t Sequence = 1; Sequence <= 10000; ++Sequence) {
        ASSERT_EQ(Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", Sequence,
                                             "body " + std::to_string(Sequence), Status, Response),
                  TLanSyncReplayResult::lsrrNew);
        Store().SaveReplayResponse("inst-b-0001", "boot-b-0001", Sequence, 200,
                                   std::string(1000, 'a'));
        AdvanceSeconds(2);
    }
    // The query pins only an upper bound of 16 rows, not an exact count.
    EXPECT_LE(std::stoi(Rows("SELECT count(*) FROM lan_replay_requests;").front()), 16);
    EXPECT_EQ(Rows("SELECT last_seq FROM lan_replay_heads;"), std::vector<std::string>{"10000"});
    // The newest answer still repeats; every older sequence is stale, never run again.
    EXPECT_EQ(Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", 10000, "body 10000", Status,
                                         Response),
              TLanSyncReplayResult::lsrrDuplicateReady);
    // Every sequence below the head of 10000 is stale, whether or not its row has been pruned, so
    // a pruned request still cannot run again.
    for (int64_t Sequence : {1, 2, 5000, 9984})
        EXPECT_EQ(Store().BeginReplayRequest("inst-b-0001", "boot-b-0001", Sequence,
                                             "body " + std::to_string(Sequence), Status, Response),
                  TLanSyncReplayResult::lsrrStale)
            << Sequence;
}

TEST_F(TLanStoreTest, PeerCursorMovesForwardWithinAGenerationOnly)
{
    std::string Generation2;
    int64_t Through = -1;
    // With no saved cursor, the load returns false and resets both outputs: the generation to
    // empty and the sequence to 0.
    EXPECT_FALSE(Store().LoadPeerCursor("till-b-0001", Generation2, Through));
    EXPECT_EQ(Generation2, "");
    EXPECT_EQ(Through, 0);
    struct TStep {
        std::string Generation;
        int64_t Sequence;
        std::string Kept;
        int64_t KeptSequence;
    };
    // Within one generation a lower sequence does not move the cursor back, so 7 is kept over 5. A
    // new generation replaces the cursor even with the lower sequence 2.
    for (const TStep &Step :
         {TStep{"gen-a-000A", 7, "gen-a-000A", 7}, TStep{"gen-a-000A", 5, "gen-a-000A", 7},
          TStep{"gen-a-000B", 2, "gen-a-000B", 2}}) {
        Store().SavePeerCursor("till-b-0001", Step.Generation, Step.Sequence);
        ASSERT_TRUE(Store().LoadPeerCursor("till-b-0001", Generation2, Through));
        EXPECT_EQ(Generation2, Step.Kept);
        EXPECT_EQ(Through, Step.KeptSequence);
    }
    // A peer ID that is too short, an empty generation and a negative sequence are each refused.
    for (const auto &[Peer, Generation3, Sequence] :
         std::vector<std::tuple<std::string, std::string, int64_t>>{
             {"till", "gen-a-000A", 1}, {"till-b-0001", "", 1}, {"till-b-0001", "gen-a-000A", -1}})
        EXPECT_EQ(RaisedMessage([&, Peer = Peer, Generation3 = Generation3, Sequence = Sequence] {
                      Store().SavePeerCursor(Peer, Generation3, Sequence);
                  }),
                  "LAN peer cursor is invalid.");
}

} // namespace
