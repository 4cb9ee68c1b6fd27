// What tills of one LAN sync group say to each other: the identifier rule, the clock and UUIDs,
// the key ring, the sealed exchange envelope, the event, request and response JSON, signed
// presence metadata, and the strictly bounded HTTP exchange that carries the envelopes.
// The message functions keep no state and take no lock; any thread may call them.
#pragma once

#include "uClock.h"
#include "uLanSyncCrypto.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---- Identifiers, clock and UUIDs -------------------------------------------------------

// ASCII letters, digits, "-", ".", ":" and "_", AMinLength..AMaxLength characters.
bool LanSyncValidIdentifier(const std::string &AValue, int32_t AMinLength, int32_t AMaxLength);
// UTC Unix milliseconds on AClock.
int64_t LanSyncUnixMsNow(const IClock &AClock);
// 36 lower-case characters, 8-4-4-4-12. Throws EPosError when no random bytes can be had.
std::string LanSyncNewUuid();

struct TLanSyncNodeIdentity {
    std::string SiteId;
    int32_t TillGroupNumber = 0;
    std::string DeviceId;
    std::string InstanceId;
    std::string BootNonce;
    std::string EventGeneration;
};

// ---- Key ring -----------------------------------------------------------------------------

enum TLanSyncKeyRole { lskrCurrent = 0, lskrPrevious = 1 };

struct TLanSyncKey {
    std::string KeyId;
    TLanSyncKeyRole Role = lskrCurrent;
    TLanSyncSecret KeyBytes; // 32 bytes
    int64_t ActivatedAtUnixMs = 0;
    int64_t ExpiresAtUnixMs = 0; // 0 for none
};

using TLanSyncKeyRing = std::vector<TLanSyncKey>;

void LanSyncWipeKeyRing(TLanSyncKeyRing &AKeyRing);
// The first key bearing AKeyId decides: an expired previous key sets AExpired; otherwise it is
// handed out when it holds 32 bytes.
bool LanSyncFindKey(const TLanSyncKeyRing &AKeyRing, const std::string &AKeyId, int64_t ANowUnixMs,
                    TLanSyncKey &AKey, bool &AExpired);
// The first current key of 32 bytes.
bool LanSyncCurrentKey(const TLanSyncKeyRing &AKeyRing, TLanSyncKey &AKey);

// ---- Envelopes ----------------------------------------------------------------------------

extern const char LAN_SYNC_EXCHANGE_PATH[];
extern const char LAN_SYNC_METHOD_REQUEST[];  // "POST"
extern const char LAN_SYNC_METHOD_RESPONSE[]; // "RESPONSE"
constexpr size_t LAN_SYNC_MAX_ENVELOPE_BYTES = 524288;
constexpr size_t LAN_SYNC_MAX_CIPHERTEXT_BYTES = 393216;

struct TLanSyncEnvelope : TLanSyncEnvelopeHeader {
    int32_t ProtocolVersion = 0;
    TLanSyncCiphertext Cipher;
};

enum TLanSyncOpenResult {
    lsorAccepted,
    lsorMalformed,
    lsorWrongPeer,
    lsorUnknownKey,
    lsorAuthenticationFailed,
    lsorExpiredKey
};

// Where sealing takes its 12 nonce bytes: fresh random ones unless the caller gives a source
// of its own (a test, for the same bytes on every run).
using TLanSyncNonceSource = TLanSyncBytes (*)();

bool LanSyncSealEnvelope(const std::string &APlaintext, const std::string &AMethod,
                         const TLanSyncNodeIdentity &ASender, const TLanSyncNodeIdentity &AReceiver,
                         int64_t ARequestSequence, const TLanSyncKey &AKey, std::string &AJson,
                         std::string &AError, TLanSyncNonceSource ANonceSource = nullptr);
// AEnvelope is kept for every result but lsorMalformed.
TLanSyncOpenResult LanSyncOpenEnvelope(const std::string &AJson, const std::string &AMethod,
                                       const TLanSyncNodeIdentity &AExpectedReceiver,
                                       const TLanSyncKeyRing &AKeyRing, int64_t ANowUnixMs,
                                       TLanSyncEnvelope &AEnvelope, std::string &APlaintext,
                                       std::string &AError);
std::string LanSyncBuildEnvelopeJson(const TLanSyncEnvelope &AEnvelope);
bool LanSyncParseEnvelopeJson(const std::string &AJson, TLanSyncEnvelope &AEnvelope,
                              std::string &AError);

// ---- Events, requests and responses -------------------------------------------------------

extern const char LAN_SYNC_EVENT_TYPE_SHIFT[]; // the only event type
constexpr size_t LAN_SYNC_MAX_EVENTS = 100;
constexpr size_t LAN_SYNC_MAX_PAYLOAD_BYTES = 65536;
constexpr size_t LAN_SYNC_MAX_REQUEST_BYTES = 393216;

struct TLanSyncEvent {
    std::string EventId;
    std::string OriginDeviceId;
    std::string EventGeneration;
    int64_t EventSequence = 0;
    std::string EventType;
    std::string EntityId;
    std::string OccurredAt;
    std::string PayloadJson; // a JSON object's text
};

using TLanSyncEventArray = std::vector<TLanSyncEvent>;

struct TLanSyncExchangeRequest {
    std::string AfterEventGeneration; // empty: from the start of the stream
    int64_t AfterEventSequence = 0;
    TLanSyncEventArray Events;
    int32_t Limit = 0;
};

struct TLanSyncExchangeResponse {
    bool Ok = false;
    std::string AckEventGeneration;
    int64_t AckThroughEventSequence = 0;
    TLanSyncEventArray Events;
    std::string CursorEventGeneration;
    int64_t CursorThroughEventSequence = 0;
    bool CursorHasMore = false;
    std::string ServerTime;
};

// The builders throw EPosError for more than 100 events or a payload that is not an object.
std::string LanSyncBuildExchangeRequestJson(const TLanSyncExchangeRequest &ARequest);
bool LanSyncParseExchangeRequestJson(const std::string &AJson, TLanSyncExchangeRequest &ARequest,
                                     std::string &AError);
std::string LanSyncBuildExchangeResponseJson(const TLanSyncExchangeResponse &AResponse);
bool LanSyncParseExchangeResponseJson(const std::string &AJson, TLanSyncExchangeResponse &AResponse,
                                      std::string &AError);

// ---- Presence -----------------------------------------------------------------------------

struct TLanSyncPresenceMetadata {
    std::string SyncSiteId;
    int32_t TillGroupNumber = 0;
    std::string DeviceId;
    std::string InstanceId;
    std::string BootNonce;
    std::string EventGeneration;
    int32_t SyncPort = 0;
    std::string KeyId;
    int64_t SentAtUnixMs = 0;
    std::string SignatureBase64;
};

// Signs with a current key whose id is the metadata's; sets SignatureBase64.
bool LanSyncSignPresence(TLanSyncPresenceMetadata &AMetadata, const TLanSyncKey &AKey);
// Fresh within 30 s either way, under a usable key of the ring, with a matching signature.
bool LanSyncVerifyPresence(const TLanSyncPresenceMetadata &AMetadata,
                           const TLanSyncKeyRing &AKeyRing, int64_t ANowUnixMs);

// ---- HTTP framing -------------------------------------------------------------------------

constexpr int32_t LAN_SYNC_PORT = 47778;
constexpr size_t LAN_SYNC_MAX_HTTP_BODY_BYTES = 524288;
constexpr size_t LAN_SYNC_MAX_HTTP_HEADER_BYTES = 16384;
constexpr size_t LAN_SYNC_MAX_HTTP_LINE_BYTES = 4096;
constexpr int LAN_SYNC_SOCKET_TIMEOUT_MS = 3000;
constexpr size_t LAN_SYNC_MAX_HTTP_MESSAGE_BYTES =
    LAN_SYNC_MAX_HTTP_BODY_BYTES + LAN_SYNC_MAX_HTTP_HEADER_BYTES;
constexpr size_t LAN_SYNC_HTTP_READ_BYTES = 8192;

struct TLanSyncHttpRequest {
    std::string Method;
    std::string Path;
    std::string Body;
};

enum TLanHttpParseResult { lhprIncomplete, lhprComplete, lhprRejected };

// The bytes received so far; rejected carries the status to answer with.
TLanHttpParseResult LanSyncParseHttpRequest(const std::string &ABuffer,
                                            TLanSyncHttpRequest &ARequest, int32_t &AConsumed,
                                            int32_t &ARejectStatus, std::string &AError);
// Rejected means the framing is invalid.
TLanHttpParseResult LanSyncParseHttpResponse(const std::string &ABuffer, int32_t &AStatusCode,
                                             std::string &ABody);
// Throw EPosError for a body outside the bounds.
std::string LanSyncBuildHttpRequest(const std::string &AHost, const std::string &ABody);
std::string LanSyncBuildHttpResponse(int32_t AStatusCode, const std::string &ABody);
std::string HttpStatusText(int32_t AStatusCode);

// One POST of the exchange to AAddress (IPv4) and APort. True with whatever status the peer
// answered; false with a sentence when it could not be reached or answered badly. Connecting
// is bounded at 3000 ms as every send and receive is.
bool LanSyncHttpPost(const std::string &AAddress, int32_t APort, const std::string &ABody,
                     int32_t &AStatusCode, std::string &AResponseBody, std::string &AError);
// Its sentence when no connection was made: nothing was sent.
extern const char LAN_PEER_UNREACHABLE[];

// The server side of the exchange; called on the server thread.
class ILanSyncHttpHandler {
public:
    virtual ~ILanSyncHttpHandler() = default;
    virtual bool HandleLanSyncExchange(const std::string &ARequestBody, int32_t &AStatusCode,
                                       std::string &AResponseBody) = 0;
};

enum TLanSyncHttpServerState {
    lshsStopped = 0,
    lshsStarting = 1,
    lshsListening = 2,
    lshsSocketError = 3
};

class TTcpServerSocket;

// One thread that serves one connection at a time: a POST to the exchange path is handed to
// the handler, anything else is answered with its status. Created idle; Start runs it.
class TLanSyncHttpServer {
public:
    // APort 0 takes any free port (see BoundPort).
    TLanSyncHttpServer(std::shared_ptr<ILanSyncHttpHandler> AHandler, int32_t APort);
    ~TLanSyncHttpServer();
    TLanSyncHttpServer(const TLanSyncHttpServer &) = delete;
    TLanSyncHttpServer &operator=(const TLanSyncHttpServer &) = delete;

    void Start();
    // True once listening; false on a socket error or when ATimeoutMs pass first.
    bool WaitUntilReady(int ATimeoutMs);
    TLanSyncHttpServerState State() const;
    // Ends a waiting accept or read at once and waits for the thread.
    void Stop();
    int32_t BoundPort() const { return FBoundPort.load(); }
    std::string StartError() const;

private:
    void Execute();
    void HandleClient(int AConnection);

    std::shared_ptr<ILanSyncHttpHandler> FHandler;
    int32_t FRequestedPort;
    std::unique_ptr<TTcpServerSocket> FSocket;
    std::atomic<int32_t> FBoundPort{0};
    std::atomic<int32_t> FState{lshsStopped};
    std::atomic<bool> FTerminated{false};
    mutable std::mutex FStartErrorLock;
    std::string FStartError;
    std::thread FThread;
};
