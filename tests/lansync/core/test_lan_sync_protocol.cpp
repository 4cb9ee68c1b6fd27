// LAN wire formats: identifiers and the clock, key lookup, sealing and opening envelopes with
// every open result, the envelope parser's steps, events, requests, responses and presence.
#include "uLanSyncTestSupport.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

TEST(LanSyncIdentifierTest, TheRuleAndItsBounds)
{
    // Letters, digits and '-', '.', ':' and '_' are allowed. Length must be from 6 to 200
    // inclusive. A space, a slash or any non-ASCII byte fails.
    const std::vector<std::pair<std::string, bool>> Cases = {{"Ab9-.:_", true},
                                                             {"abcdef", true},
                                                             {"abcde", false},
                                                             {std::string(200, 'x'), true},
                                                             {std::string(201, 'x'), false},
                                                             {"abc def", false},
                                                             {"abc/def", false},
                                                             {"caf\xc3\xa9-1", false},
                                                             {"", false}};
    for (const auto &[Value, Valid] : Cases)
        EXPECT_EQ(LanSyncValidIdentifier(Value, 6, 200), Valid) << Value;
    // A minimum of 0 lets the empty string pass.
    EXPECT_TRUE(LanSyncValidIdentifier("", 0, 10));
}

TEST(LanSyncIdentifierTest, ClockAndUuids)
{
    TTestClock TestClock;
    TestClock.Now = {2024, 6, 1, 8, 20, 0, 123, 6};
    // The milliseconds field, 123, appears as the last three digits of the Unix milliseconds.
    EXPECT_EQ(LanSyncUnixMsNow(TestClock), 1717230000123);
    TestClock.Now = {1970, 1, 1, 0, 0, 1, 0, 4};
    // One second past the epoch gives 1000 ms.
    EXPECT_EQ(LanSyncUnixMsNow(TestClock), 1000);

    // Twenty UUIDs are checked: each is 36 characters, with hyphens at 8, 13, 18 and 23 and
    // lower-case hex digits everywhere else.
    for (int Round = 0; Round < 20; ++Round) {
        const std::string Uuid = LanSyncNewUuid();
        ASSERT_EQ(Uuid.size(), 36u);
        for (size_t Index = 0; Index < Uuid.size(); ++Index) {
            const bool Hyphen = Index == 8 || Index == 13 || Index == 18 || Index == 23;
            EXPECT_TRUE(Hyphen ? Uuid[Index] == '-' : std::isxdigit(Uuid[Index]) != 0) << Uuid;
            EXPECT_FALSE(std::isupper(Uuid[Index])) << Uuid;
        }
    }
}

TEST(LanSyncKeyRingTest, LookupRules)
{
    // 31 bytes, one short of the 32 a usable key needs, so it is never found and never chosen as
    // current.
    TLanSyncKey ShortKey = LanTestKey("key-short");
    ShortKey.KeyBytes = TLanSyncSecret(TLanSyncBytes(31, 1));
    // "key-prev-a" appears twice. The earlier, previous entry expires at 1000 and decides every
    // lookup of that id, so the later current entry with the same id is never returned.
    TLanSyncKeyRing Ring = {LanTestKey("key-prev-a", lskrPrevious, 1000), ShortKey,
                            LanTestKey("key-prev-b", lskrPrevious, 0),
                            LanTestKey("key-cur-1", lskrCurrent, 500),
                            LanTestKey("key-prev-a", lskrCurrent)};
    struct TCase {
        std::string KeyId;
        int64_t Now;
        bool Found;
        bool Expired;
    };
    // A previous key is valid only before its expiry: at 999 it is found, at 1000 it is expired.
    // An expiry of 0 never expires. A current key is found at 10000 despite its 500 expiry. Ids
    // match case-sensitively.
    const std::vector<TCase> Cases = {
        {"key-prev-a", 999, true, false},     {"key-prev-a", 1000, false, true},
        {"key-prev-b", 1 << 30, true, false}, {"key-cur-1", 10000, true, false},
        {"key-short", 0, false, false},       {"KEY-CUR-1", 0, false, false},
        {"key-none", 0, false, false}};
    for (const TCase &Case : Cases) {
        // The preset key and the preset Expired flag show that both outputs are overwritten: Key
        // is cleared when nothing is found.
        TLanSyncKey Key = LanTestKey("left-over");
        bool Expired = true;
        EXPECT_EQ(LanSyncFindKey(Ring, Case.KeyId, Case.Now, Key, Expired), Case.Found)
            << Case.KeyId << " at " << Case.Now;
        EXPECT_EQ(Expired, Case.Expired) << Case.KeyId;
        EXPECT_EQ(Key.KeyId, Case.Found ? Case.KeyId : "");
        EXPECT_EQ(Key.KeyBytes.Size(), Case.Found ? 32u : 0u);
    }

    // The first current key of 32 bytes; a short current key is passed over.
    TLanSyncKey Current;
    TLanSyncKeyRing Shorter = {ShortKey, LanTestKey("key-next")};
    ASSERT_TRUE(LanSyncCurrentKey(Shorter, Current));
    EXPECT_EQ(Current.KeyId, "key-next");
    TLanSyncKeyRing OnlyPrevious = {LanTestKey("key-prev-b", lskrPrevious)};
    // With no current key the call fails and clears the output key.
    EXPECT_FALSE(LanSyncCurrentKey(OnlyPrevious, Current));
    EXPECT_TRUE(Current.KeyId.empty());

    LanSyncWipeKeyRing(Ring);
    EXPECT_TRUE(Ring.empty());
}

class LanSyncEnvelopeTest : public ::testing::Test {
protected:
    TLanSyncNodeIdentity FTillA = LanTestTill('a');
    TLanSyncNodeIdentity FTillB = LanTestTill('b');
    // The default key and a previous key that expires at 5000, which lets the tests open envelopes
    // sealed with either.
    TLanSyncKeyRing FRing = {LanTestKey(), LanTestKey("key-2023-z", lskrPrevious, 5000)};

    // Seals from till A to till B with request sequence 1 and method POST. A null nonce source
    // gives a fresh nonce on each call.
    std::string Seal(const std::string &APlain = LanTestRequestJson(),
                     const TLanSyncKey &AKey = LanTestKey(),
                     TLanSyncNonceSource ANonceSource = nullptr)
    {
        std::string Json;
        std::string Error;
        EXPECT_TRUE(
            LanSyncSealEnvelope(APlain, "POST", FTillA, FTillB, 1, AKey, Json, Error, ANonceSource))
            << Error;
        return Json;
    }

    // Opens as till B at time 1000 unless told otherwise, and returns only the open result and the
    // error.
    TLanSyncOpenResult Open(const std::string &AJson, std::string &AError,
                            const std::string &AMethod = "POST", int64_t ANow = 1000)
    {
        TLanSyncEnvelope Envelope;
        std::string Plain;
        return LanSyncOpenEnvelope(AJson, AMethod, FTillB, FRing, ANow, Envelope, Plain, AError);
    }

    // The edit is re-serialised compactly. The ordered JSON type keeps the member order, so only
    // the edited value changes.
    static std::string Changed(const std::string &AJson, const std::function<void(TJson &)> &AEdit)
    {
        TJson Json = TJson::parse(AJson);
        AEdit(Json);
        return Json.dump();
    }
};

TEST_F(LanSyncEnvelopeTest, SealedBytesAreTheSameOnEveryTill)
{
    // A fixed nonce and key make the sealed output the same on every run, so the tag can be
    // pinned.
    const TJson Json = TJson::parse(Seal(LanTestRequestJson(), LanTestKey(), &LanTestFixedNonce));
    EXPECT_EQ(Json["tag_base64"], "O7XTTGKFjkDw4gRCGGnpcQ==");
    EXPECT_EQ(Json["nonce_base64"], "AAECAwQFBgcICQoL");
    // Members in their fixed order.
    std::vector<std::string> Keys;
    for (const auto &Item : Json.items())
        Keys.push_back(Item.key());
    EXPECT_EQ(Keys, (std::vector<std::string>{
                        "protocol_version", "site_id", "till_group_number", "sender_device_id",
                        "sender_instance_id", "sender_boot_nonce", "sender_event_generation",
                        "receiver_device_id", "receiver_boot_nonce", "request_seq", "key_id",
                        "nonce_base64", "ciphertext_base64", "tag_base64"}));
}

TEST_F(LanSyncEnvelopeTest, OpensWhatWasSealedForIt)
{
    // A non-ASCII plaintext must come back byte for byte.
    const std::string Json = Seal("{\"x\":\"\xc3\xa9\"}");
    TLanSyncEnvelope Envelope;
    std::string Plain;
    std::string Error;
    ASSERT_EQ(LanSyncOpenEnvelope(Json, "POST", FTillB, FRing, 1000, Envelope, Plain, Error),
              lsorAccepted)
        << Error;
    EXPECT_EQ(Plain, "{\"x\":\"\xc3\xa9\"}");
    EXPECT_TRUE(Error.empty());
    EXPECT_EQ(Envelope.SenderInstanceId, "inst-a-0001");
    EXPECT_EQ(Envelope.RequestSequence, 1);
    // Each sealing takes a fresh nonce.
    EXPECT_NE(TJson::parse(Seal())["nonce_base64"], TJson::parse(Seal())["nonce_base64"]);
}

TEST_F(LanSyncEnvelopeTest, EveryAuthenticatedFieldAndTheMethodCount)
{
    // Adding this key means the changed key_id still finds a key, so the open fails at the tag and
    // not as an unknown key.
    FRing.push_back(LanTestKey("key-2024-b"));
    const std::string Json = Seal();
    struct TCase {
        const char *Key;
        TJson Value;
        std::function<void(TLanSyncNodeIdentity &)> Route; // what the receiver must expect
    };
    // Routing and receiver fields come with a Route that makes the receiver expect the changed
    // value. That carries the open past the addressing checks, so every case fails at
    // authentication. Sender fields and the sequence need no Route.
    const std::vector<TCase> Cases = {
        {"site_id", "site-0002", [](TLanSyncNodeIdentity &A) { A.SiteId = "site-0002"; }},
        {"till_group_number", 8, [](TLanSyncNodeIdentity &A) { A.TillGroupNumber = 8; }},
        {"sender_device_id", "till-c-0001", nullptr},
        {"sender_instance_id", "inst-c-0001", nullptr},
        {"sender_boot_nonce", "boot-c-0001", nullptr},
        {"sender_event_generation", "gen-c-0001", nullptr},
        {"receiver_device_id", "till-d-0001",
         [](TLanSyncNodeIdentity &A) { A.DeviceId = "till-d-0001"; }},
        {"receiver_boot_nonce", "boot-d-0001",
         [](TLanSyncNodeIdentity &A) { A.BootNonce = "boot-d-0001"; }},
        {"request_seq", 2, nullptr},
        {"key_id", "key-2024-b", nullptr},
    };
    for (const TCase &Case : Cases) {
        TLanSyncNodeIdentity Receiver = FTillB;
        if (Case.Route)
            Case.Route(Receiver);
        TLanSyncEnvelope Envelope;
        std::string Plain = "left over";
        std::string Error;
        EXPECT_EQ(LanSyncOpenEnvelope(Changed(Json, [&](TJson &A) { A[Case.Key] = Case.Value; }),
                                      "POST", Receiver, FRing, 1000, Envelope, Plain, Error),
                  lsorAuthenticationFailed)
            << Case.Key;
        EXPECT_EQ(Error, "LAN envelope authentication failed.");
        EXPECT_TRUE(Plain.empty());
    }
    std::string Error;
    // The method is bound into authentication: an envelope sealed for POST will not open as
    // "RESPONSE".
    EXPECT_EQ(Open(Json, Error, "RESPONSE"), lsorAuthenticationFailed);
    EXPECT_EQ(
        Open(Changed(Json, [](TJson &A) { A["tag_base64"] = "AAAAAAAAAAAAAAAAAAAAAA=="; }), Error),
        lsorAuthenticationFailed);
}

TEST_F(LanSyncEnvelopeTest, OpenResultsOtherThanAuthentication)
{
    const std::string Wrong = "LAN envelope is addressed to another peer.";
    const std::string Json = Seal();
    std::string Error;
    // Sent by this till to itself, and to an earlier run of the receiver.
    EXPECT_EQ(Open(Changed(Json, [](TJson &A) { A["sender_device_id"] = "till-b-0001"; }), Error),
              lsorWrongPeer);
    EXPECT_EQ(Error, Wrong);
    EXPECT_EQ(
        Open(Changed(Json, [](TJson &A) { A["receiver_boot_nonce"] = "boot-b-0000"; }), Error),
        lsorWrongPeer);
    // The device-id comparison is case-sensitive.
    EXPECT_EQ(Open(Changed(Json, [](TJson &A) { A["receiver_device_id"] = "TILL-B-0001"; }), Error),
              lsorWrongPeer);
    // Unlike the authentication test, the receiver is not rerouted here, so a different group
    // number is a wrong peer.
    EXPECT_EQ(Open(Changed(Json, [](TJson &A) { A["till_group_number"] = 8; }), Error),
              lsorWrongPeer);

    // Keys: unknown, previous and expired, previous without expiry, previous not yet expired.
    EXPECT_EQ(Open(Changed(Json, [](TJson &A) { A["key_id"] = "key-2025-q"; }), Error),
              lsorUnknownKey);
    EXPECT_EQ(Error, "LAN key is not available.");
    // A previous key can still seal. Opening it is refused from its expiry at 5000 onward and
    // accepted at 4999.
    const std::string Previous = Seal(LanTestRequestJson(), LanTestKey("key-2023-z"));
    EXPECT_EQ(Open(Previous, Error, "POST", 5000), lsorExpiredKey);
    EXPECT_EQ(Error, "LAN key has expired.");
    EXPECT_EQ(Open(Previous, Error, "POST", 4999), lsorAccepted);
    FRing[1].ExpiresAtUnixMs = 0;
    // Once its expiry is cleared to 0, the previous key opens at any time.
    EXPECT_EQ(Open(Previous, Error, "POST", 1LL << 50), lsorAccepted);

    // An empty object fails on the protocol version before any other field is checked.
    EXPECT_EQ(Open("{}", Error), lsorMalformed);
    EXPECT_EQ(Error, "Unsupported LAN protocol version.");
}

TEST_F(LanSyncEnvelopeTest, SealingRefusesMismatchedIdentitiesAndKeys)
{
    const std::string Refused = "LAN envelope identities or key are invalid.";
    TLanSyncKey ShortKey = LanTestKey();
    ShortKey.KeyBytes = TLanSyncSecret(TLanSyncBytes(16, 1));
    TLanSyncNodeIdentity OtherSite = FTillB;
    OtherSite.SiteId = "site-0002";
    TLanSyncNodeIdentity OtherGroup = FTillB;
    OtherGroup.TillGroupNumber = 8;
    struct TCase {
        TLanSyncNodeIdentity Receiver;
        int64_t Sequence;
        TLanSyncKey Key;
        std::string Expected;
    };
    TLanSyncNodeIdentity Blank = FTillB;
    Blank.BootNonce.clear();
    // A receiver on another site or group, a sequence of 0, a key id containing a slash, or a
    // 16-byte key is refused with one message. A receiver with a blank boot nonce fails the field
    // rule instead.
    const std::vector<TCase> Cases = {
        {OtherSite, 1, LanTestKey(), Refused},
        {OtherGroup, 1, LanTestKey(), Refused},
        {FTillB, 0, LanTestKey(), Refused},
        {FTillB, 1, LanTestKey("key/1"), Refused},
        {FTillB, 1, ShortKey, Refused},
        {Blank, 1, LanTestKey(), "LAN protocol field is not valid for LAN sync."},
    };
    for (const TCase &Case : Cases) {
        std::string Json = "left over";
        std::string Error;
        EXPECT_FALSE(LanSyncSealEnvelope("{}", "POST", FTillA, Case.Receiver, Case.Sequence,
                                         Case.Key, Json, Error));
        EXPECT_EQ(Error, Case.Expected);
        // The output JSON is cleared on every refusal.
        EXPECT_TRUE(Json.empty());
    }
    // A previous key may seal; a plaintext too large for one message is refused.
    std::string Json;
    std::string Error;
    EXPECT_TRUE(LanSyncSealEnvelope("{}", "POST", FTillA, FTillB, 1,
                                    LanTestKey("key-2023-z", lskrPrevious), Json, Error));
    // A plaintext of the full ciphertext limit is refused, because once sealed and enveloped it no
    // longer fits the HTTP bound.
    EXPECT_FALSE(LanSyncSealEnvelope(std::string(LAN_SYNC_MAX_CIPHERTEXT_BYTES, 'x'), "POST",
                                     FTillA, FTillB, 1, LanTestKey(), Json, Error));
    EXPECT_EQ(Error, "LAN envelope exceeds the HTTP bound.");
    EXPECT_TRUE(Json.empty());
}

TEST_F(LanSyncEnvelopeTest, ParserStepsInOrder)
{
    const std::string Json = Seal();
    auto Set = [&](const char *AKey, TJson AValue) {
        return Changed(Json, [&](TJson &A) { A[AKey] = AValue; });
    };
    auto Without = [&](const char *AKey) {
        return Changed(Json, [&](TJson &A) { A.erase(AKey); });
    };
    const std::string Bounds = "LAN envelope fields are outside their bounds.";
    // Each edit targets one step, and the message shows which step fails first. Size comes first
    // (empty or 524289 bytes), then JSON syntax (including 100 levels of nesting), then object
    // shape, then version (must be the number 1), routing, identity types, nonce, ciphertext and
    // tag encodings, and finally value bounds.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"", "LAN envelope size is invalid."},
        {std::string(524289, ' '), "LAN envelope size is invalid."},
        {"{\"protocol_version\":1", "LAN envelope JSON is invalid."},
        {std::string(100, '[') + std::string(100, ']'), "LAN envelope JSON is invalid."},
        {"[1]", "LAN envelope must be an object."},
        {Set("protocol_version", 2), "Unsupported LAN protocol version."},
        {Set("protocol_version", "1"), "Unsupported LAN protocol version."},
        {Set("protocol_version", 1.5), "Unsupported LAN protocol version."},
        {Without("site_id"), "LAN envelope routing is incomplete."},
        {Set("till_group_number", "7"), "LAN envelope routing is incomplete."},
        {Without("sender_boot_nonce"), "LAN envelope identity is incomplete."},
        {Set("request_seq", "1"), "LAN envelope identity is incomplete."},
        {Set("key_id", nullptr), "LAN envelope identity is incomplete."},
        {Set("nonce_base64", "AAECAwQFBgcICQoLDA0ODw=="), "LAN envelope nonce is invalid."},
        {Set("nonce_base64", "AAECAwQFBgcICQo"), "LAN envelope nonce is invalid."},
        {Without("nonce_base64"), "LAN envelope nonce is invalid."},
        {Set("ciphertext_base64", "abc"), "LAN envelope ciphertext is invalid."},
        {Set("tag_base64", "AAECAwQFBgcICQoLDA0O"), "LAN envelope tag is invalid."},
        {Set("till_group_number", 0), Bounds},
        {Set("till_group_number", 10000), Bounds},
        {Set("till_group_number", 4294967303LL), Bounds},
        {Set("request_seq", 0), Bounds},
        {Set("request_seq", 18446744073709551615ULL), "LAN envelope identity is incomplete."},
        {Set("site_id", "site1"), Bounds},
        {Set("sender_event_generation", "gen a 0001"), Bounds},
        {Set("key_id", std::string(201, 'k')), Bounds},
    };
    for (const auto &[Text, Expected] : Cases) {
        TLanSyncEnvelope Envelope;
        Envelope.KeyId = "left over";
        std::string Error;
        EXPECT_FALSE(LanSyncParseEnvelopeJson(Text, Envelope, Error)) << Text.substr(0, 200);
        EXPECT_EQ(Error, Expected) << Text.substr(0, 200);
        // Failure also clears the fields that had been parsed, as the preset KeyId shows.
        EXPECT_TRUE(Envelope.KeyId.empty() && Envelope.Cipher.Ciphertext.empty());
    }
    // An empty ciphertext is a valid one.
    TLanSyncEnvelope Envelope;
    std::string Error;
    EXPECT_TRUE(LanSyncParseEnvelopeJson(Set("ciphertext_base64", ""), Envelope, Error)) << Error;
    // Building from the parsed envelope reproduces the input exactly, so parse and build
    // round-trip.
    EXPECT_EQ(LanSyncBuildEnvelopeJson(Envelope), Set("ciphertext_base64", ""));
}

// ---- Events, requests and responses ----

TJson EventJson()
{
    // The one valid event used throughout. It is edited to test each field rule.
    return TJson::parse(R"({"event_id":"evt-0001","origin_device_id":"till-a-0001",
        "event_generation":"gen-a-0001","event_seq":1,"event_type":"ATTENDANCE_SHIFT_UPSERT",
        "entity_id":"shift-0000000001","occurred_at":"2024-06-01T08:20:00Z",
        "payload":{"staff":"Ann","minutes":480}})");
}

// Replaces only the events array of the shared test request, keeping its cursor and limit.
std::string RequestWith(const TJson &AEvents)
{
    TJson Request = TJson::parse(LanTestRequestJson());
    Request["events"] = AEvents;
    return Request.dump();
}

// Wraps one edited event in a request, expects the parse to fail, and returns the parser's
// message.
std::string EventError(const std::function<void(TJson &)> &AEdit)
{
    TJson Event = EventJson();
    AEdit(Event);
    TLanSyncExchangeRequest Request;
    std::string Error;
    EXPECT_FALSE(
        LanSyncParseExchangeRequestJson(RequestWith(TJson::array({Event})), Request, Error));
    return Error;
}

TEST(LanSyncEventTest, RoundTripKeepsPayloadAndOrder)
{
    const std::string Text = RequestWith(TJson::array({EventJson(), EventJson()}));
    TLanSyncExchangeRequest Request;
    std::string Error;
    ASSERT_TRUE(LanSyncParseExchangeRequestJson(Text, Request, Error)) << Error;
    ASSERT_EQ(Request.Events.size(), 2u);
    // The payload is kept as compact JSON text in its original member order.
    EXPECT_EQ(Request.Events[0].PayloadJson, R"({"staff":"Ann","minutes":480})");
    EXPECT_EQ(Request.Events[0].EntityId, "shift-0000000001");
    // Building the parsed request gives back the exact input bytes.
    EXPECT_EQ(LanSyncBuildExchangeRequestJson(Request), Text);
}

TEST(LanSyncEventTest, FieldRules)
{
    const std::string Incomplete = "LAN event fields are incomplete.";
    const std::string Bounds = "LAN event fields are outside their bounds.";
    using TEdit = std::function<void(TJson &)>;
    // A missing or mistyped field, including a payload that is not an object, is "incomplete". A
    // value that breaks a rule is "outside bounds": another event type, a lower-case type, an
    // entity id one digit short, a time with no Z or over 40 characters, a sequence of 0, an id
    // containing a space, or a payload with a 65536-character string.
    const std::vector<std::pair<TEdit, std::string>> Cases = {
        {[](TJson &A) { A = 5; }, "LAN event must be an object."},
        {[](TJson &A) { A.erase("occurred_at"); }, Incomplete},
        {[](TJson &A) { A["event_seq"] = "1"; }, Incomplete},
        {[](TJson &A) { A["payload"] = "{}"; }, Incomplete},
        {[](TJson &A) { A["payload"] = TJson::array(); }, Incomplete},
        {[](TJson &A) { A["event_type"] = "ATTENDANCE_SHIFT_DELETE"; }, Bounds},
        {[](TJson &A) { A["event_type"] = "attendance_shift_upsert"; }, Bounds},
        {[](TJson &A) { A["entity_id"] = "shift-000000001"; }, Bounds},
        {[](TJson &A) { A["occurred_at"] = "2024-06-01T08:20:00"; }, Bounds},
        {[](TJson &A) { A["occurred_at"] = std::string(41, 'x'); }, Bounds},
        {[](TJson &A) { A["event_seq"] = 0; }, Bounds},
        {[](TJson &A) { A["event_id"] = "evt 01"; }, Bounds},
        {[](TJson &A) {
             A["payload"] = {{"text", std::string(65536, 'x')}};
         },
         Bounds},
    };
    for (const auto &[Edit, Expected] : Cases)
        EXPECT_EQ(EventError(Edit), Expected);
    // 40 characters of any kind are a time text.
    TLanSyncExchangeRequest Request;
    std::string Error;
    TJson Event = EventJson();
    Event["occurred_at"] = std::string(40, '~');
    EXPECT_TRUE(LanSyncParseExchangeRequestJson(RequestWith(TJson::array({Event})), Request, Error))
        << Error;
}

TEST(LanSyncEventTest, BuildersRefuseTooManyEventsAndBadPayloads)
{
    TLanSyncEvent Event;
    // The builder checks each payload on its own and throws instead of returning false.
    Event.PayloadJson = "[1]";
    TLanSyncExchangeRequest Request;
    Request.Events = {Event};
    EXPECT_THROW(
        {
            try {
                LanSyncBuildExchangeRequestJson(Request);
            } catch (const EPosError &Error) {
                EXPECT_STREQ(Error.what(), "LAN event payload must be an object.");
                throw;
            }
        },
        EPosError);
    Request.Events[0].PayloadJson = "not json";
    // Text that is not JSON also throws, though the message is not pinned.
    EXPECT_ANY_THROW(LanSyncBuildExchangeRequestJson(Request));

    TLanSyncExchangeResponse Response;
    Event.PayloadJson = "{}";
    // 101 events are one over the limit: the response builder refuses them with an exception.
    Response.Events.assign(101, Event);
    try {
        LanSyncBuildExchangeResponseJson(Response);
        ADD_FAILURE() << "101 events were written";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "A LAN exchange cannot contain more than 100 events.");
    }
}

TEST(LanSyncRequestTest, ParserSteps)
{
    const std::string Cursor = "LAN request cursor or limit is outside bounds.";
    // A request of 393218 bytes is already too large. A cursor that is missing or not an object is
    // reported before the generation. A null generation needs sequence 0. The limit must be a
    // number from 1 to 100.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"", "LAN request size is invalid."},
        {"{" + std::string(393216, ' ') + "}", "LAN request size is invalid."},
        {"{", "LAN request JSON is invalid."},
        {"[]", "LAN request must be an object."},
        {R"({"events":[],"limit":1})", "LAN request cursor is missing."},
        {R"({"after":[],"events":[],"limit":1})", "LAN request cursor is missing."},
        {R"({"after":{"event_seq":0},"events":[],"limit":1})",
         "LAN request generation is missing."},
        {R"({"after":{"event_generation":5,"event_seq":0},"events":[],"limit":1})",
         "LAN request generation is invalid."},
        {R"({"after":{"event_generation":null},"events":[],"limit":1})",
         "LAN request cursor or limit is invalid."},
        {R"({"after":{"event_generation":null,"event_seq":0},"events":[],"limit":"1"})",
         "LAN request cursor or limit is invalid."},
        {R"({"after":{"event_generation":null,"event_seq":5},"events":[],"limit":1})", Cursor},
        {R"({"after":{"event_generation":"gen-a-0001","event_seq":-1},"events":[],"limit":1})",
         Cursor},
        {R"({"after":{"event_generation":"gen a","event_seq":1},"events":[],"limit":1})", Cursor},
        {R"({"after":{"event_generation":null,"event_seq":0},"events":[],"limit":0})", Cursor},
        {R"({"after":{"event_generation":null,"event_seq":0},"events":[],"limit":101})", Cursor},
        {R"({"after":{"event_generation":null,"event_seq":0},"limit":1})",
         "LAN events must be an array."},
        {R"({"after":{"event_generation":null,"event_seq":0},"events":{},"limit":1})",
         "LAN events must be an array."},
        {RequestWith(TJson(std::vector<TJson>(101, EventJson()))), "LAN event count exceeds 100."},
    };
    for (const auto &[Text, Expected] : Cases) {
        TLanSyncExchangeRequest Request;
        // The preset limit shows that a failed parse resets it to 0.
        Request.Limit = 7;
        std::string Error;
        EXPECT_FALSE(LanSyncParseExchangeRequestJson(Text, Request, Error)) << Text.substr(0, 120);
        EXPECT_EQ(Error, Expected) << Text.substr(0, 120);
        EXPECT_EQ(Request.Limit, 0);
    }
    TLanSyncExchangeRequest Request;
    std::string Error;
    ASSERT_TRUE(LanSyncParseExchangeRequestJson(
        R"({"after":{"event_generation":"gen-b-0001","event_seq":12},"events":[],"limit":100})",
        Request, Error));
    EXPECT_EQ(Request.AfterEventGeneration, "gen-b-0001");
    EXPECT_EQ(Request.AfterEventSequence, 12);
    // An empty generation with sequence 0 and limit 100 builds the shared test request.
    EXPECT_EQ(LanSyncBuildExchangeRequestJson(TLanSyncExchangeRequest{"", 0, {}, 100}),
              LanTestRequestJson());
}

TEST(LanSyncResponseTest, ParserStepsAndRoundTrip)
{
    // Field order: ok, ack generation and sequence, events, cursor generation and sequence,
    // has_more, server time. The built JSON follows this same order.
    TLanSyncExchangeResponse Response{true, "gen-a-0001",          4, {}, "gen-b-0001", 9,
                                      true, "2024-06-01T08:20:00Z"};
    const std::string Text = LanSyncBuildExchangeResponseJson(Response);
    EXPECT_EQ(Text,
              R"({"ok":true,"ack":{"event_generation":"gen-a-0001","through_event_seq":4},)"
              R"("events":[],"cursor":{"event_generation":"gen-b-0001",)"
              R"("through_event_seq":9,"has_more":true},"server_time":"2024-06-01T08:20:00Z"})");
    TLanSyncExchangeResponse Read;
    std::string Error;
    ASSERT_TRUE(LanSyncParseExchangeResponseJson(Text, Read, Error)) << Error;
    EXPECT_EQ(LanSyncBuildExchangeResponseJson(Read), Text);

    auto Edited = [&](const std::function<void(TJson &)> &AEdit) {
        TJson Json = TJson::parse(Text);
        AEdit(Json);
        return Json.dump();
    };
    const std::string Incomplete = "LAN response fields are incomplete.";
    const std::string Bounds = "LAN response values are outside bounds.";
    // Only an "ok" that is the boolean true is accepted. A wrong type or a missing member is
    // "incomplete". An empty ack generation, a negative cursor sequence or a time without the T
    // and Z form is "outside bounds".
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"", "LAN response JSON is invalid."},
        {"1", "LAN response must be an object."},
        {Edited([](TJson &A) { A["ok"] = false; }), Incomplete},
        {Edited([](TJson &A) { A["ok"] = 1; }), Incomplete},
        {Edited([](TJson &A) { A["ack"] = "x"; }), Incomplete},
        {Edited([](TJson &A) { A["cursor"].erase("has_more"); }), Incomplete},
        {Edited([](TJson &A) { A["ack"]["through_event_seq"] = "4"; }), Incomplete},
        {Edited([](TJson &A) { A.erase("server_time"); }), Incomplete},
        {Edited([](TJson &A) { A.erase("events"); }), "LAN events must be an array."},
        {Edited([](TJson &A) { A["events"] = std::vector<TJson>(101, EventJson()); }),
         "LAN event count exceeds 100."},
        {Edited([](TJson &A) {
             A["events"] = {EventJson(), 3};
         }),
         "LAN event must be an object."},
        {Edited([](TJson &A) { A["ack"]["event_generation"] = ""; }), Bounds},
        {Edited([](TJson &A) { A["cursor"]["through_event_seq"] = -1; }), Bounds},
        {Edited([](TJson &A) { A["server_time"] = "2024-06-01 08:20:00"; }), Bounds},
    };
    for (const auto &[Json, Expected] : Cases) {
        TLanSyncExchangeResponse Parsed;
        EXPECT_FALSE(LanSyncParseExchangeResponseJson(Json, Parsed, Error)) << Json;
        EXPECT_EQ(Error, Expected) << Json;
        // A failed parse leaves Ok false.
        EXPECT_FALSE(Parsed.Ok);
    }
}

// ---- Presence ----

TLanSyncPresenceMetadata Metadata()
{
    // Signed fields with an empty signature, which LanSyncSignPresence fills in.
    return {"site-0001",  7,     "till-a-0001", "inst-a-0001", "boot-a-0001",
            "gen-a-0001", 47778, "key-2024-a",  1717230000000, ""};
}

TEST(LanSyncPresenceTest, SignatureIsPinnedAndVerifiesWithinThirtySeconds)
{
    TLanSyncPresenceMetadata Signed = Metadata();
    ASSERT_TRUE(LanSyncSignPresence(Signed, LanTestKey()));
    EXPECT_EQ(Signed.SignatureBase64, "oEDHSMzzgo47xcbuL00w48zG3fxCAU6i97dlE965sTQ=");

    const TLanSyncKeyRing Ring = {LanTestKey()};
    const int64_t Sent = Signed.SentAtUnixMs;
    // The sent time may differ from now by up to 30000 ms either way, both ends included. 30001 ms
    // fails.
    for (const auto &[Now, Valid] : std::vector<std::pair<int64_t, bool>>{{Sent, true},
                                                                          {Sent + 30000, true},
                                                                          {Sent - 30000, true},
                                                                          {Sent + 30001, false},
                                                                          {Sent - 30001, false}})
        EXPECT_EQ(LanSyncVerifyPresence(Signed, Ring, Now), Valid) << Now - Sent;
}

TEST(LanSyncPresenceTest, RefusedSignaturesAndKeys)
{
    TLanSyncPresenceMetadata Signed = Metadata();
    ASSERT_TRUE(LanSyncSignPresence(Signed, LanTestKey()));
    const int64_t Now = Signed.SentAtUnixMs;
    const TLanSyncKeyRing Ring = {LanTestKey()};

    TLanSyncPresenceMetadata Changed = Signed;
    // Changing any signed field, here the port, invalidates the signature.
    Changed.SyncPort = 47779;
    EXPECT_FALSE(LanSyncVerifyPresence(Changed, Ring, Now));
    Changed = Signed;
    TLanSyncBytes Short;
    ASSERT_TRUE(LanSyncBase64Decode(Signed.SignatureBase64, Short));
    Short.pop_back();
    // A signature one byte short fails, as does a valid one with a trailing newline.
    Changed.SignatureBase64 = LanSyncBase64Encode(Short);
    EXPECT_FALSE(LanSyncVerifyPresence(Changed, Ring, Now));
    Changed.SignatureBase64 = Signed.SignatureBase64 + "\n";
    EXPECT_FALSE(LanSyncVerifyPresence(Changed, Ring, Now));
    EXPECT_FALSE(LanSyncVerifyPresence(Signed, {LanTestKey("key-2024-b")}, Now));
    // A previous key that expires exactly at Now no longer verifies. One that expires at Now + 1
    // still does.
    EXPECT_FALSE(LanSyncVerifyPresence(Signed, {LanTestKey("key-2024-a", lskrPrevious, Now)}, Now));
    EXPECT_TRUE(
        LanSyncVerifyPresence(Signed, {LanTestKey("key-2024-a", lskrPrevious, Now + 1)}, Now));
    // The most negative time fails rather than landing inside the window.
    EXPECT_FALSE(LanSyncVerifyPresence(Signed, Ring, std::numeric_limits<int64_t>::min()));

    // Only a current key of the metadata's id signs.
    TLanSyncPresenceMetadata Unsigned = Metadata();
    Unsigned.SignatureBase64 = "stale";
    // Signing needs a current key whose id matches the metadata. A refusal also clears any stale
    // signature.
    EXPECT_FALSE(LanSyncSignPresence(Unsigned, LanTestKey("key-2024-a", lskrPrevious)));
    EXPECT_TRUE(Unsigned.SignatureBase64.empty());
    EXPECT_FALSE(LanSyncSignPresence(Unsigned, LanTestKey("key-2024-b")));
    Unsigned.SyncPort = 0;
    // A sync port of 0 cannot be signed even with the right key.
    EXPECT_FALSE(LanSyncSignPresence(Unsigned, LanTestKey()));
    EXPECT_TRUE(Unsigned.SignatureBase64.empty());
}

} // namespace
