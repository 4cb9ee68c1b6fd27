#include "uSumUpFake.h"

#include "uMoneyText.h"
#include "uTcpListener.h"
#include "uTestCertificates.h"

#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

using TJsonValue = nlohmann::ordered_json;

// Any status without a phrase here gets the generic word "Status".
const char *ReasonPhrase(int32_t AStatus)
{
    switch (AStatus) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Splits the path after its first character, keeping empty segments: "/v0.1/merchants/m1/readers"
// gives v0.1, merchants, m1, readers; "/a/" gives "a" and an empty segment; "/" gives one empty
// segment; an empty path gives none.
std::vector<std::string> PathParts(const std::string &APath)
{
    std::vector<std::string> Parts;
    size_t Start = 1;
    while (Start <= APath.size()) {
        size_t End = APath.find('/', Start);
        if (End == std::string::npos)
            End = APath.size();
        Parts.push_back(APath.substr(Start, End - Start));
        Start = End + 1;
    }
    return Parts;
}

// Other fields keep TFakeAnswer's defaults: JSON content type, no delay, no drop, no split.
TFakeAnswer JsonAnswer(int32_t AStatus, const TJsonValue &ABody)
{
    TFakeAnswer Answer;
    Answer.Status = AStatus;
    Answer.Body = ABody.dump();
    return Answer;
}

void SleepMs(int32_t AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

} // namespace

// SSL_CTX_free does nothing with a null context, so this destructor behaves the same whether or
// not the context was created.
struct TSumUpFakeService::TTls {
    SSL_CTX *Context = nullptr;
    ~TTls() { SSL_CTX_free(Context); }
};

// Scans in the order sent, so a repeated header yields its first value; a header sent empty can't
// be told from an absent one.
std::string TFakeRequest::Header(const std::string &AName) const
{
    for (const auto &[Name, Value] : Headers)
        if (SameTextIgnoringCase(Name, AName))
            return Value;
    return std::string();
}

// Picks the presented certificate: the trusted authority for AHost, an untrusted authority for
// AHost, or the trusted authority for a different host name, so the client's chain and host-name
// checks can be made to fail.
TSumUpFakeService::TSumUpFakeService(TFakeCertificate ACertificate, const std::string &AHost)
    : TSumUpFakeService(ACertificate == TFakeCertificate::fcServiceHost
                            ? TestServerCertificate(AHost, TTestAuthority::taTrusted)
                        : ACertificate == TFakeCertificate::fcOtherAuthority
                            ? TestServerCertificate(AHost, TTestAuthority::taOther)
                            : TestServerCertificate("other.example.com", TTestAuthority::taTrusted))
{
}

TSumUpFakeService::TSumUpFakeService(const TTestServerCertificate &APresented) : FTls(new TTls)
{
    // A client that leaves mid-answer must not end the test program with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // Both certificate and key must be in the context before Run starts, as each connection's SSL
    // object is made from it; a failure throws before any socket or thread exists.
    FTls->Context = SSL_CTX_new(TLS_server_method());
    if (!FTls->Context || SSL_CTX_use_certificate(FTls->Context, APresented.Certificate) != 1 ||
        SSL_CTX_use_PrivateKey(FTls->Context, APresented.Key) != 1)
        throw std::runtime_error("The fake card-reader service could not start TLS.");
    FCaFile = FDir.Path() + "trusted-authority.pem";
    WriteFileText(FCaFile, TestAuthorityPem(TTestAuthority::taTrusted));
    FReaderStatusBody = R"({"data":{"status":"ONLINE","state":"IDLE","connection_type":"wifi",)"
                        R"("firmware_version":"3.3.12.0","battery_level":87.5}})";
    // Port 0 lets the kernel pick a free port, written into FPort; a receive buffer of 0 keeps the
    // default.
    FSocket = ListenOnLoopback(8, 0, FPort);
    // Started last so the thread sees a finished context, socket and port.
    FThread = std::thread([this] { Run(); });
}

// The flag is set under FLock because Stopping reads it under that lock; the loops in Run and
// Serve check it every 20 to 50 ms, but a blocked SSL_read can last until the socket time-outs set
// in Serve.
TSumUpFakeService::~TSumUpFakeService()
{
    Locked([this] { FStop = true; });
    if (FThread.joinable())
        FThread.join();
    // Closed only after the join, since Run polls this socket until it returns.
    if (FSocket >= 0)
        close(FSocket);
}

THttpsTestRoute TSumUpFakeService::Route() const
{
    THttpsTestRoute Route;
    Route.Address = "127.0.0.1";
    Route.Port = FPort;
    Route.CaFile = FCaFile;
    return Route;
}

// Queued answers are consumed first in, first out, one per request, ahead of the service's own
// logic.
void TSumUpFakeService::QueueAnswer(const TFakeAnswer &AAnswer)
{
    Locked([&] { FQueued.push_back(AAnswer); });
}

// Returns a copy, so the caller can read it while the thread keeps appending.
std::vector<TFakeRequest> TSumUpFakeService::Requests() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FRequests;
}

size_t TSumUpFakeService::Connections() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FConnections;
}

size_t TSumUpFakeService::HttpBytesRead() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FHttpBytesRead;
}

// find rather than operator[] so that asking about an unknown reference yields 0 without adding an
// entry.
int32_t TSumUpFakeService::CheckoutsFor(const std::string &AForeignTransactionId) const
{
    std::lock_guard<std::mutex> Guard(FLock);
    const auto Found = FCheckoutCounts.find(AForeignTransactionId);
    return Found == FCheckoutCounts.end() ? 0 : Found->second;
}

std::string TSumUpFakeService::LastReaderId() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FLastReaderId;
}

bool TSumUpFakeService::WaitForConnectionsEnded(size_t ACount) const
{
    std::unique_lock<std::mutex> Guard(FLock);
    // The predicate is checked under the lock, so notifications sent before the wait and spurious
    // wake-ups are both handled; on time-out a non-fatal failure is recorded and false returned.
    if (FChanged.wait_for(Guard, TEST_WAIT_CEILING, [&] { return FConnectionsEnded >= ACount; }))
        return true;
    ADD_FAILURE() << "Waited " << TEST_WAIT_CEILING.count() / 1000 << " s for " << ACount
                  << " connections to the card-reader stand-in to end.";
    return false;
}

bool TSumUpFakeService::Stopping() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FStop;
}

void TSumUpFakeService::Run()
{
    // One connection is served at a time, so later ones wait in the backlog of 8; the 50 ms poll
    // lets the loop see the stop flag instead of blocking in accept.
    while (!Stopping()) {
        pollfd Poll{FSocket, POLLIN, 0};
        if (poll(&Poll, 1, 50) <= 0)
            continue;
        const int Client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (Client < 0)
            continue;
        // Counted before serving, so a connection whose handshake fails still counts.
        Locked([this] { ++FConnections; });
        Serve(Client);
        close(Client);
        // Counted after close, so a waiter woken here knows the client's connection is already
        // closed.
        Locked([this] { ++FConnectionsEnded; });
        FChanged.notify_all();
    }
}

void TSumUpFakeService::Serve(int AClient)
{
    // A client that stops mid-handshake or mid-request must not hold the fake for ever.
    timeval Limit{std::chrono::duration_cast<std::chrono::seconds>(TEST_WAIT_CEILING).count(), 0};
    // Both time-outs are TEST_WAIT_CEILING cut to whole seconds; blocking SSL_read and SSL_write
    // fail once they pass.
    setsockopt(AClient, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
    setsockopt(AClient, SOL_SOCKET, SO_SNDTIMEO, &Limit, sizeof Limit);
    // SSL_free runs on every return path; the socket itself is closed by Run.
    std::unique_ptr<SSL, decltype(&SSL_free)> Tls(SSL_new(FTls->Context), &SSL_free);
    if (!Tls || SSL_set_fd(Tls.get(), AClient) != 1 || SSL_accept(Tls.get()) != 1) {
        // OpenSSL keeps errors in a per-thread queue, cleared so one connection's failures don't
        // surface in the next connection's calls.
        ERR_clear_error();
        return;
    }

    std::string Received;
    size_t HeadEnd = std::string::npos;
    size_t BodyLength = 0;
    char Buffer[4096];
    // Reads until the head's blank line is in and then until head, the 4 bytes of CRLFCRLF and the
    // declared body are: a head ending at offset 120 with Content-Length: 15 needs 139 bytes.
    // Without Content-Length the body length stays 0.
    for (;;) {
        if (HeadEnd != std::string::npos && Received.size() >= HeadEnd + 4 + BodyLength)
            break;
        const int Count = SSL_read(Tls.get(), Buffer, sizeof Buffer);
        // A client that closes or times out before a whole request gets nothing recorded and no
        // answer.
        if (Count <= 0) {
            ERR_clear_error();
            return;
        }
        Locked([&] { FHttpBytesRead += static_cast<size_t>(Count); });
        Received.append(Buffer, static_cast<size_t>(Count));
        if (HeadEnd == std::string::npos) {
            HeadEnd = Received.find("\r\n\r\n");
            if (HeadEnd != std::string::npos) {
                // Lowercased for the name match; searching for a leading CRLF skips the request
                // line, and 17 is the length of "\r\ncontent-length:", so stoul starts right after
                // the colon and skips the blanks there.
                const std::string Head = LowerText(Received.substr(0, HeadEnd));
                const size_t At = Head.find("\r\ncontent-length:");
                if (At != std::string::npos)
                    BodyLength = std::stoul(Head.substr(At + 17));
            }
        }
    }

    TFakeRequest Request;
    const std::string Head = Received.substr(0, HeadEnd);
    size_t LineEnd = Head.find("\r\n");
    const std::string RequestLine = Head.substr(0, LineEnd);
    const size_t FirstBlank = RequestLine.find(' ');
    // "POST /v0.1/merchants/m/readers HTTP/1.1" splits at its first two blanks into method, target
    // and version.
    const size_t SecondBlank = RequestLine.find(' ', FirstBlank + 1);
    Request.Method = RequestLine.substr(0, FirstBlank);
    Request.Target = RequestLine.substr(FirstBlank + 1, SecondBlank - FirstBlank - 1);
    Request.Version = RequestLine.substr(SecondBlank + 1);
    // Each later line becomes a header split at its first colon with a trimmed value; lines
    // without a colon are dropped. The last line runs to the head's end, which excludes the final
    // CRLF.
    while (LineEnd != std::string::npos) {
        const size_t Start = LineEnd + 2;
        LineEnd = Head.find("\r\n", Start);
        const std::string Line =
            Head.substr(Start, LineEnd == std::string::npos ? std::string::npos : LineEnd - Start);
        const size_t Colon = Line.find(':');
        if (Colon != std::string::npos)
            Request.Headers.emplace_back(Line.substr(0, Colon), TrimText(Line.substr(Colon + 1)));
    }
    // Exactly BodyLength bytes after the blank line; any further bytes read are dropped.
    Request.Body = Received.substr(HeadEnd + 4, BodyLength);

    std::function<void(const TFakeRequest &)> Observer;
    // Copied under the lock and called outside it, so the observer may call the fake's own locking
    // accessors.
    Locked([&] { Observer = FRequestObserver; });
    if (Observer)
        Observer(Request);

    TFakeAnswer Answer;
    bool Scripted = false;
    // Recording and taking the queued answer in one locked step keeps them paired: each request
    // takes the oldest answer still queued.
    Locked([&] {
        FRequests.push_back(Request);
        if (!FQueued.empty()) {
            Answer = FQueued.front();
            FQueued.erase(FQueued.begin());
            Scripted = true;
        }
    });
    // Outside the lambda, because ServiceAnswer takes FLock itself and std::mutex can't be locked
    // twice by one thread.
    if (!Scripted)
        Answer = ServiceAnswer(Request);

    // Called only for its side effects, such as a checkout created and counted; its answer is
    // discarded.
    if (Answer.ServeThenDrop)
        ServiceAnswer(Request);
    // Returning leaves Run to close the socket: no HTTP bytes and no TLS close_notify are sent.
    if (Answer.Drop || Answer.ServeThenDrop)
        return;
    if (Answer.Hold) {
        // Held until the client gives up and closes, or the fake stops.
        while (!Stopping()) {
            pollfd Poll{AClient, POLLIN, 0};
            // Data the client sends meanwhile is read and dropped; a read of 0 or less means it
            // closed, failed or hit the receive time-out.
            if (poll(&Poll, 1, 50) > 0 && SSL_read(Tls.get(), Buffer, sizeof Buffer) <= 0)
                break;
        }
        ERR_clear_error();
        return;
    }
    // Waits in 20 ms steps so stopping cuts it short: DelayMs 50 sleeps three times, 60 ms.
    for (int32_t Waited = 0; Waited < Answer.DelayMs && !Stopping(); Waited += 20)
        SleepMs(20);

    // Content-Length always gives the whole body, even when it is split; Connection: close tells
    // the client no second request follows.
    std::string Reply = "HTTP/1.1 " + std::to_string(Answer.Status) + " " +
                        ReasonPhrase(Answer.Status) + "\r\nContent-Type: " + Answer.ContentType +
                        "\r\nContent-Length: " + std::to_string(Answer.Body.size()) +
                        "\r\nConnection: close\r\n";
    for (const std::string &Line : Answer.ExtraHeaders)
        Reply += Line + "\r\n";
    Reply += "\r\n";
    // SplitAt of 0 or at or past the body's end sends everything in one write; with a 10-byte body
    // and SplitAt 4, head and 4 bytes go first, then 6 bytes after the pause.
    if (Answer.SplitAt == 0 || Answer.SplitAt >= Answer.Body.size()) {
        Reply += Answer.Body;
        SSL_write(Tls.get(), Reply.data(), static_cast<int>(Reply.size()));
    } else {
        Reply += Answer.Body.substr(0, Answer.SplitAt);
        SSL_write(Tls.get(), Reply.data(), static_cast<int>(Reply.size()));
        // A pause, so the rest arrives as a read of its own.
        SleepMs(100);
        SSL_write(Tls.get(), Answer.Body.data() + Answer.SplitAt,
                  static_cast<int>(Answer.Body.size() - Answer.SplitAt));
    }
    // Sends close_notify before Run closes the socket; errors from the writes and the shutdown are
    // then cleared unread.
    SSL_shutdown(Tls.get());
    ERR_clear_error();
}

TFakeAnswer TSumUpFakeService::ServiceAnswer(const TFakeRequest &ARequest)
{
    std::lock_guard<std::mutex> Guard(FLock);
    // With a key set, any request without the exact bearer header gets 401 before its route is
    // examined.
    if (!FApiKey.empty() && ARequest.Header("Authorization") != "Bearer " + FApiKey)
        return JsonAnswer(401, {{"error_message", "Unauthorized"},
                                {"errors", {{{"code", "INVALID_ACCESS_TOKEN"}}}}});
    const std::vector<std::string> Parts = PathParts(ARequest.Target);
    // The merchant segment is never checked; any value matches.
    const bool Merchant =
        Parts.size() >= 4 && Parts[0] == "v0.1" && Parts[1] == "merchants" && Parts[3] == "readers";
    // Pairing: ids are "rdr_" plus the shared counter padded to 26 digits, 30 characters in all.
    // The body parses without exceptions, so an unparsable body gives a non-object and an empty
    // name.
    if (Merchant && Parts.size() == 4 && ARequest.Method == "POST") {
        const TJsonValue Body = TJsonValue::parse(ARequest.Body, nullptr, false);
        char Id[40];
        std::snprintf(Id, sizeof Id, "rdr_%026d", FNextNumber++);
        FLastReaderId = Id;
        const std::string Name =
            Body.is_object() && Body.contains("name") ? Body["name"].get<std::string>() : "";
        return JsonAnswer(201, {{"id", FLastReaderId},
                                {"name", Name},
                                {"status", "paired"},
                                {"device", {{"identifier", "DEV-0001"}, {"model", "solo"}}}});
    }
    // A checkout: the reference comes from affiliate.foreign_transaction_id, or is empty, and is
    // counted either way. Both ids take the same counter value before it advances: counter 3 gives
    // co_3 and ctx_3. Pairing uses the same counter.
    if (Merchant && Parts.size() == 6 && Parts[5] == "checkout" && ARequest.Method == "POST") {
        const TJsonValue Body = TJsonValue::parse(ARequest.Body, nullptr, false);
        std::string Reference;
        if (Body.is_object() && Body.contains("affiliate") &&
            Body["affiliate"].contains("foreign_transaction_id"))
            Reference = Body["affiliate"]["foreign_transaction_id"].get<std::string>();
        ++FCheckoutCounts[Reference];
        TCheckout Checkout;
        Checkout.CheckoutId = "co_" + std::to_string(FNextNumber);
        Checkout.ClientTransactionId = "ctx_" + std::to_string(FNextNumber++);
        Checkout.ForeignTransactionId = Reference;
        FCheckouts[Checkout.CheckoutId] = Checkout;
        return JsonAnswer(201, {{"data",
                                 {{"checkout_id", Checkout.CheckoutId},
                                  {"client_transaction_id", Checkout.ClientTransactionId},
                                  {"status", "PENDING"}}}});
    }
    // Each poll advances that checkout's own count; poll n gets status n and past the list the
    // last repeats: with PENDING then SUCCESSFUL, the third poll gets SUCCESSFUL. An empty list
    // always gives PENDING; the reader segment isn't checked.
    if (Merchant && Parts.size() == 7 && Parts[5] == "checkout" && ARequest.Method == "GET") {
        const auto Found = FCheckouts.find(Parts[6]);
        if (Found == FCheckouts.end())
            return JsonAnswer(404, {{"message", "Checkout not found"}});
        TCheckout &Checkout = Found->second;
        const size_t Index = Checkout.Polls++;
        const std::string Status =
            FCheckoutStatuses.empty()
                ? std::string("PENDING")
                : FCheckoutStatuses[std::min(Index, FCheckoutStatuses.size() - 1)];
        return JsonAnswer(200, {{"data",
                                 {{"checkout_id", Checkout.CheckoutId},
                                  {"client_transaction_id", Checkout.ClientTransactionId},
                                  {"status", Status}}}});
    }
    // Status 200 and the JSON content type come from TFakeAnswer's defaults.
    if (Merchant && Parts.size() == 6 && Parts[5] == "status" && ARequest.Method == "GET") {
        TFakeAnswer Answer;
        Answer.Body = FReaderStatusBody;
        return Answer;
    }
    return JsonAnswer(404, {{"message", "Not found"}});
}
