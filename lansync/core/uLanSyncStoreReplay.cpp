// The LAN sync store: the requesting side's counters, the answering side's replay records and
// the peers' cursors into this till's own stream.
#include "uLanSyncStore.h"

#include "uPosError.h"

namespace {

// How long the answers of one sender run are kept for byte-identical repeats; a peer's retry
// comes within one beacon window, and an older sequence is still refused by the run's head.
const int64_t ReplayKeepMs = 30000;

// SaveReplayResponse refuses bodies above 524288 bytes (512 KiB), which bounds each cached answer.
const int32_t MaxResponseBytes = 524288;

bool ValidId(const std::string &AValue)
{
    return LanSyncValidIdentifier(AValue, 6, 200);
}

// Binds the instance and boot nonce that together name one sender run; every query that uses it
// must name its parameters :instance and :boot.
void BindRun(TSqlQuery &AQuery, const std::string &AInstanceId, const std::string &ABootNonce)
{
    AQuery.BindValue("instance", TSqlValue::Text(AInstanceId));
    AQuery.BindValue("boot", TSqlValue::Text(ABootNonce));
}

} // namespace

// Hands out the next outgoing sequence for each (peer, receiver boot, own boot) triple, reading
// and writing in one InTransaction call. The first call for a triple returns 1; a stored 41 yields
// 42, and 42 is stored. A new boot nonce on either side starts a fresh row at 1. Invalid
// identities throw before the database is touched.
int64_t TLanSyncStore::NextRequestSequence(const std::string &APeerDeviceId,
                                           const std::string &AReceiverBootNonce,
                                           const std::string &AOwnBootNonce)
{
    if (!ValidId(APeerDeviceId) || !ValidId(AReceiverBootNonce) || !ValidId(AOwnBootNonce))
        throw EPosError("LAN request sequence identity is invalid.");
    return InTransaction([&] {
        int64_t Sequence = 0;
        {
            auto Read = NewQuery("SELECT last_seq FROM lan_request_sequences WHERE "
                                 "peer_device_id=:peer AND receiver_boot_nonce=:receiver AND "
                                 "own_boot_nonce=:own;");
            Read->BindValue("peer", TSqlValue::Text(APeerDeviceId));
            Read->BindValue("receiver", TSqlValue::Text(AReceiverBootNonce));
            Read->BindValue("own", TSqlValue::Text(AOwnBootNonce));
            Read->Open();
            // A missing row counts as 0, so the first sequence is 1.
            Sequence = (Read->Eof() ? 0 : Read->AsInt64("last_seq")) + 1;
        }
        // Stores the new value; with INSERT OR REPLACE, a row that conflicts with it is replaced
        // rather than added a second time.
        auto Write = NewQuery("INSERT OR REPLACE INTO lan_request_sequences(peer_device_id,"
                              "receiver_boot_nonce,own_boot_nonce,last_seq) "
                              "VALUES(:peer,:receiver,:own,:seq);");
        Write->BindValue("peer", TSqlValue::Text(APeerDeviceId));
        Write->BindValue("receiver", TSqlValue::Text(AReceiverBootNonce));
        Write->BindValue("own", TSqlValue::Text(AOwnBootNonce));
        Write->BindValue("seq", TSqlValue::Integer(Sequence));
        Write->ExecSQL();
        return Sequence;
    });
}

// Sorts an incoming authenticated request into conflict, pending, ready, stale or new. An exact
// record is checked first, then the run's head, and only a new request is recorded and advances
// the head. Bad identities or a sequence below 1 return conflict without touching the database.
TLanSyncReplayResult TLanSyncStore::BeginReplayRequest(const std::string &ASenderInstanceId,
                                                       const std::string &ASenderBootNonce,
                                                       int64_t ARequestSequence,
                                                       const std::string &AAuthenticatedRequestBody,
                                                       int32_t &ACachedStatus,
                                                       std::string &ACachedResponse)
{
    ACachedStatus = 0;
    ACachedResponse.clear();
    if (!ValidId(ASenderInstanceId) || !ValidId(ASenderBootNonce) || ARequestSequence < 1)
        return TLanSyncReplayResult::lsrrConflict;
    // Only the hex SHA-256 of the body is kept, and the body and digest bytes are wiped; a repeat
    // that reuses the sequence with other bytes then shows up as a conflict.
    TLanSyncBytes Body = LanSyncUtf8Bytes(AAuthenticatedRequestBody);
    TLanSyncBytes Digest = LanSyncSha256(Body);
    const std::string DigestText = LanSyncBytesToHex(Digest);
    LanSyncWipe(Body);
    LanSyncWipe(Digest);
    return InTransaction([&] {
        {
            auto Recorded = NewQuery("SELECT request_digest,response_ready,response_status,"
                                     "response_body FROM lan_replay_requests WHERE "
                                     "sender_instance_id=:instance AND sender_boot_nonce=:boot "
                                     "AND request_seq=:seq;");
            BindRun(*Recorded, ASenderInstanceId, ASenderBootNonce);
            Recorded->BindValue("seq", TSqlValue::Integer(ARequestSequence));
            Recorded->Open();
            // The record is checked before the head because a retry of the latest sequence equals
            // the head: with head 7, a byte-identical retry of 7 gets the cached or pending answer
            // instead of being called stale.
            if (!Recorded->Eof()) {
                if (Recorded->AsString("request_digest") != DigestText)
                    return TLanSyncReplayResult::lsrrConflict;
                // response_ready stays 0 until SaveReplayResponse runs, so a quick retry is told
                // the first request is still being handled and gets no cached data.
                if (Recorded->AsInt64("response_ready") == 0)
                    return TLanSyncReplayResult::lsrrDuplicatePending;
                ACachedStatus = Recorded->AsInteger("response_status");
                ACachedResponse = Recorded->AsString("response_body");
                return TLanSyncReplayResult::lsrrDuplicateReady;
            }
        }
        {
            auto Head = NewQuery("SELECT last_seq FROM lan_replay_heads WHERE "
                                 "sender_instance_id=:instance AND sender_boot_nonce=:boot;");
            BindRun(*Head, ASenderInstanceId, ASenderBootNonce);
            Head->Open();
            // With head 10, a sequence of 10 whose record has already been pruned is stale, and 11
            // goes on. Gaps are allowed: after 15 is accepted, 12 to 14 are stale.
            if (!Head->Eof() && ARequestSequence <= Head->AsInt64("last_seq"))
                return TLanSyncReplayResult::lsrrStale;
        }
        const int64_t Now = LanSyncUnixMsNow(FClock);
        // Prunes only this run's records older than ReplayKeepMs; with Now 100000 the cutoff is
        // 70000, so a record received at 69999 goes and one at 70000 stays. Other runs' records
        // are left alone here.
        auto Prune = NewQuery("DELETE FROM lan_replay_requests WHERE sender_instance_id=:instance"
                              " AND sender_boot_nonce=:boot AND received_at_ms<:cutoff;");
        BindRun(*Prune, ASenderInstanceId, ASenderBootNonce);
        Prune->BindValue("cutoff", TSqlValue::Integer(Now - ReplayKeepMs));
        Prune->ExecSQL();
        auto Record = NewQuery("INSERT INTO lan_replay_requests(sender_instance_id,"
                               "sender_boot_nonce,request_seq,request_digest,received_at_ms) "
                               "VALUES(:instance,:boot,:seq,:digest,:now);");
        BindRun(*Record, ASenderInstanceId, ASenderBootNonce);
        Record->BindValue("seq", TSqlValue::Integer(ARequestSequence));
        Record->BindValue("digest", TSqlValue::Text(DigestText));
        Record->BindValue("now", TSqlValue::Integer(Now));
        Record->ExecSQL();
        // The new sequence has passed the stale check, so it is above the old head and the head
        // only moves up.
        auto Head = NewQuery("INSERT OR REPLACE INTO lan_replay_heads(sender_instance_id,"
                             "sender_boot_nonce,last_seq,updated_at_ms) "
                             "VALUES(:instance,:boot,:seq,:now);");
        BindRun(*Head, ASenderInstanceId, ASenderBootNonce);
        Head->BindValue("seq", TSqlValue::Integer(ARequestSequence));
        Head->BindValue("now", TSqlValue::Integer(Now));
        Head->ExecSQL();
        return TLanSyncReplayResult::lsrrNew;
    });
}

// Fills in the answer for a record that BeginReplayRequest created. The status must be 200 to 599
// and the body within MaxResponseBytes, checked before any write; if the connection reports other
// than exactly one changed row, for example because the record was pruned or forgotten, it throws.
void TLanSyncStore::SaveReplayResponse(const std::string &ASenderInstanceId,
                                       const std::string &ASenderBootNonce,
                                       int64_t ARequestSequence, int32_t AStatusCode,
                                       const std::string &AResponseBody)
{
    if (AStatusCode < 200 || AStatusCode > 599 || AResponseBody.size() > MaxResponseBytes)
        throw EPosError("LAN replay response is outside bounds.");
    InTransaction([&] {
        auto Update = NewQuery("UPDATE lan_replay_requests SET response_ready=1,"
                               "response_status=:status,response_body=:body WHERE "
                               "sender_instance_id=:instance AND sender_boot_nonce=:boot AND "
                               "request_seq=:seq;");
        Update->BindValue("status", TSqlValue::Integer(AStatusCode));
        Update->BindValue("body", TSqlValue::Text(AResponseBody));
        BindRun(*Update, ASenderInstanceId, ASenderBootNonce);
        Update->BindValue("seq", TSqlValue::Integer(ARequestSequence));
        Update->ExecSQL();
        if (FConnection->Changes() != 1)
            throw EPosError("LAN replay request was not recorded.");
    });
}

// In one InTransaction call, reads every run's head into a map keyed by (instance, boot nonce),
// then empties both replay tables, and returns the heads so the caller still has them after the
// rows are gone.
std::map<std::pair<std::string, std::string>, int64_t> TLanSyncStore::ForgetReplayRecords()
{
    return InTransaction([this] {
        std::map<std::pair<std::string, std::string>, int64_t> Heads;
        {
            auto Query = NewQuery(
                "SELECT sender_instance_id,sender_boot_nonce,last_seq FROM lan_replay_heads;");
            Query->Open();
            for (; !Query->Eof(); Query->Next())
                Heads[{Query->AsString("sender_instance_id"),
                       Query->AsString("sender_boot_nonce")}] = Query->AsInt64("last_seq");
        }
        ExecDirect("DELETE FROM lan_replay_heads;");
        ExecDirect("DELETE FROM lan_replay_requests;");
        return Heads;
    });
}

// Upserts one cursor per peer device. With (A, 50) stored, saving (A, 40) keeps 50, while saving
// (B, 3) gives (B, 3); updated_at_ms is refreshed every time. Invalid identities or a negative
// sequence throw.
void TLanSyncStore::SavePeerCursor(const std::string &APeerDeviceId,
                                   const std::string &AEventGeneration, int64_t AThroughSequence)
{
    if (!ValidId(APeerDeviceId) || !ValidId(AEventGeneration) || AThroughSequence < 0)
        throw EPosError("LAN peer cursor is invalid.");
    InTransaction([&] {
        // Within one generation the cursor only moves forward; a new generation starts over.
        auto Query = NewQuery(
            "INSERT INTO lan_peer_cursors(peer_device_id,event_generation,through_seq,"
            "updated_at_ms) VALUES(:peer,:generation,:seq,:now) ON CONFLICT(peer_device_id) DO "
            "UPDATE SET through_seq=CASE WHEN event_generation=excluded.event_generation THEN "
            "MAX(through_seq,excluded.through_seq) ELSE excluded.through_seq END,"
            "event_generation=excluded.event_generation,updated_at_ms=excluded.updated_at_ms;");
        Query->BindValue("peer", TSqlValue::Text(APeerDeviceId));
        Query->BindValue("generation", TSqlValue::Text(AEventGeneration));
        Query->BindValue("seq", TSqlValue::Integer(AThroughSequence));
        Query->BindValue("now", TSqlValue::Integer(LanSyncUnixMsNow(FClock)));
        Query->ExecSQL();
    });
}

// Returns false, leaving an empty generation and 0, when the peer has no row; the peer id is not
// validated here and simply matches nothing.
bool TLanSyncStore::LoadPeerCursor(const std::string &APeerDeviceId, std::string &AEventGeneration,
                                   int64_t &AThroughSequence)
{
    AEventGeneration.clear();
    AThroughSequence = 0;
    return InTransaction([&] {
        auto Query = NewQuery("SELECT event_generation,through_seq FROM lan_peer_cursors WHERE "
                              "peer_device_id=:peer;");
        Query->BindValue("peer", TSqlValue::Text(APeerDeviceId));
        Query->Open();
        if (Query->Eof())
            return false;
        AEventGeneration = Query->AsString("event_generation");
        AThroughSequence = Query->AsInt64("through_seq");
        return true;
    });
}
