// The HTTP framing of the exchange: request and response parsers and builders, the server
// thread and the client POST.
#include "uLanSyncProtocol.h"

#include "uClock.h"
#include "uMoneyText.h"
#include "uTcpClient.h"
#include "uTcpServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

namespace {

// The request line must equal this text byte for byte, so another method, path or HTTP version is
// answered 404 before any header is read. The client builds its requests from the same text.
const char REQUEST_LINE[] = "POST /zelko-lan/v1/events/exchange HTTP/1.1";
// Body sent whenever the server picks the status itself: a parse rejection, a handler that threw,
// or an answer that is too long. Peers therefore get JSON in each of these cases.
const char FAILURE_BODY[] = "{\"ok\":false}";
// Counts every header line of a request, the Host and Content-Length lines included; the 65th line
// is answered 400.
constexpr size_t MAX_HEADER_LINES = 64;
// How long a finished connection still takes and drops what the peer sends.
constexpr int LINGER_MS = 500;

// Digits only, at most AMax.
bool ParseDecimal(const std::string &AText, int64_t AMax, int64_t &AValue)
{
    AValue = 0;
    if (AText.empty())
        return false;
    // Checking the bound after each digit keeps AValue at most AMax*10+9, so no input length can
    // overflow. With AMax 524288, "524288" and "0524288" pass, while "524289" fails on its last
    // digit; a sign or space fails at once.
    for (const char Character : AText) {
        if (Character < '0' || Character > '9')
            return false;
        AValue = AValue * 10 + (Character - '0');
        if (AValue > AMax)
            return false;
    }
    return true;
}

struct THeader {
    std::string Name; // trimmed, lower case
    std::string Value;
};

// The header line at APosition; false when its CR LF is missing, lies beyond the CR LF at
// AHeaderEnd that closes the last header line, or the line is longer than AMaxLine.
bool NextHeaderLine(const std::string &ABuffer, size_t APosition, size_t AHeaderEnd,
                    size_t AMaxLine, std::string &ALine, size_t &ANext)
{
    // End may equal AHeaderEnd because the last header line's CR LF is the first half of the CR LF
    // CR LF. Refusing anything past it keeps a line from being read out of the body. End -
    // APosition is the length without CR LF.
    const size_t End = ABuffer.find("\r\n", APosition);
    if (End == std::string::npos || End > AHeaderEnd || End - APosition > AMaxLine)
        return false;
    ALine = ABuffer.substr(APosition, End - APosition);
    ANext = End + 2;
    return true;
}

// False when the line has no ":" after at least one character.
bool SplitHeader(const std::string &ALine, THeader &AHeader)
{
    // The first colon splits, so a value that holds colons, such as a host with its port, keeps
    // them whole.
    const size_t Colon = ALine.find(':');
    if (Colon == std::string::npos || Colon == 0)
        return false;
    // Names are lowered so the parsers can match "Content-Length" in any case with a plain
    // comparison.
    AHeader.Name = LowerText(TrimText(ALine.substr(0, Colon)));
    AHeader.Value = TrimText(ALine.substr(Colon + 1));
    return true;
}

std::string WithHeaders(const std::string &AFirstLine, const std::vector<std::string> &AHeaders,
                        const std::string &ABody)
{
    // Every line ends in CR LF and a bare CR LF closes the header; the body follows as is, with no
    // transfer encoding.
    std::string Text = AFirstLine + "\r\n";
    for (const std::string &Header : AHeaders)
        Text += Header + "\r\n";
    Text += "\r\n";
    Text += ABody;
    return Text;
}

} // namespace

TLanHttpParseResult LanSyncParseHttpRequest(const std::string &ABuffer,
                                            TLanSyncHttpRequest &ARequest, int32_t &AConsumed,
                                            int32_t &ARejectStatus, std::string &AError)
{
    // Outputs are reset on every call, so a caller that re-parses a growing buffer never sees a
    // previous body. A rejection without its own status reports 400.
    ARequest = TLanSyncHttpRequest();
    AConsumed = 0;
    ARejectStatus = 400;
    AError.clear();
    auto Reject = [&](int32_t AStatus, const char *AMessage) {
        ARequest = TLanSyncHttpRequest();
        ARejectStatus = AStatus;
        AError = AMessage;
        return lhprRejected;
    };
    // The whole message may hold 524288 body bytes plus 16384 header bytes, that is 540672 bytes.
    if (ABuffer.size() > LAN_SYNC_MAX_HTTP_MESSAGE_BYTES)
        return Reject(413, "HTTP request exceeds the LAN bound.");
    const size_t HeaderEnd = ABuffer.find("\r\n\r\n");
    if (HeaderEnd == std::string::npos) {
        // Without the blank line the header is still arriving; it is called too large only once
        // more than 16384 bytes have come without one.
        if (ABuffer.size() > LAN_SYNC_MAX_HTTP_HEADER_BYTES)
            return Reject(431, "HTTP header exceeds the LAN bound.");
        return lhprIncomplete;
    }
    const size_t EmptyLine = HeaderEnd + 2;
    // A CR LF surely exists here, since HeaderEnd was found, and this first one lies at or before
    // HeaderEnd.
    const size_t RequestLineEnd = ABuffer.find("\r\n");
    if (RequestLineEnd > LAN_SYNC_MAX_HTTP_LINE_BYTES)
        return Reject(400, "HTTP request line is invalid.");
    // compare also differs when the lengths differ, so a line that only starts or ends like
    // REQUEST_LINE is refused too.
    if (ABuffer.compare(0, RequestLineEnd, REQUEST_LINE) != 0)
        return Reject(404, "Only the LAN exchange endpoint is accepted.");

    bool HasLength = false;
    int64_t ContentLength = 0;
    bool HasHost = false;
    bool HasType = false;
    size_t Lines = 0;
    size_t Position = RequestLineEnd + 2;
    // When the blank line follows the request line directly, Position starts at EmptyLine and the
    // loop is skipped. All three flags then stay false and the request is refused below.
    while (Position < EmptyLine) {
        std::string Line;
        if (!NextHeaderLine(ABuffer, Position, HeaderEnd, LAN_SYNC_MAX_HTTP_LINE_BYTES, Line,
                            Position))
            return Reject(400, "HTTP header line is invalid.");
        // Continuation lines are refused.
        if (++Lines > MAX_HEADER_LINES || Line.empty() || Line[0] == ' ' || Line[0] == '\t')
            return Reject(400, "HTTP headers are invalid.");
        THeader Header;
        if (!SplitHeader(Line, Header))
            return Reject(400, "HTTP header is malformed.");
        // A second Content-Length is answered 400. Zero, a value above 524288, or anything that is
        // not plain digits is answered 413.
        if (Header.Name == "content-length") {
            if (HasLength)
                return Reject(400, "Duplicate Content-Length.");
            HasLength = true;
            if (!ParseDecimal(Header.Value, static_cast<int64_t>(LAN_SYNC_MAX_HTTP_BODY_BYTES),
                              ContentLength) ||
                ContentLength < 1)
                return Reject(413, "Content-Length is invalid.");
        } else if (Header.Name == "host") {
            // With several Host lines the last one decides.
            HasHost = !Header.Value.empty();
        } else if (Header.Name == "content-type") {
            // Only the first 16 characters are compared, so a parameter such as a charset after
            // the media type is accepted.
            HasType = SameTextIgnoringCase(Header.Value.substr(0, 16), "application/json");
        } else if (Header.Name == "transfer-encoding") {
            // Only Content-Length may frame a body, so a chunked request is refused outright
            // rather than parsed.
            return Reject(400, "Transfer-Encoding is not accepted.");
        }
    }
    if (!HasLength || !HasHost || !HasType)
        return Reject(400, "Required HTTP headers are missing.");
    const size_t BodyStart = HeaderEnd + 4;
    const size_t Length = static_cast<size_t>(ContentLength);
    // Example: a CR LF CR LF at 100 puts the body at 104, so a Content-Length of 20 completes once
    // the buffer holds 124 bytes. AConsumed is then 124, and any bytes past it are left out of the
    // request.
    if (ABuffer.size() - BodyStart < Length)
        return lhprIncomplete;
    ARequest.Method = "POST";
    ARequest.Path = LAN_SYNC_EXCHANGE_PATH;
    ARequest.Body = ABuffer.substr(BodyStart, Length);
    AConsumed = static_cast<int32_t>(BodyStart + Length);
    return lhprComplete;
}

TLanHttpParseResult LanSyncParseHttpResponse(const std::string &ABuffer, int32_t &AStatusCode,
                                             std::string &ABody)
{
    // Unlike the request parser, this one accepts Content-Length 0 and bounds header lines only by
    // the buffer size. It answers only complete, incomplete or rejected, with no status or
    // message.
    AStatusCode = 0;
    ABody.clear();
    if (ABuffer.size() > LAN_SYNC_MAX_HTTP_MESSAGE_BYTES)
        return lhprRejected;
    const size_t HeaderEnd = ABuffer.find("\r\n\r\n");
    if (HeaderEnd == std::string::npos)
        return ABuffer.size() > LAN_SYNC_MAX_HTTP_HEADER_BYTES ? lhprRejected : lhprIncomplete;
    const size_t EmptyLine = HeaderEnd + 2;
    const size_t StatusLineEnd = ABuffer.find("\r\n");
    int64_t Status = 0;
    // "HTTP/1.1 200 OK" yields "200" from characters 9 to 11. "HTTP/1.1 20" ends at 11 and is
    // rejected. The reason phrase is never read.
    if (StatusLineEnd < 12 || ABuffer.compare(0, 9, "HTTP/1.1 ") != 0 ||
        !ParseDecimal(ABuffer.substr(9, 3), 999, Status))
        return lhprRejected;
    size_t Lengths = 0;
    int64_t ContentLength = 0;
    size_t Position = StatusLineEnd + 2;
    while (Position < EmptyLine) {
        std::string Line;
        THeader Header;
        if (!NextHeaderLine(ABuffer, Position, HeaderEnd, ABuffer.size(), Line, Position) ||
            !SplitHeader(Line, Header))
            return lhprRejected;
        if (Header.Name == "transfer-encoding")
            return lhprRejected;
        if (Header.Name == "content-length" &&
            (++Lengths > 1 ||
             !ParseDecimal(Header.Value, static_cast<int64_t>(LAN_SYNC_MAX_HTTP_BODY_BYTES),
                           ContentLength)))
            return lhprRejected;
    }
    // Exactly one Content-Length is required, so a response that lacks one is rejected instead of
    // being read until the peer closes.
    if (Lengths != 1)
        return lhprRejected;
    const size_t BodyStart = HeaderEnd + 4;
    const size_t Length = static_cast<size_t>(ContentLength);
    if (ABuffer.size() - BodyStart < Length)
        return lhprIncomplete;
    AStatusCode = static_cast<int32_t>(Status);
    ABody = ABuffer.substr(BodyStart, Length);
    return lhprComplete;
}

std::string LanSyncBuildHttpRequest(const std::string &AHost, const std::string &ABody)
{
    // An empty body is refused here as the request parser would refuse it; the response builder
    // allows one.
    if (ABody.empty() || ABody.size() > LAN_SYNC_MAX_HTTP_BODY_BYTES)
        throw EPosError("LAN HTTP request body is outside bounds.");
    // Host carries the address with its port. Connection: close limits each connection to one
    // exchange.
    return WithHeaders(REQUEST_LINE,
                       {"Host: " + AHost, "Content-Type: application/json",
                        "Content-Length: " + std::to_string(ABody.size()), "Connection: close",
                        "Cache-Control: no-store"},
                       ABody);
}

std::string LanSyncBuildHttpResponse(int32_t AStatusCode, const std::string &ABody)
{
    if (ABody.size() > LAN_SYNC_MAX_HTTP_BODY_BYTES)
        throw EPosError("LAN HTTP response body exceeds bounds.");
    return WithHeaders(
        "HTTP/1.1 " + std::to_string(AStatusCode) + " " + HttpStatusText(AStatusCode),
        {"Content-Type: application/json", "Content-Length: " + std::to_string(ABody.size()),
         "Connection: close", "Cache-Control: no-store", "X-Content-Type-Options: nosniff"},
        ABody);
}

// Any unlisted code keeps its number but gets this text; 502, for example, goes out as "502
// Internal Server Error".
std::string HttpStatusText(int32_t AStatusCode)
{
    switch (AStatusCode) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Internal Server Error";
    }
}

const char LAN_PEER_UNREACHABLE[] = "LAN peer could not be reached.";

bool LanSyncHttpPost(const std::string &AAddress, int32_t APort, const std::string &ABody,
                     int32_t &AStatusCode, std::string &AResponseBody, std::string &AError)
{
    AStatusCode = 0;
    AResponseBody.clear();
    AError.clear();
    // The trimmed address serves both as the Host header and as the connect target.
    const std::string Address = TrimText(AAddress);
    if (APort < 1 || APort > 65535 || Address.empty()) {
        AError = "LAN peer address is invalid.";
        return false;
    }
    // The request is built before any socket is opened, so a body outside the bounds throws
    // EPosError with nothing sent.
    const std::string Request =
        LanSyncBuildHttpRequest(Address + ":" + std::to_string(APort), ABody);
    // Only an IPv4 address is a peer; a name would wait on the resolver unbounded.
    in_addr Parsed{};
    TTcpClient Connection;
    std::string Error;
    // A text that is not a dotted IPv4 address and a failed connect both report
    // LAN_PEER_UNREACHABLE. A caller can thus tell these cases apart from a send that failed after
    // connecting.
    if (inet_pton(AF_INET, Address.c_str(), &Parsed) != 1 ||
        !Connection.Connect(Address, static_cast<uint16_t>(APort), LAN_SYNC_SOCKET_TIMEOUT_MS,
                            Error)) {
        AError = LAN_PEER_UNREACHABLE;
        return false;
    }
    if (!Connection.SendAll(reinterpret_cast<const uint8_t *>(Request.data()), Request.size(),
                            LAN_SYNC_SOCKET_TIMEOUT_MS, Error)) {
        AError = "LAN request could not be sent.";
        return false;
    }
    std::string Buffer;
    std::vector<uint8_t> Chunk(LAN_SYNC_HTTP_READ_BYTES);
    for (;;) {
        // Room caps the buffer at 540672 bytes; filling it with no complete response ends the
        // exchange as incomplete.
        const size_t Room = LAN_SYNC_MAX_HTTP_MESSAGE_BYTES - Buffer.size();
        size_t Read = 0;
        // Read 0 means the peer closed, which ends the exchange as incomplete because a response
        // needs its full Content-Length. -1 stands where the server passes its wake handle.
        if (Room == 0 ||
            !Connection.Receive(Chunk.data(), std::min(Chunk.size(), Room),
                                LAN_SYNC_SOCKET_TIMEOUT_MS, -1, Read, Error) ||
            Read == 0) {
            AError = "LAN response was incomplete.";
            return false;
        }
        Buffer.append(reinterpret_cast<const char *>(Chunk.data()), Read);
        int32_t Status = 0;
        std::string Body;
        // The whole buffer is parsed again after each chunk, at most 8192 new bytes at a time.
        switch (LanSyncParseHttpResponse(Buffer, Status, Body)) {
        case lhprComplete:
            AStatusCode = Status;
            AResponseBody = std::move(Body);
            return true;
        case lhprRejected:
            AError = "LAN response framing is invalid.";
            return false;
        case lhprIncomplete:
            break;
        }
    }
}

// The socket exists from construction, so Stop can wake it whether or not Start ran.
TLanSyncHttpServer::TLanSyncHttpServer(std::shared_ptr<ILanSyncHttpHandler> AHandler, int32_t APort)
    : FHandler(std::move(AHandler)), FRequestedPort(APort),
      FSocket(std::make_unique<TTcpServerSocket>())
{
}

TLanSyncHttpServer::~TLanSyncHttpServer()
{
    // Stop joins the thread before the handler is released, so no exchange is still using it.
    Stop();
    FHandler.reset();
}

void TLanSyncHttpServer::Start()
{
    // A Start while the thread is still joinable does nothing.
    if (!FThread.joinable())
        FThread = std::thread(&TLanSyncHttpServer::Execute, this);
}

bool TLanSyncHttpServer::WaitUntilReady(int ATimeoutMs)
{
    // Polls every 10 ms. With a timeout of 0, the state is checked once before giving up.
    const int64_t Deadline = SystemTickMs() + ATimeoutMs;
    for (;;) {
        const TLanSyncHttpServerState Now = State();
        if (Now == lshsListening || Now == lshsSocketError)
            return Now == lshsListening;
        if (SystemTickMs() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TLanSyncHttpServerState TLanSyncHttpServer::State() const
{
    // Any value outside the enum reads as stopped.
    const int32_t Value = FState.load();
    return Value >= lshsStopped && Value <= lshsSocketError
               ? static_cast<TLanSyncHttpServerState>(Value)
               : lshsStopped;
}

void TLanSyncHttpServer::Stop()
{
    // The flag is set before the wake, so the woken accept or read finds it set and the loop ends.
    FTerminated.store(true);
    FSocket->Wake();
    if (FThread.joinable())
        FThread.join();
}

std::string TLanSyncHttpServer::StartError() const
{
    std::lock_guard<std::mutex> Guard(FStartErrorLock);
    return FStartError;
}

void TLanSyncHttpServer::Execute()
{
    FState.store(lshsStarting);
    // The message is stored under the lock before the state changes, so whoever sees
    // lshsSocketError can read it from StartError.
    auto Fail = [this](const std::string &AMessage) {
        {
            std::lock_guard<std::mutex> Guard(FStartErrorLock);
            FStartError = AMessage;
        }
        FSocket->CloseListening();
        FState.store(lshsSocketError);
    };
    if (!FSocket->Create()) {
        Fail("LAN server socket could not be created.");
        return;
    }
    // Up to 8 connections may wait in the backlog while one is served.
    if (FRequestedPort < 0 || FRequestedPort > 65535 ||
        !FSocket->Listen(static_cast<uint16_t>(FRequestedPort), 8)) {
        Fail("LAN server could not listen on port " + std::to_string(FRequestedPort) + ".");
        return;
    }
    const uint16_t Bound = FSocket->LocalPort();
    // For a requested port of 0, LocalPort reports the port the system chose; a 0 from it falls
    // back to the requested port.
    FBoundPort.store(Bound != 0 ? Bound : FRequestedPort);
    FState.store(lshsListening);
    while (!FTerminated.load()) {
        const int Connection = FSocket->Accept();
        // A failed accept means either that Stop woke the socket or a transient error; the latter
        // is retried after 10 ms.
        if (Connection < 0) {
            if (FTerminated.load())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Connections are served one at a time on this thread, so the next accept waits until this
        // one is closed.
        HandleClient(Connection);
    }
    FSocket->CloseListening();
    FState.store(lshsStopped);
}

void TLanSyncHttpServer::HandleClient(int AConnection)
{
    TTcpClient Connection;
    // Connection now owns the descriptor, and FinishAndClose closes it on every path.
    Connection.Adopt(AConnection);
    try {
        std::string Buffer;
        std::vector<uint8_t> Chunk(LAN_SYNC_HTTP_READ_BYTES);
        TLanSyncHttpRequest Request;
        int32_t Consumed = 0;
        int32_t RejectStatus = 400;
        std::string ParseError;
        std::string Error;
        TLanHttpParseResult Result = lhprIncomplete;
        // Reading stops on a complete or rejected parse, on Stop, at 540672 bytes, or on a
        // timeout, error or close. A parse still incomplete at that point is answered 400 with
        // FAILURE_BODY.
        while (Result == lhprIncomplete && !FTerminated.load() &&
               Buffer.size() < LAN_SYNC_MAX_HTTP_MESSAGE_BYTES) {
            size_t Read = 0;
            const size_t Room = LAN_SYNC_MAX_HTTP_MESSAGE_BYTES - Buffer.size();
            if (!Connection.Receive(Chunk.data(), std::min(Chunk.size(), Room),
                                    LAN_SYNC_SOCKET_TIMEOUT_MS, FSocket->WakeHandle(), Read,
                                    Error) ||
                Read == 0)
                break;
            Buffer.append(reinterpret_cast<const char *>(Chunk.data()), Read);
            Result = LanSyncParseHttpRequest(Buffer, Request, Consumed, RejectStatus, ParseError);
        }

        int32_t Status = 400;
        std::string Body = FAILURE_BODY;
        if (Result == lhprComplete) {
            // Without a handler a complete request is answered 503.
            Status = 503;
            if (FHandler) {
                try {
                    int32_t HandlerStatus = 0;
                    std::string HandlerBody;
                    if (FHandler->HandleLanSyncExchange(Request.Body, HandlerStatus, HandlerBody)) {
                        // Statuses outside 200 to 599 become 500. A body over 524288 bytes becomes
                        // 500 with FAILURE_BODY.
                        if (HandlerStatus < 200 || HandlerStatus > 599)
                            HandlerStatus = 500;
                        if (HandlerBody.size() > LAN_SYNC_MAX_HTTP_BODY_BYTES) {
                            HandlerStatus = 500;
                            HandlerBody = FAILURE_BODY;
                        }
                    }
                    Status = HandlerStatus;
                    Body = std::move(HandlerBody);
                } catch (...) {
                    // A handler that throws is answered 500, and the server thread keeps running.
                    Status = 500;
                    Body = FAILURE_BODY;
                }
            }
        } else if (Result == lhprRejected) {
            // The parser's own status is used, such as 404, 413 or 431, with FAILURE_BODY.
            Status = RejectStatus;
        }
        std::string Response;
        try {
            // Building throws only for a body over the bound, so the fallback with the short
            // FAILURE_BODY always builds.
            Response = LanSyncBuildHttpResponse(Status, Body);
        } catch (const std::exception &) {
            // An answer too long to send, even one the handler insisted on, is a failure.
            Response = LanSyncBuildHttpResponse(500, FAILURE_BODY);
        }
        Connection.SendAll(reinterpret_cast<const uint8_t *>(Response.data()), Response.size(),
                           LAN_SYNC_SOCKET_TIMEOUT_MS, Error);
    } catch (...) {
        // The connection is answered as far as it could be; the server goes on.
    }
    // Passing the wake handle lets Stop cut the linger short.
    Connection.FinishAndClose(LINGER_MS, FSocket->WakeHandle());
}
