// The message layer: identifiers, key ring, envelopes, event/request/response JSON, presence.
#include "uLanSyncProtocol.h"

#include "uClock.h"
#include "uJsonRead.h"
#include "uSystem.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <limits>

// The authenticated data binds this path through AadOf, so every till of a group must use the same
// text or every envelope fails authentication.
const char LAN_SYNC_EXCHANGE_PATH[] = "/zelko-lan/v1/events/exchange";
// Seal and open bind the method text into the authenticated data, so an envelope only opens when
// the opener passes the same method text the sealer used.
const char LAN_SYNC_METHOD_REQUEST[] = "POST";
const char LAN_SYNC_METHOD_RESPONSE[] = "RESPONSE";
// ParseEvent accepts only this event type; any other type is refused as out of bounds.
const char LAN_SYNC_EVENT_TYPE_SHIFT[] = "ATTENDANCE_SHIFT_UPSERT";

namespace {

using TJson = nlohmann::ordered_json;

// Identifier lengths are inclusive: 6 to 200 characters from the set LanSyncValidIdentifier
// allows.
constexpr int32_t MIN_IDENTIFIER = 6;
constexpr int32_t MAX_IDENTIFIER = 200;
// The parser requires a nonce of exactly this size, and NextNonce draws this many random bytes
// when no source is given.
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;
// Every key ring entry must hold this many bytes to be used. Presence signatures must also decode
// to this length, which is the HMAC-SHA-256 output size.
constexpr size_t KEY_BYTES = 32;
// Presence is refused when its send time is more than 30 seconds away from now in either
// direction.
constexpr int64_t PRESENCE_WINDOW_MS = 30000;
// Deeper nesting than any message of ours needs is refused before it is parsed.
constexpr int MAX_JSON_DEPTH = 64;

bool Identifier(const std::string &AValue)
{
    return LanSyncValidIdentifier(AValue, MIN_IDENTIFIER, MAX_IDENTIFIER);
}

// Both bounds are inclusive.
bool TextLengthWithin(const std::string &AValue, size_t AMin, size_t AMax)
{
    return AValue.size() >= AMin && AValue.size() <= AMax;
}

// The depth test runs before parsing, so deeply nested text never reaches the parser. Parsing with
// exceptions disabled marks bad text as discarded instead of throwing. On failure AValue may hold
// that discarded value, so callers only trust it on true.
bool ParseJsonText(const std::string &AText, TJson &AValue)
{
    if (!JsonWithinDepth(AText, MAX_JSON_DEPTH))
        return false;
    try {
        AValue = TJson::parse(AText, nullptr, false);
    } catch (...) {
        return false;
    }
    return !AValue.is_discarded();
}

// These are the messages ReadObject returns, one for each rule in the order it tests them.
struct TObjectRules {
    size_t MaxBytes; // 0: the text has no size test of its own
    const char *SizeMessage;
    const char *JsonMessage;
    const char *ObjectMessage;
};

// The text read as one JSON object: nullptr, or the message of the first rule it breaks.
const char *ReadObject(const std::string &AText, const TObjectRules &ARules, TJson &ARoot)
{
    // A MaxBytes of 0 skips this test entirely. Empty text then fails at the JSON stage with
    // JsonMessage instead of SizeMessage.
    if (ARules.MaxBytes > 0 && (AText.empty() || AText.size() > ARules.MaxBytes))
        return ARules.SizeMessage;
    if (!ParseJsonText(AText, ARoot))
        return ARules.JsonMessage;
    if (!ARoot.is_object())
        return ARules.ObjectMessage;
    return nullptr;
}

// A non-object gives nullptr, so callers can look up a member of an unchecked value and treat a
// wrong type as missing.
const TJson *Member(const TJson &AObject, const char *AName)
{
    if (!AObject.is_object())
        return nullptr;
    const auto Found = AObject.find(AName);
    return Found == AObject.end() ? nullptr : &*Found;
}

// A member of the wrong type counts as missing. AValue is left untouched unless the call returns
// true.
bool TextMember(const TJson &AObject, const char *AName, std::string &AValue)
{
    const TJson *Value = Member(AObject, AName);
    if (!Value || !Value->is_string())
        return false;
    AValue = Value->get_ref<const std::string &>();
    return true;
}

// A JSON integer that fits 64 signed bits; anything else counts as missing.
bool NumberMember(const TJson &AObject, const char *AName, int64_t &AValue)
{
    const TJson *Value = Member(AObject, AName);
    if (!Value || !Value->is_number_integer())
        return false;
    // The library stores non-negative integers as unsigned. A value such as 9223372036854775808
    // exceeds int64 max and is refused rather than wrapped. Floats such as 1.0 fail
    // is_number_integer and never get here.
    if (Value->is_number_unsigned()) {
        const uint64_t Unsigned = Value->get<uint64_t>();
        if (Unsigned > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        AValue = static_cast<int64_t>(Unsigned);
        return true;
    }
    AValue = Value->get<int64_t>();
    return true;
}

// Only JSON true or false is accepted; 1 or "true" counts as missing.
bool FlagMember(const TJson &AObject, const char *AName, bool &AValue)
{
    const TJson *Value = Member(AObject, AName);
    if (!Value || !Value->is_boolean())
        return false;
    AValue = Value->get<bool>();
    return true;
}

bool InRange(int64_t AValue, int64_t AMin, int64_t AMax)
{
    return AValue >= AMin && AValue <= AMax;
}

// The three cipher buffers are zero-filled first. The whole envelope is then reset to defaults,
// which empties the identity strings without zero-filling them.
void WipeEnvelope(TLanSyncEnvelope &AEnvelope)
{
    LanSyncWipe(AEnvelope.Cipher.Nonce);
    LanSyncWipe(AEnvelope.Cipher.Ciphertext);
    LanSyncWipe(AEnvelope.Cipher.Tag);
    AEnvelope = TLanSyncEnvelope();
}

// The text length is capped before decoding, so oversized base64 is never decoded. The decoded
// length is then held to AMinBytes through AMaxBytes, and bytes outside that range are wiped
// before returning false.
bool DecodeSized(const TJson &AObject, const char *AName, size_t AMinBytes, size_t AMaxBytes,
                 size_t AMaxText, TLanSyncBytes &ABytes)
{
    std::string Text;
    if (!TextMember(AObject, AName, Text) || Text.size() > AMaxText ||
        !LanSyncBase64Decode(Text, ABytes))
        return false;
    if (ABytes.size() < AMinBytes || ABytes.size() > AMaxBytes) {
        LanSyncWipe(ABytes);
        return false;
    }
    return true;
}

// The envelope's header fields, the method and the fixed path together form the authenticated
// data. Changing any field sent in the clear therefore breaks the tag.
TLanSyncAadFields AadOf(const TLanSyncEnvelope &AEnvelope, const std::string &AMethod)
{
    return {AEnvelope, AMethod, LAN_SYNC_EXCHANGE_PATH};
}

// The exchange key is derived only from the group key and the clear site, group and key id fields.
// Sealer and opener therefore reach the same key from the envelope alone.
TLanSyncSecret ExchangeKey(const TLanSyncSecret &AKeyBytes, const TLanSyncEnvelope &AEnvelope)
{
    return LanSyncDeriveKey(AKeyBytes.Bytes(), AEnvelope.SiteId, AEnvelope.TillGroupNumber,
                            AEnvelope.KeyId, LAN_SYNC_EXCHANGE_INFO);
}

// A supplied source replaces the random draw. Its output is used as the nonce as returned.
TLanSyncBytes NextNonce(TLanSyncNonceSource ASource)
{
    return ASource ? ASource() : LanSyncRandomBytes(static_cast<int32_t>(NONCE_BYTES));
}

// ---- Events ----

TJson EventToJson(const TLanSyncEvent &AEvent)
{
    if (!JsonWithinDepth(AEvent.PayloadJson, MAX_JSON_DEPTH))
        throw EPosError("LAN event payload must be an object.");
    TJson Payload = TJson::parse(AEvent.PayloadJson);
    if (!Payload.is_object())
        throw EPosError("LAN event payload must be an object.");
    TJson Event = TJson::object();
    Event["event_id"] = AEvent.EventId;
    Event["origin_device_id"] = AEvent.OriginDeviceId;
    Event["event_generation"] = AEvent.EventGeneration;
    Event["event_seq"] = AEvent.EventSequence;
    Event["event_type"] = AEvent.EventType;
    Event["entity_id"] = AEvent.EntityId;
    Event["occurred_at"] = AEvent.OccurredAt;
    Event["payload"] = std::move(Payload);
    return Event;
}

// The count is checked before any event is converted, so an oversized batch throws before parsing
// any payload.
TJson EventsToJson(const TLanSyncEventArray &AEvents)
{
    if (AEvents.size() > LAN_SYNC_MAX_EVENTS)
        throw EPosError("A LAN exchange cannot contain more than 100 events.");
    TJson Events = TJson::array();
    for (const TLanSyncEvent &Event : AEvents)
        Events.push_back(EventToJson(Event));
    return Events;
}

// Checking runs in two stages: presence and type of every field, then bounds. The event is reset
// on each failure, so callers never see a half-filled event.
bool ParseEvent(const TJson &AValue, TLanSyncEvent &AEvent, std::string &AError)
{
    AEvent = TLanSyncEvent();
    if (!AValue.is_object()) {
        AError = "LAN event must be an object.";
        return false;
    }
    const TJson *Payload = Member(AValue, "payload");
    if (!TextMember(AValue, "event_id", AEvent.EventId) ||
        !TextMember(AValue, "origin_device_id", AEvent.OriginDeviceId) ||
        !TextMember(AValue, "event_generation", AEvent.EventGeneration) ||
        !NumberMember(AValue, "event_seq", AEvent.EventSequence) ||
        !TextMember(AValue, "event_type", AEvent.EventType) ||
        !TextMember(AValue, "entity_id", AEvent.EntityId) ||
        !TextMember(AValue, "occurred_at", AEvent.OccurredAt) || !Payload ||
        !Payload->is_object()) {
        AEvent = TLanSyncEvent();
        AError = "LAN event fields are incomplete.";
        return false;
    }
    // The payload is re-serialized compactly before the size test. The bound therefore applies to
    // this form, not to the original text's spacing.
    AEvent.PayloadJson = Payload->dump();
    // The entity id needs at least 16 characters, unlike the 6 of other identifiers. occurred_at
    // is tested only for a length of 20 to 40, not for a date format.
    if (!Identifier(AEvent.EventId) || !Identifier(AEvent.OriginDeviceId) ||
        !Identifier(AEvent.EventGeneration) || AEvent.EventSequence < 1 ||
        AEvent.EventType != LAN_SYNC_EVENT_TYPE_SHIFT ||
        !LanSyncValidIdentifier(AEvent.EntityId, 16, MAX_IDENTIFIER) ||
        !TextLengthWithin(AEvent.OccurredAt, 20, 40) ||
        AEvent.PayloadJson.size() > LAN_SYNC_MAX_PAYLOAD_BYTES) {
        AEvent = TLanSyncEvent();
        AError = "LAN event fields are outside their bounds.";
        return false;
    }
    return true;
}

// Parsing is all or nothing: the first bad element clears the array and leaves its own message in
// AError. A missing member arrives here as nullptr and fails as not an array.
bool ParseEvents(const TJson *AValue, TLanSyncEventArray &AEvents, std::string &AError)
{
    AEvents.clear();
    if (!AValue || !AValue->is_array()) {
        AError = "LAN events must be an array.";
        return false;
    }
    // The element count is tested before any element is parsed.
    if (AValue->size() > LAN_SYNC_MAX_EVENTS) {
        AError = "LAN event count exceeds 100.";
        return false;
    }
    for (const TJson &Element : *AValue) {
        TLanSyncEvent Event;
        if (!ParseEvent(Element, Event, AError)) {
            AEvents.clear();
            return false;
        }
        AEvents.push_back(std::move(Event));
    }
    return true;
}

// Sign and verify both compute this HMAC over the same nine metadata fields under a
// presence-purpose key. A change to any field after signing makes verification fail. The text is
// held in a secret so it is zero-filled when released.
TLanSyncSecret PresenceDigest(const TLanSyncPresenceMetadata &AMetadata,
                              const TLanSyncSecret &AKeyBytes)
{
    const TLanSyncSecret PresenceKey =
        LanSyncDeriveKey(AKeyBytes.Bytes(), AMetadata.SyncSiteId, AMetadata.TillGroupNumber,
                         AMetadata.KeyId, LAN_SYNC_PRESENCE_INFO);
    const TLanSyncSecret Text(LanSyncBuildPresenceMacText(
        AMetadata.SyncSiteId, AMetadata.TillGroupNumber, AMetadata.DeviceId, AMetadata.InstanceId,
        AMetadata.BootNonce, AMetadata.EventGeneration, AMetadata.SyncPort, AMetadata.KeyId,
        AMetadata.SentAtUnixMs));
    return LanSyncHmacSha256(PresenceKey.Bytes(), Text.Bytes());
}

} // namespace

// The length is widened to int64 before the bounds test, so a negative AMinLength compares as a
// number instead of wrapping. Only ASCII letters, digits and - . : _ pass; each byte of a
// multibyte UTF-8 character fails.
bool LanSyncValidIdentifier(const std::string &AValue, int32_t AMinLength, int32_t AMaxLength)
{
    const int64_t Length = static_cast<int64_t>(AValue.size());
    if (Length < AMinLength || Length > AMaxLength)
        return false;
    for (const char Character : AValue) {
        const bool Allowed = (Character >= 'a' && Character <= 'z') ||
                             (Character >= 'A' && Character <= 'Z') ||
                             (Character >= '0' && Character <= '9') || Character == '-' ||
                             Character == '.' || Character == ':' || Character == '_';
        if (!Allowed)
            return false;
    }
    return true;
}

// timegm reads the fields as UTC, so the local time zone plays no part. Example: 1970-01-01
// 00:00:01.250 gives 1 * 1000 + 250 = 1250.
int64_t LanSyncUnixMsNow(const IClock &AClock)
{
    const TDateTimeParts Now = AClock.NowUtc();
    std::tm Utc{};
    Utc.tm_year = Now.Year - 1900;
    Utc.tm_mon = Now.Month - 1;
    Utc.tm_mday = Now.Day;
    Utc.tm_hour = Now.Hour;
    Utc.tm_min = Now.Minute;
    Utc.tm_sec = Now.Second;
    return static_cast<int64_t>(timegm(&Utc)) * 1000 + Now.Millisecond;
}

// Any std::exception from the GUID source becomes an EPosError with a fixed message.
std::string LanSyncNewUuid()
{
    try {
        return NewStableGuid();
    } catch (const std::exception &) {
        throw EPosError("The system could not create a LAN sync UUID.");
    }
}

// Key bytes and key ids are zero-filled before the ring is emptied.
void LanSyncWipeKeyRing(TLanSyncKeyRing &AKeyRing)
{
    for (TLanSyncKey &Key : AKeyRing) {
        Key.KeyBytes.Clear();
        LanSyncWipe(Key.KeyId);
    }
    AKeyRing.clear();
}

// Only the first entry with a matching id is considered; later duplicates are never reached. Only
// a previous key with a positive expiry at or before now is expired; an expiry of 0 never expires.
// Example: expiry 1000 and now 1000 means expired. A wrong-sized key returns false with AExpired
// false, which callers report as unknown.
bool LanSyncFindKey(const TLanSyncKeyRing &AKeyRing, const std::string &AKeyId, int64_t ANowUnixMs,
                    TLanSyncKey &AKey, bool &AExpired)
{
    AKey = TLanSyncKey();
    AExpired = false;
    for (const TLanSyncKey &Key : AKeyRing) {
        if (Key.KeyId != AKeyId)
            continue;
        if (Key.Role == lskrPrevious && Key.ExpiresAtUnixMs > 0 &&
            Key.ExpiresAtUnixMs <= ANowUnixMs) {
            AExpired = true;
            return false;
        }
        if (Key.KeyBytes.Size() != KEY_BYTES)
            return false;
        AKey = Key;
        return true;
    }
    return false;
}

// The first current entry of the right size wins. A current entry of the wrong size is skipped,
// not reported.
bool LanSyncCurrentKey(const TLanSyncKeyRing &AKeyRing, TLanSyncKey &AKey)
{
    AKey = TLanSyncKey();
    for (const TLanSyncKey &Key : AKeyRing) {
        if (Key.Role == lskrCurrent && Key.KeyBytes.Size() == KEY_BYTES) {
            AKey = Key;
            return true;
        }
    }
    return false;
}

// ordered_json keeps members in insertion order, so the output always lists fields in this order.
// The three cipher parts are written as base64.
std::string LanSyncBuildEnvelopeJson(const TLanSyncEnvelope &AEnvelope)
{
    TJson Json = TJson::object();
    Json["protocol_version"] = AEnvelope.ProtocolVersion;
    Json["site_id"] = AEnvelope.SiteId;
    Json["till_group_number"] = AEnvelope.TillGroupNumber;
    Json["sender_device_id"] = AEnvelope.SenderDeviceId;
    Json["sender_instance_id"] = AEnvelope.SenderInstanceId;
    Json["sender_boot_nonce"] = AEnvelope.SenderBootNonce;
    Json["sender_event_generation"] = AEnvelope.SenderEventGeneration;
    Json["receiver_device_id"] = AEnvelope.ReceiverDeviceId;
    Json["receiver_boot_nonce"] = AEnvelope.ReceiverBootNonce;
    Json["request_seq"] = AEnvelope.RequestSequence;
    Json["key_id"] = AEnvelope.KeyId;
    Json["nonce_base64"] = LanSyncBase64Encode(AEnvelope.Cipher.Nonce);
    Json["ciphertext_base64"] = LanSyncBase64Encode(AEnvelope.Cipher.Ciphertext);
    Json["tag_base64"] = LanSyncBase64Encode(AEnvelope.Cipher.Tag);
    return Json.dump();
}

// AEnvelope is wiped on entry and on every failure, so it holds values only when the call returns
// true. Presence and type of all fields are checked first, and their bounds last.
bool LanSyncParseEnvelopeJson(const std::string &AJson, TLanSyncEnvelope &AEnvelope,
                              std::string &AError)
{
    WipeEnvelope(AEnvelope);
    AError.clear();
    auto Fail = [&](const char *AMessage) {
        WipeEnvelope(AEnvelope);
        AError = AMessage;
        return false;
    };
    TJson Root;
    if (const char *Broken =
            ReadObject(AJson,
                       {LAN_SYNC_MAX_ENVELOPE_BYTES, "LAN envelope size is invalid.",
                        "LAN envelope JSON is invalid.", "LAN envelope must be an object."},
                       Root))
        return Fail(Broken);
    int64_t Version = 0;
    // A version other than exactly 1 is refused; missing, non-integer or out-of-range values are
    // refused too.
    if (!NumberMember(Root, "protocol_version", Version) || Version != 1)
        return Fail("Unsupported LAN protocol version.");
    int64_t Group = 0;
    if (!TextMember(Root, "site_id", AEnvelope.SiteId) ||
        !NumberMember(Root, "till_group_number", Group))
        return Fail("LAN envelope routing is incomplete.");
    if (!TextMember(Root, "sender_device_id", AEnvelope.SenderDeviceId) ||
        !TextMember(Root, "sender_instance_id", AEnvelope.SenderInstanceId) ||
        !TextMember(Root, "sender_boot_nonce", AEnvelope.SenderBootNonce) ||
        !TextMember(Root, "sender_event_generation", AEnvelope.SenderEventGeneration) ||
        !TextMember(Root, "receiver_device_id", AEnvelope.ReceiverDeviceId) ||
        !TextMember(Root, "receiver_boot_nonce", AEnvelope.ReceiverBootNonce) ||
        !NumberMember(Root, "request_seq", AEnvelope.RequestSequence) ||
        !TextMember(Root, "key_id", AEnvelope.KeyId))
        return Fail("LAN envelope identity is incomplete.");
    // The nonce and tag must have their exact sizes. The ciphertext may be empty, which matches an
    // empty plaintext.
    if (!DecodeSized(Root, "nonce_base64", NONCE_BYTES, NONCE_BYTES, LAN_SYNC_MAX_ENVELOPE_BYTES,
                     AEnvelope.Cipher.Nonce))
        return Fail("LAN envelope nonce is invalid.");
    if (!DecodeSized(Root, "ciphertext_base64", 0, LAN_SYNC_MAX_CIPHERTEXT_BYTES,
                     LAN_SYNC_MAX_ENVELOPE_BYTES, AEnvelope.Cipher.Ciphertext))
        return Fail("LAN envelope ciphertext is invalid.");
    if (!DecodeSized(Root, "tag_base64", TAG_BYTES, TAG_BYTES, LAN_SYNC_MAX_ENVELOPE_BYTES,
                     AEnvelope.Cipher.Tag))
        return Fail("LAN envelope tag is invalid.");
    // The group is read as int64 and range-checked before narrowing. A value such as 4294967297 is
    // refused instead of being truncated into range.
    if (!InRange(Group, 1, 9999) || AEnvelope.RequestSequence < 1 ||
        !Identifier(AEnvelope.SiteId) || !Identifier(AEnvelope.SenderDeviceId) ||
        !Identifier(AEnvelope.SenderInstanceId) || !Identifier(AEnvelope.SenderBootNonce) ||
        !Identifier(AEnvelope.SenderEventGeneration) || !Identifier(AEnvelope.ReceiverDeviceId) ||
        !Identifier(AEnvelope.ReceiverBootNonce) || !Identifier(AEnvelope.KeyId))
        return Fail("LAN envelope fields are outside their bounds.");
    // The version is set only after every check passes; 1 is the only value the parser accepts.
    AEnvelope.ProtocolVersion = 1;
    AEnvelope.TillGroupNumber = static_cast<int32_t>(Group);
    return true;
}

// Sender and receiver must share site and group, the sequence must be at least 1, and the key must
// have a valid id and 32 bytes. Otherwise nothing is derived or encrypted.
bool LanSyncSealEnvelope(const std::string &APlaintext, const std::string &AMethod,
                         const TLanSyncNodeIdentity &ASender, const TLanSyncNodeIdentity &AReceiver,
                         int64_t ARequestSequence, const TLanSyncKey &AKey, std::string &AJson,
                         std::string &AError, TLanSyncNonceSource ANonceSource)
{
    AJson.clear();
    AError.clear();
    if (ASender.SiteId != AReceiver.SiteId ||
        ASender.TillGroupNumber != AReceiver.TillGroupNumber || ARequestSequence < 1 ||
        !Identifier(AKey.KeyId) || AKey.KeyBytes.Size() != KEY_BYTES) {
        AError = "LAN envelope identities or key are invalid.";
        return false;
    }
    TLanSyncEnvelope Envelope;
    Envelope.ProtocolVersion = 1;
    Envelope.SiteId = ASender.SiteId;
    Envelope.TillGroupNumber = ASender.TillGroupNumber;
    Envelope.SenderDeviceId = ASender.DeviceId;
    Envelope.SenderInstanceId = ASender.InstanceId;
    Envelope.SenderBootNonce = ASender.BootNonce;
    Envelope.SenderEventGeneration = ASender.EventGeneration;
    Envelope.ReceiverDeviceId = AReceiver.DeviceId;
    Envelope.ReceiverBootNonce = AReceiver.BootNonce;
    Envelope.RequestSequence = ARequestSequence;
    Envelope.KeyId = AKey.KeyId;
    TLanSyncBytes Nonce;
    TLanSyncBytes Aad;
    TLanSyncBytes Plain;
    // Every exception is turned into AError, so the function never throws. A JSON error, such as a
    // field that is not valid UTF-8 when dumped, is reported as invalid identities.
    try {
        const TLanSyncSecret Key = ExchangeKey(AKey.KeyBytes, Envelope);
        Nonce = NextNonce(ANonceSource);
        Aad = LanSyncBuildAad(AadOf(Envelope, AMethod));
        Plain = LanSyncUtf8Bytes(APlaintext);
        if (!LanSyncEncrypt(Key.Bytes(), Nonce, Plain, Aad, Envelope.Cipher)) {
            AError = "LAN envelope encryption failed.";
        } else {
            std::string Json = LanSyncBuildEnvelopeJson(Envelope);
            // The size is tested after encoding because base64 expands the ciphertext by about a
            // third. A plaintext within the ciphertext bound can therefore still exceed the
            // envelope bound.
            if (Json.size() > LAN_SYNC_MAX_ENVELOPE_BYTES)
                AError = "LAN envelope exceeds the HTTP bound.";
            else
                AJson = std::move(Json);
        }
    } catch (const nlohmann::json::exception &) {
        AError = "LAN envelope identities or key are invalid.";
    } catch (const std::exception &Error) {
        AError = Error.what();
    }
    // The nonce, authenticated data, plaintext copy and envelope buffers are wiped on every path.
    // AJson is cleared whenever an error was recorded.
    LanSyncWipe(Nonce);
    LanSyncWipe(Aad);
    LanSyncWipe(Plain);
    WipeEnvelope(Envelope);
    if (!AError.empty())
        AJson.clear();
    return AError.empty();
}

// Steps run in this order: parse, addressing, key lookup, then decryption. Each stage returns its
// own result code. APlaintext is filled only on lsorAccepted, while AEnvelope keeps its parsed
// values after any later failure.
TLanSyncOpenResult LanSyncOpenEnvelope(const std::string &AJson, const std::string &AMethod,
                                       const TLanSyncNodeIdentity &AExpectedReceiver,
                                       const TLanSyncKeyRing &AKeyRing, int64_t ANowUnixMs,
                                       TLanSyncEnvelope &AEnvelope, std::string &APlaintext,
                                       std::string &AError)
{
    APlaintext.clear();
    AError.clear();
    if (!LanSyncParseEnvelopeJson(AJson, AEnvelope, AError))
        return lsorMalformed;
    // Besides the receiver fields, an envelope whose sender is this device is refused, so a till's
    // own envelope sent back to it is treated as misaddressed.
    if (AEnvelope.SiteId != AExpectedReceiver.SiteId ||
        AEnvelope.TillGroupNumber != AExpectedReceiver.TillGroupNumber ||
        AEnvelope.ReceiverDeviceId != AExpectedReceiver.DeviceId ||
        AEnvelope.ReceiverBootNonce != AExpectedReceiver.BootNonce ||
        AEnvelope.SenderDeviceId == AExpectedReceiver.DeviceId) {
        AError = "LAN envelope is addressed to another peer.";
        return lsorWrongPeer;
    }
    TLanSyncKey Key;
    bool Expired = false;
    if (!LanSyncFindKey(AKeyRing, AEnvelope.KeyId, ANowUnixMs, Key, Expired)) {
        AError = Expired ? "LAN key has expired." : "LAN key is not available.";
        return Expired ? lsorExpiredKey : lsorUnknownKey;
    }
    // The result starts as authentication failure, so an exception during derivation or decryption
    // returns that code with the library's message.
    TLanSyncOpenResult Result = lsorAuthenticationFailed;
    TLanSyncBytes Aad;
    TLanSyncBytes Plain;
    try {
        const TLanSyncSecret Exchange = ExchangeKey(Key.KeyBytes, AEnvelope);
        Aad = LanSyncBuildAad(AadOf(AEnvelope, AMethod));
        if (LanSyncDecrypt(Exchange.Bytes(), AEnvelope.Cipher, Aad, Plain)) {
            APlaintext = LanSyncBytesToUtf8(Plain);
            Result = lsorAccepted;
        } else {
            AError = "LAN envelope authentication failed.";
        }
    } catch (const std::exception &Error) {
        AError = Error.what();
    }
    LanSyncWipe(Aad);
    LanSyncWipe(Plain);
    return Result;
}

// An empty generation is written as JSON null, the form the parser accepts for a cursor at the
// start.
std::string LanSyncBuildExchangeRequestJson(const TLanSyncExchangeRequest &ARequest)
{
    TJson After = TJson::object();
    if (ARequest.AfterEventGeneration.empty())
        After["event_generation"] = nullptr;
    else
        After["event_generation"] = ARequest.AfterEventGeneration;
    After["event_seq"] = ARequest.AfterEventSequence;
    TJson Json = TJson::object();
    Json["after"] = std::move(After);
    Json["events"] = EventsToJson(ARequest.Events);
    Json["limit"] = ARequest.Limit;
    return Json.dump();
}

// The request is reset on entry and on every failure, so partial values never remain.
bool LanSyncParseExchangeRequestJson(const std::string &AJson, TLanSyncExchangeRequest &ARequest,
                                     std::string &AError)
{
    ARequest = TLanSyncExchangeRequest();
    AError.clear();
    auto Fail = [&](const char *AMessage) {
        ARequest = TLanSyncExchangeRequest();
        AError = AMessage;
        return false;
    };
    TJson Root;
    if (const char *Broken =
            ReadObject(AJson,
                       {LAN_SYNC_MAX_REQUEST_BYTES, "LAN request size is invalid.",
                        "LAN request JSON is invalid.", "LAN request must be an object."},
                       Root))
        return Fail(Broken);
    const TJson *After = Member(Root, "after");
    if (!After || !After->is_object())
        return Fail("LAN request cursor is missing.");
    const TJson *Generation = Member(*After, "event_generation");
    if (!Generation)
        return Fail("LAN request generation is missing.");
    // A null generation leaves the field empty, and an empty string is treated the same way.
    if (Generation->is_string())
        ARequest.AfterEventGeneration = Generation->get<std::string>();
    else if (!Generation->is_null())
        return Fail("LAN request generation is invalid.");
    int64_t Limit = 0;
    if (!NumberMember(*After, "event_seq", ARequest.AfterEventSequence) ||
        !NumberMember(Root, "limit", Limit))
        return Fail("LAN request cursor or limit is invalid.");
    // With no generation the sequence must be exactly 0. With a generation it must be at least 0
    // and the generation a valid identifier. Example: null and 0 pass, null and 5 fail, and a
    // valid generation with 0 passes.
    const bool CursorValid =
        ARequest.AfterEventGeneration.empty()
            ? ARequest.AfterEventSequence == 0
            : ARequest.AfterEventSequence >= 0 && Identifier(ARequest.AfterEventGeneration);
    if (!CursorValid || !InRange(Limit, 1, static_cast<int64_t>(LAN_SYNC_MAX_EVENTS)))
        return Fail("LAN request cursor or limit is outside bounds.");
    ARequest.Limit = static_cast<int32_t>(Limit);
    std::string EventError;
    // Events are parsed last, and their own error message is passed through unchanged.
    if (!ParseEvents(Member(Root, "events"), ARequest.Events, EventError)) {
        ARequest = TLanSyncExchangeRequest();
        AError = EventError;
        return false;
    }
    return true;
}

std::string LanSyncBuildExchangeResponseJson(const TLanSyncExchangeResponse &AResponse)
{
    TJson Ack = TJson::object();
    Ack["event_generation"] = AResponse.AckEventGeneration;
    Ack["through_event_seq"] = AResponse.AckThroughEventSequence;
    TJson Cursor = TJson::object();
    Cursor["event_generation"] = AResponse.CursorEventGeneration;
    Cursor["through_event_seq"] = AResponse.CursorThroughEventSequence;
    Cursor["has_more"] = AResponse.CursorHasMore;
    TJson Json = TJson::object();
    Json["ok"] = AResponse.Ok;
    Json["ack"] = std::move(Ack);
    Json["events"] = EventsToJson(AResponse.Events);
    Json["cursor"] = std::move(Cursor);
    Json["server_time"] = AResponse.ServerTime;
    return Json.dump();
}

// The response text has no size bound of its own here, since the rules pass 0.
bool LanSyncParseExchangeResponseJson(const std::string &AJson, TLanSyncExchangeResponse &AResponse,
                                      std::string &AError)
{
    AResponse = TLanSyncExchangeResponse();
    AError.clear();
    auto Fail = [&](const std::string &AMessage) {
        AResponse = TLanSyncExchangeResponse();
        AError = AMessage;
        return false;
    };
    TJson Root;
    if (const char *Broken = ReadObject(
            AJson, {0, nullptr, "LAN response JSON is invalid.", "LAN response must be an object."},
            Root))
        return Fail(Broken);
    const TJson *Ack = Member(Root, "ack");
    const TJson *Cursor = Member(Root, "cursor");
    // A response with ok false is refused as incomplete, so only successful responses parse.
    if (!FlagMember(Root, "ok", AResponse.Ok) || !AResponse.Ok || !Ack || !Ack->is_object() ||
        !Cursor || !Cursor->is_object())
        return Fail("LAN response fields are incomplete.");
    if (!TextMember(*Ack, "event_generation", AResponse.AckEventGeneration) ||
        !NumberMember(*Ack, "through_event_seq", AResponse.AckThroughEventSequence) ||
        !TextMember(*Cursor, "event_generation", AResponse.CursorEventGeneration) ||
        !NumberMember(*Cursor, "through_event_seq", AResponse.CursorThroughEventSequence) ||
        !FlagMember(*Cursor, "has_more", AResponse.CursorHasMore) ||
        !TextMember(Root, "server_time", AResponse.ServerTime))
        return Fail("LAN response fields are incomplete.");
    std::string EventError;
    // Events are parsed before the bounds test below, so a bad event is reported ahead of bad ack
    // or cursor values.
    if (!ParseEvents(Member(Root, "events"), AResponse.Events, EventError))
        return Fail(EventError);
    // Both generations must be identifiers; unlike the request cursor, null or empty is not
    // accepted.
    if (!Identifier(AResponse.AckEventGeneration) || !Identifier(AResponse.CursorEventGeneration) ||
        AResponse.AckThroughEventSequence < 0 || AResponse.CursorThroughEventSequence < 0 ||
        !TextLengthWithin(AResponse.ServerTime, 20, 40))
        return Fail("LAN response values are outside bounds.");
    return true;
}

// Signing needs the current key, and its id must equal the id in the metadata. The signature is
// cleared first, so every false return leaves it empty. On success it holds the base64 of the
// 32-byte HMAC.
bool LanSyncSignPresence(TLanSyncPresenceMetadata &AMetadata, const TLanSyncKey &AKey)
{
    AMetadata.SignatureBase64.clear();
    if (AKey.Role != lskrCurrent || AKey.KeyId != AMetadata.KeyId ||
        AKey.KeyBytes.Size() != KEY_BYTES)
        return false;
    try {
        AMetadata.SignatureBase64 =
            LanSyncBase64Encode(PresenceDigest(AMetadata, AKey.KeyBytes).Bytes());
        return true;
    } catch (...) {
        AMetadata.SignatureBase64.clear();
        return false;
    }
}

bool LanSyncVerifyPresence(const TLanSyncPresenceMetadata &AMetadata,
                           const TLanSyncKeyRing &AKeyRing, int64_t ANowUnixMs)
{
    // The distance is computed in unsigned arithmetic, which gives the exact gap without signed
    // overflow even for extreme values. Example: now 100000 and sent 130001 give 30001, above the
    // window, so the presence is refused.
    const uint64_t Now = static_cast<uint64_t>(ANowUnixMs);
    const uint64_t Sent = static_cast<uint64_t>(AMetadata.SentAtUnixMs);
    const uint64_t Age = ANowUnixMs >= AMetadata.SentAtUnixMs ? Now - Sent : Sent - Now;
    if (Age > static_cast<uint64_t>(PRESENCE_WINDOW_MS))
        return false;
    TLanSyncKey Key;
    bool Expired = false;
    // Unlike signing, verification accepts any key in the ring that is found and not expired,
    // including a previous one.
    if (!LanSyncFindKey(AKeyRing, AMetadata.KeyId, ANowUnixMs, Key, Expired))
        return false;
    TLanSyncBytes Received;
    // The signature must decode under strict base64 to exactly 32 bytes before any digest is
    // computed.
    if (!LanSyncBase64Decode(AMetadata.SignatureBase64, Received) || Received.size() != KEY_BYTES) {
        LanSyncWipe(Received);
        return false;
    }
    bool Verified = false;
    // A failure while deriving or building the digest counts as not verified. The comparison's
    // timing depends only on the length of the computed digest.
    try {
        Verified =
            LanSyncConstantTimeEqual(PresenceDigest(AMetadata, Key.KeyBytes).Bytes(), Received);
    } catch (...) {
        Verified = false;
    }
    LanSyncWipe(Received);
    return Verified;
}
