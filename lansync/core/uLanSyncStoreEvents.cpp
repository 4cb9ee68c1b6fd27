// The LAN sync store: the event log of local and remote attendance events, and the receive and
// apply cursors that never pass a gap in a stream.
#include "uLanSyncStore.h"

#include "uPosError.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// ValidateEvent accepts only this event type, for local and remote events alike.
const char *const EventType = "ATTENDANCE_SHIFT_UPSERT";
// ReadCursor and AdvanceCursor build their SQL from these table names; AdvanceCursor picks its
// extra condition by comparing against ApplyCursors.
const char *const ReceiveCursors = "lan_receive_cursors";
const char *const ApplyCursors = "lan_apply_cursors";
// ReadEvents reads columns by position, so this order must match the indices 0 to 7 used there.
const char *const EventColumns = "event_id,origin_device_id,event_generation,event_seq,"
                                 "event_type,entity_id,occurred_at,payload_json";

// Binds the parameters named origin and generation, so every query passed here must use those
// names.
void BindStream(TSqlQuery &AQuery, const std::string &AOriginDeviceId,
                const std::string &AEventGeneration)
{
    AQuery.BindValue("origin", TSqlValue::Text(AOriginDeviceId));
    AQuery.BindValue("generation", TSqlValue::Text(AEventGeneration));
}

} // namespace

// Static check of field bounds and payload shape, used before storing a remote event and before
// inserting a local one. The smallest payload that passes the size check is "{}"; a payload that
// is valid JSON but not an object, such as "[]", fails the later check.
void TLanSyncStore::ValidateEvent(const TLanSyncEvent &AEvent)
{
    const bool InBounds = LanSyncValidIdentifier(AEvent.EventId, 6, 200) &&
                          LanSyncValidIdentifier(AEvent.OriginDeviceId, 6, 200) &&
                          LanSyncValidIdentifier(AEvent.EventGeneration, 6, 200) &&
                          LanSyncValidIdentifier(AEvent.EntityId, 16, 200) &&
                          AEvent.EventSequence >= 1 && AEvent.EventType == EventType &&
                          AEvent.OccurredAt.size() >= 20 && AEvent.OccurredAt.size() <= 40 &&
                          AEvent.PayloadJson.size() >= 2 && AEvent.PayloadJson.size() <= 65536;
    if (!InBounds)
        throw EPosError("LAN event is outside its bounds.");
    nlohmann::ordered_json Payload;
    try {
        // Parse failures from nlohmann are raised again as EPosError with the parser's message.
        Payload = nlohmann::ordered_json::parse(AEvent.PayloadJson);
    } catch (const nlohmann::json::exception &AFailure) {
        throw EPosError(AFailure.what());
    }
    if (!Payload.is_object())
        throw EPosError("LAN event payload must be a JSON object.");
}

// Joins the eight event fields with newlines, the sequence as decimal text, and hashes the UTF-8
// bytes with SHA-256 as hex. Changing the fields, their order or the separator changes every
// digest, so a resent stored event would then be seen as a conflict.
std::string TLanSyncStore::EventDigest(const TLanSyncEvent &AEvent)
{
    const std::string Text = AEvent.EventId + "\n" + AEvent.OriginDeviceId + "\n" +
                             AEvent.EventGeneration + "\n" + std::to_string(AEvent.EventSequence) +
                             "\n" + AEvent.EventType + "\n" + AEvent.EntityId + "\n" +
                             AEvent.OccurredAt + "\n" + AEvent.PayloadJson;
    return LanSyncBytesToHex(LanSyncSha256(LanSyncUtf8Bytes(Text)));
}

// Gives 0 when the stream has no cursor row, so an unseen stream counts as received or applied
// through sequence 0.
int64_t TLanSyncStore::ReadCursor(const std::string &ATable, const std::string &AOriginDeviceId,
                                  const std::string &AEventGeneration)
{
    auto Query = NewQuery("SELECT through_seq FROM " + ATable +
                          " WHERE origin_device_id=:origin AND event_generation=:generation;");
    BindStream(*Query, AOriginDeviceId, AEventGeneration);
    Query->Open();
    return Query->Eof() ? 0 : Query->AsInt64("through_seq");
}

// Walks forward from the stored cursor while the next sequence exists, counting only APPLIED rows
// for the apply cursor, and stops at the first gap. Example: cursor 3 with events 4, 5 and 7
// stored gives 5; once 6 arrives, the next call reaches 7.
int64_t TLanSyncStore::AdvanceCursor(const std::string &ATable, const std::string &AOriginDeviceId,
                                     const std::string &AEventGeneration)
{
    int64_t Cursor = ReadCursor(ATable, AOriginDeviceId, AEventGeneration);
    const std::string Condition = ATable == ApplyCursors ? " AND apply_state='APPLIED'" : "";
    for (;;) {
        auto Query = NewQuery("SELECT 1 FROM lan_events WHERE origin_device_id=:origin AND "
                              "event_generation=:generation AND event_seq=:seq" +
                              Condition + ";");
        BindStream(*Query, AOriginDeviceId, AEventGeneration);
        Query->BindValue("seq", TSqlValue::Integer(Cursor + 1));
        Query->Open();
        if (Query->Eof())
            break;
        ++Cursor;
    }
    // The cursor row is written even when it did not move, which refreshes updated_at_ms.
    auto Write = NewQuery("INSERT OR REPLACE INTO " + ATable +
                          "(origin_device_id,event_generation,through_seq,updated_at_ms) "
                          "VALUES(:origin,:generation,:seq,:now);");
    BindStream(*Write, AOriginDeviceId, AEventGeneration);
    Write->BindValue("seq", TSqlValue::Integer(Cursor));
    Write->BindValue("now", TSqlValue::Integer(LanSyncUnixMsNow(FClock)));
    Write->ExecSQL();
    return Cursor;
}

void TLanSyncStore::InsertEvent(const TLanSyncEvent &AEvent, const std::string &ADigest,
                                bool ALocal)
{
    // This till's own events are applied from the start; a remote one waits to be applied.
    auto Insert = NewQuery(
        "INSERT INTO lan_events(event_id,origin_device_id,event_generation,event_seq,event_type,"
        "entity_id,occurred_at,payload_json,event_digest,is_local,apply_state,"
        "backoffice_upload_pending,created_at_ms,applied_at_ms) VALUES(:id,:origin,:generation,"
        ":seq,:type,:entity,:occurred,:payload,:digest,:local,:state,1,:now,:applied);");
    // One clock reading serves both created_at_ms and, for a local event, applied_at_ms.
    const int64_t Now = LanSyncUnixMsNow(FClock);
    Insert->BindValue("id", TSqlValue::Text(AEvent.EventId));
    BindStream(*Insert, AEvent.OriginDeviceId, AEvent.EventGeneration);
    Insert->BindValue("seq", TSqlValue::Integer(AEvent.EventSequence));
    Insert->BindValue("type", TSqlValue::Text(AEvent.EventType));
    Insert->BindValue("entity", TSqlValue::Text(AEvent.EntityId));
    Insert->BindValue("occurred", TSqlValue::Text(AEvent.OccurredAt));
    Insert->BindValue("payload", TSqlValue::Text(AEvent.PayloadJson));
    Insert->BindValue("digest", TSqlValue::Text(ADigest));
    Insert->BindValue("local", TSqlValue::Integer(ALocal ? 1 : 0));
    Insert->BindValue("state", TSqlValue::Text(ALocal ? "APPLIED" : "PENDING"));
    Insert->BindValue("now", TSqlValue::Integer(Now));
    Insert->BindValue("applied", TSqlValue::Integer(ALocal ? Now : 0));
    Insert->ExecSQL();
}

// The sequence comes from lan_origin_heads, not from lan_events: a head of 41 gives 42, and no
// head gives 1. After a generation rotation empties the heads table, the count restarts at 1.
// Validation, insert and head update share one transaction, so a failure, such as an event type
// other than ATTENDANCE_SHIFT_UPSERT, leaves neither the event nor the head changed.
TLanSyncEvent TLanSyncStore::AppendLocalEvent(const std::string &AOriginDeviceId,
                                              const std::string &AEventGeneration,
                                              const std::string &AEventType,
                                              const std::string &AEntityId,
                                              const std::string &AOccurredAt,
                                              const std::string &APayloadJson)
{
    return InTransaction([&] {
        TLanSyncEvent Event;
        Event.EventId = "evt_" + LanSyncNewUuid();
        Event.OriginDeviceId = AOriginDeviceId;
        Event.EventGeneration = AEventGeneration;
        Event.EventType = AEventType;
        Event.EntityId = AEntityId;
        Event.OccurredAt = AOccurredAt;
        Event.PayloadJson = APayloadJson;
        {
            auto Head = NewQuery("SELECT last_seq FROM lan_origin_heads WHERE "
                                 "origin_device_id=:origin AND event_generation=:generation;");
            BindStream(*Head, AOriginDeviceId, AEventGeneration);
            Head->Open();
            Event.EventSequence = (Head->Eof() ? 0 : Head->AsInt64("last_seq")) + 1;
        }
        ValidateEvent(Event);
        InsertEvent(Event, EventDigest(Event), true);
        auto Head = NewQuery("INSERT OR REPLACE INTO lan_origin_heads(origin_device_id,"
                             "event_generation,last_seq) VALUES(:origin,:generation,:seq);");
        BindStream(*Head, AOriginDeviceId, AEventGeneration);
        Head->BindValue("seq", TSqlValue::Integer(Event.EventSequence));
        Head->ExecSQL();
        return Event;
    });
}

// Validation and hashing run before the lock is taken, so invalid input throws without entering a
// transaction.
TLanSyncStoreEventResult TLanSyncStore::StoreRemoteEvent(const TLanSyncEvent &AEvent,
                                                         int64_t &AReceivedThrough)
{
    ValidateEvent(AEvent);
    const std::string Digest = EventDigest(AEvent);
    return InTransaction([&] {
        {
            // Matches a row by the same stream position or the same event id. It is a duplicate
            // only when that row has this id and this digest; a different id at this position, or
            // this id with other content, is a conflict.
            auto Existing = NewQuery("SELECT event_id,event_digest FROM lan_events WHERE "
                                     "(origin_device_id=:origin AND event_generation=:generation"
                                     " AND event_seq=:seq) OR event_id=:id;");
            BindStream(*Existing, AEvent.OriginDeviceId, AEvent.EventGeneration);
            Existing->BindValue("seq", TSqlValue::Integer(AEvent.EventSequence));
            Existing->BindValue("id", TSqlValue::Text(AEvent.EventId));
            Existing->Open();
            if (!Existing->Eof()) {
                const bool Same = Existing->AsString("event_id") == AEvent.EventId &&
                                  Existing->AsString("event_digest") == Digest;
                // On a duplicate or conflict, the receive cursor is reported as it stands and is
                // not advanced.
                AReceivedThrough =
                    ReadCursor(ReceiveCursors, AEvent.OriginDeviceId, AEvent.EventGeneration);
                return Same ? TLanSyncStoreEventResult::lsserDuplicate
                            : TLanSyncStoreEventResult::lsserConflict;
            }
        }
        InsertEvent(AEvent, Digest, false);
        // The receive cursor moves only across a gap-free run. Example: received through 4,
        // storing 6 leaves it at 4; storing 5 then moves it to 6.
        AReceivedThrough =
            AdvanceCursor(ReceiveCursors, AEvent.OriginDeviceId, AEvent.EventGeneration);
        return TLanSyncStoreEventResult::lsserInserted;
    });
}

// The transaction serves only to hold FLock while the cursor is read.
int64_t TLanSyncStore::ReceivedThrough(const std::string &AOriginDeviceId,
                                       const std::string &AEventGeneration)
{
    return InTransaction(
        [&] { return ReadCursor(ReceiveCursors, AOriginDeviceId, AEventGeneration); });
}

// Only a remote event can be marked; anything other than exactly one changed row throws and rolls
// back, so the apply cursor is never advanced for a missing event.
void TLanSyncStore::MarkRemoteEventApplied(const std::string &AOriginDeviceId,
                                           const std::string &AEventGeneration,
                                           int64_t AEventSequence)
{
    InTransaction([&] {
        auto Update = NewQuery("UPDATE lan_events SET apply_state='APPLIED',applied_at_ms=:now "
                               "WHERE is_local=0 AND origin_device_id=:origin AND "
                               "event_generation=:generation AND event_seq=:seq;");
        Update->BindValue("now", TSqlValue::Integer(LanSyncUnixMsNow(FClock)));
        BindStream(*Update, AOriginDeviceId, AEventGeneration);
        Update->BindValue("seq", TSqlValue::Integer(AEventSequence));
        Update->ExecSQL();
        if (FConnection->Changes() != 1)
            throw EPosError("The remote LAN event was not found.");
        // The apply cursor counts only APPLIED rows. Example: with 1, 2 and 4 applied it stays at
        // 2, and applying 3 moves it to 4.
        AdvanceCursor(ApplyCursors, AOriginDeviceId, AEventGeneration);
    });
}

// An unknown event id updates no row and raises nothing.
void TLanSyncStore::MarkBackOfficeUploaded(const std::string &AEventId)
{
    InTransaction([&] {
        auto Update = NewQuery("UPDATE lan_events SET backoffice_upload_pending=0,"
                               "uploaded_at_ms=:now WHERE event_id=:id;");
        Update->BindValue("now", TSqlValue::Integer(LanSyncUnixMsNow(FClock)));
        Update->BindValue("id", TSqlValue::Text(AEventId));
        Update->ExecSQL();
    });
}

// The limit is clamped to 1 through 100, and one extra row is fetched to detect more. Example:
// ALimit 500 runs LIMIT 101, returns 100 events, and sets AHasMore when a 101st row exists; ALimit
// 0 returns at most one event.
TLanSyncEventArray TLanSyncStore::ReadEvents(const std::string &AWhere, const TQueryParams &AParams,
                                             int32_t ALimit, bool &AHasMore)
{
    const int32_t Limit = std::clamp<int32_t>(ALimit, 1, 100);
    // AWhere is pasted into the SQL as is; its values must come in as bound AParams.
    auto Query = NewQuery(std::string("SELECT ") + EventColumns + " FROM lan_events WHERE " +
                          AWhere + " ORDER BY event_seq,id LIMIT :limit;");
    for (const auto &[Name, Value] : AParams)
        Query->BindValue(Name, Value);
    Query->BindValue("limit", TSqlValue::Integer(Limit + 1));
    Query->Open();
    TLanSyncEventArray Events;
    AHasMore = false;
    for (; !Query->Eof(); Query->Next()) {
        if (static_cast<int32_t>(Events.size()) == Limit) {
            AHasMore = true;
            break;
        }
        TLanSyncEvent Event;
        Event.EventId = Query->AsStringAt(0);
        Event.OriginDeviceId = Query->AsStringAt(1);
        Event.EventGeneration = Query->AsStringAt(2);
        Event.EventSequence = Query->AsInt64At(3);
        Event.EventType = Query->AsStringAt(4);
        Event.EntityId = Query->AsStringAt(5);
        Event.OccurredAt = Query->AsStringAt(6);
        Event.PayloadJson = Query->AsStringAt(7);
        Events.push_back(std::move(Event));
    }
    return Events;
}

// Covers remote events of every stream, lowest sequence first; whether more remain is not
// reported.
TLanSyncEventArray TLanSyncStore::LoadPendingApply(int32_t ALimit)
{
    return InTransaction([&] {
        bool HasMore = false;
        return ReadEvents("is_local=0 AND apply_state='PENDING'", {}, ALimit, HasMore);
    });
}

TLanSyncEventArray TLanSyncStore::LoadLocalEventsAfter(const std::string &AOriginDeviceId,
                                                       const std::string &AEventGeneration,
                                                       int64_t AAfterSequence, int32_t ALimit,
                                                       bool &AHasMore)
{
    // AHasMore is cleared up front, so a failure before ReadEvents leaves it false.
    AHasMore = false;
    return InTransaction([&] {
        return ReadEvents("is_local=1 AND origin_device_id=:origin AND "
                          "event_generation=:generation AND event_seq>:seq",
                          {{"origin", TSqlValue::Text(AOriginDeviceId)},
                           {"generation", TSqlValue::Text(AEventGeneration)},
                           {"seq", TSqlValue::Integer(AAfterSequence)}},
                          ALimit, AHasMore);
    });
}

// Reads the highest sequence present in lan_events, which can differ from the lan_origin_heads
// counter that AppendLocalEvent uses; 0 when the stream has no local events.
int64_t TLanSyncStore::LatestLocalEventSequence(const std::string &AOriginDeviceId,
                                                const std::string &AEventGeneration)
{
    return InTransaction([&] {
        auto Query = NewQuery("SELECT COALESCE(MAX(event_seq),0) AS last_seq FROM lan_events "
                              "WHERE is_local=1 AND origin_device_id=:origin AND "
                              "event_generation=:generation;");
        BindStream(*Query, AOriginDeviceId, AEventGeneration);
        Query->Open();
        return Query->AsInt64("last_seq");
    });
}

std::vector<std::pair<std::string, std::string>>
TLanSyncStore::LoadEventPayloadsSince(const std::string &AOccurredFrom)
{
    // occurred_at is compared as text, so the bound works as a time bound only for texts in the
    // same format. No ORDER BY is given, so rows come in no specified order.
    return InTransaction([&] {
        auto Query =
            NewQuery("SELECT entity_id,payload_json FROM lan_events WHERE occurred_at>=:from;");
        Query->BindValue("from", TSqlValue::Text(AOccurredFrom));
        Query->Open();
        std::vector<std::pair<std::string, std::string>> States;
        for (; !Query->Eof(); Query->Next())
            States.emplace_back(Query->AsStringAt(0), Query->AsStringAt(1));
        return States;
    });
}
