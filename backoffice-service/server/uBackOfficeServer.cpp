#include "uBackOfficeServer.h"

#include "uBackOfficeProtocol.h"
#include "uBookingService.h"
#include "uDeploymentService.h"
#include "uOnlineOrderService.h"
#include "uPosError.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

const char SYNC_PATH[] = "/api/backoffice-sync.php";

bool SameDigest(const std::string &ALeft, const std::string &ARight)
{
    return ALeft.size() == ARight.size() &&
           CRYPTO_memcmp(ALeft.data(), ARight.data(), ALeft.size()) == 0;
}

void AnswerJson(httplib::Response &AResponse, int AStatus, const std::string &ABody)
{
    AResponse.status = AStatus;
    AResponse.set_content(ABody, "application/json");
}

} // namespace

std::string HandleBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                    std::string &ALogLine)
{
    TBackOfficeRequest Request;
    std::string Message;
    if (!ReadBackOfficeRequest(ABody, Request, Message)) {
        ALogLine = "refused a request: " + Message;
        return BuildRefusal(Message);
    }
    TBackOfficeTill Till;
    bool Known = false;
    try {
        Known = AStore.FindTill(BackOfficeEmailKey(Request.Email),
                                BackOfficeMachineHashKey(Request.MachineHash), Till);
    } catch (const std::exception &Error) {
        ALogLine = std::string("refused a request: the store failed: ") + Error.what();
        return BuildRefusal(REFUSAL_STORE);
    }
    // The code is hashed whether or not the till is known, so a refusal takes as long.
    const std::string CodeSha256 = Sha256Hex(Request.AccountCode);
    OPENSSL_cleanse(Request.AccountCode.data(), Request.AccountCode.size());
    if (!Known || !SameDigest(CodeSha256, Till.CodeSha256)) {
        ALogLine = "refused a request: the identity was not recognised";
        return BuildRefusal(REFUSAL_IDENTITY);
    }
    const std::string Who = "till " + std::to_string(Till.Id) + " (" + Till.Name + ")";
    if (Request.Action == "booking_check_in")
        return HandleBookingCheckIn(AStore, Till, ABody, ALogLine);
    if (Request.Action != "sync") {
        ALogLine = Who + ": refused an unsupported action";
        return BuildRefusal(REFUSAL_ACTION);
    }
    try {
        AStore.StoreSync(Till, Request);
    } catch (const std::exception &Error) {
        ALogLine = Who + ": sync not stored: " + Error.what();
        return BuildRefusal(REFUSAL_STORE);
    }
    ALogLine = Who + ": sync stored, " + std::to_string(Request.Rows.size()) + " rows";
    const std::string Answer = WithDeployment(
        AStore, Till, Request,
        WithOnlineOrders(AStore, Till, Request, BuildSyncAnswer(Request), ALogLine), ALogLine);
    try {
        return WithBookings(AStore, Till, Answer);
    } catch (const std::exception &Error) {
        ALogLine = Who + ": sync stored, bookings not read: " + Error.what();
        return Answer;
    }
}

struct TBackOfficeServer::TImpl {
    explicit TImpl(const TBackOfficeServerOptions &AOptions)
        : Server(AOptions.CertificateFile.c_str(), AOptions.KeyFile.c_str()), Options(AOptions)
    {
    }
    httplib::SSLServer Server;
    TBackOfficeServerOptions Options;
    int ListeningSocket = -1;
    std::mutex Lock;
    bool StopRequested = false;
    bool Started = false;
    std::atomic<bool> Done{false};
};

TBackOfficeServer::TBackOfficeServer(IBackOfficeStore &AStore,
                                     const TBackOfficeServerOptions &AOptions,
                                     std::function<void(const std::string &)> ALog)
    : FImpl(std::make_unique<TImpl>(AOptions))
{
    httplib::SSLServer &Server = FImpl->Server;
    if (!Server.is_valid())
        throw EPosError("TLS could not start with the certificate and key given.");
    SSL_CTX_set_min_proto_version(Server.ssl_context(), TLS1_2_VERSION);
    Server.set_payload_max_length(BACKOFFICE_MAX_BODY_BYTES);
    Server.set_read_timeout(15, 0);
    Server.set_write_timeout(15, 0);
    Server.set_keep_alive_timeout(5);
    Server.set_idle_interval(0, 100000);
    // An answer goes out as two TLS records, head and body; without this the body waits for
    // the till's delayed acknowledgement of the head, some 40 ms on every request. Accepted
    // connections take the setting from the listening socket.
    Server.set_tcp_nodelay(true);
    // The library listens with a queue of five connections, too short for a shop's tills all
    // syncing at once: a connection past it is dropped and the till's TCP tries again only a
    // second later. The socket is noted here and listens again with a long queue once bound.
    Server.set_socket_options([Impl = FImpl.get()](int ASocket) {
        httplib::default_socket_options(ASocket);
        Impl->ListeningSocket = ASocket;
    });
    // A thread per request in flight, each with its own store connection on PostgreSQL; most
    // of a request's time is TLS and waiting on the database, so twice the cores, bounded to
    // leave the database connections for other instances.
    const size_t Threads = std::clamp<size_t>(2 * std::thread::hardware_concurrency(), 8, 32);
    Server.new_task_queue = [Threads] { return new httplib::ThreadPool(Threads); };
    Server.Post(SYNC_PATH, [&AStore, ALog](const httplib::Request &ARequest,
                                             httplib::Response &AResponse) {
        std::string Line;
        AnswerJson(AResponse, 200, HandleBackOfficeRequest(AStore, ARequest.body, Line));
        if (ALog)
            ALog(Line);
    });
    // Every other path, method or a body over the cap still gets a JSON refusal.
    Server.set_error_handler([ALog](const httplib::Request &, httplib::Response &AResponse) {
        const bool TooLarge = AResponse.status == 413;
        AnswerJson(AResponse, AResponse.status,
                   BuildRefusal(TooLarge ? REFUSAL_TOO_LARGE : REFUSAL_ENDPOINT));
        if (ALog)
            ALog(std::string("refused a request: ") +
                 (TooLarge ? REFUSAL_TOO_LARGE : REFUSAL_ENDPOINT));
    });
}

TBackOfficeServer::~TBackOfficeServer()
{
    Stop();
}

void TBackOfficeServer::Bind()
{
    httplib::SSLServer &Server = FImpl->Server;
    const int Bound = FImpl->Options.Port == 0
                          ? Server.bind_to_any_port(FImpl->Options.Address)
                          : (Server.bind_to_port(FImpl->Options.Address, FImpl->Options.Port)
                                 ? FImpl->Options.Port
                                 : -1);
    if (Bound <= 0 || listen(FImpl->ListeningSocket, SOMAXCONN) != 0)
        throw EPosError("The service could not listen on " + FImpl->Options.Address + ":" +
                        std::to_string(FImpl->Options.Port) + ".");
    FPort = static_cast<uint16_t>(Bound);
}

void TBackOfficeServer::Run()
{
    {
        std::lock_guard<std::mutex> Guard(FImpl->Lock);
        if (FImpl->StopRequested)
            return;
        FImpl->Started = true;
    }
    FImpl->Server.listen_after_bind();
    FImpl->Done = true;
}

void TBackOfficeServer::Stop()
{
    bool Started = false;
    {
        std::lock_guard<std::mutex> Guard(FImpl->Lock);
        FImpl->StopRequested = true;
        Started = FImpl->Started;
    }
    if (!Started)
        return;
    // A stop that comes before the server loop has begun would be lost.
    while (!FImpl->Server.is_running() && !FImpl->Done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FImpl->Server.stop();
}
