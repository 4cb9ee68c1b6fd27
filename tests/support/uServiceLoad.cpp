#include "uServiceLoad.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <cerrno>

// Content-Length 2 matches the two-byte body, so the request is complete once every byte has gone
// out.
const char SLOW_REQUEST_HEAD[] = "POST /api/backoffice-sync.php HTTP/1.1\r\n"
                                 "Host: backoffice.zelko-epos.com\r\n"
                                 "Content-Type: application/json\r\n"
                                 "Content-Length: 2\r\n\r\n{}";

namespace {

using TClock = std::chrono::steady_clock;

// A client's first TLS record, as any client would open a handshake.
std::string ClientHello()
{
    // Runs a client handshake over memory BIOs with no socket; the handshake stops waiting for a
    // reply, and its first flight is read out of Outgoing.
    SSL_CTX *Context = SSL_CTX_new(TLS_client_method());
    SSL *Tls = SSL_new(Context);
    BIO *Incoming = BIO_new(BIO_s_mem());
    BIO *Outgoing = BIO_new(BIO_s_mem());
    // SSL_set_bio hands both BIOs to Tls, so SSL_free releases them along with it.
    SSL_set_bio(Tls, Incoming, Outgoing);
    SSL_set_connect_state(Tls);
    SSL_do_handshake(Tls);
    std::string Hello;
    char Chunk[4096];
    for (int Read; (Read = BIO_read(Outgoing, Chunk, sizeof Chunk)) > 0;)
        Hello.append(Chunk, static_cast<size_t>(Read));
    SSL_free(Tls);
    SSL_CTX_free(Context);
    return Hello;
}

bool WaitFor(int ASocket, short AEvents, int ATimeoutMs)
{
    pollfd Poll{ASocket, AEvents, 0};
    // True only when an event arrives before the timeout; a poll error counts as no event.
    return poll(&Poll, 1, ATimeoutMs) > 0;
}

} // namespace

// Lifts the soft open-file limit to the hard one, since the load opens a descriptor per client;
// nothing changes when they already match or the limit cannot be read.
void RaiseDescriptorLimit()
{
    rlimit Limit{};
    if (getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < Limit.rlim_max) {
        Limit.rlim_cur = Limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &Limit);
    }
}

bool TRawServiceConnection::Connect(const std::string &ASourceAddress, uint16_t APort)
{
    Close();
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        return false;
    const int On = 1;
    // Nagle is off, so the single bytes of slow clients leave at once.
    setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
    sockaddr_in Source{};
    Source.sin_family = AF_INET;
    // A distinct 127.x source address makes clients appear to the service from different
    // addresses; the source port is left to the kernel.
    inet_pton(AF_INET, ASourceAddress.c_str(), &Source.sin_addr);
    sockaddr_in Target{};
    Target.sin_family = AF_INET;
    Target.sin_port = htons(APort);
    inet_pton(AF_INET, "127.0.0.1", &Target.sin_addr);
    if (bind(FSocket, reinterpret_cast<sockaddr *>(&Source), sizeof Source) != 0 ||
        connect(FSocket, reinterpret_cast<sockaddr *>(&Target), sizeof Target) != 0) {
        // On failure the socket is closed, so Socket() is -1 afterwards.
        Close();
        return false;
    }
    return true;
}

bool TRawServiceConnection::Handshake()
{
    FContext = SSL_CTX_new(TLS_client_method());
    FTls = FContext ? SSL_new(FContext) : nullptr;
    if (!FTls || SSL_set_fd(FTls, FSocket) != 1)
        return false;
    SSL_set_tlsext_host_name(FTls, "backoffice.zelko-epos.com");
    // Blocking, but never past the service's own deadline for it.
    timeval Limit{15, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
    const bool Done = SSL_connect(FTls) == 1;
    // The OpenSSL error queue is cleared after each TLS call, so one call's error does not surface
    // in a later one.
    ERR_clear_error();
    return Done;
}

bool TRawServiceConnection::Send(const std::string &ABytes)
{
    if (FSocket < 0)
        return false;
    if (FTls) {
        const bool Sent = SSL_write(FTls, ABytes.data(), static_cast<int>(ABytes.size())) ==
                          static_cast<int>(ABytes.size());
        ERR_clear_error();
        return Sent;
    }
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; a short send counts as
    // failure.
    return send(FSocket, ABytes.data(), ABytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(ABytes.size());
}

std::string TRawServiceConnection::Receive(int ATimeoutMs)
{
    // Never complete early: reads until the deadline, an error or the end of the stream.
    return ReceiveUntil(ATimeoutMs, [](const std::string &) { return false; });
}

std::string TRawServiceConnection::ReceiveAnswer(int ATimeoutMs)
{
    return ReceiveUntil(ATimeoutMs, [](const std::string &AReceived) {
        // Complete once the header has ended and the body holds Content-Length bytes, 0 when the
        // header names none. Example: header end found at 40 with Content-Length 5 needs 49 bytes
        // (40 + 4 + 5).
        const size_t HeadEnd = AReceived.find("\r\n\r\n");
        if (HeadEnd == std::string::npos)
            return false;
        const size_t Length = AReceived.find("Content-Length: ");
        const size_t Body =
            Length < HeadEnd ? std::stoul(AReceived.substr(Length + 16)) : size_t{0};
        return AReceived.size() >= HeadEnd + 4 + Body;
    });
}

std::string
TRawServiceConnection::ReceiveUntil(int ATimeoutMs,
                                    const std::function<bool(const std::string &)> &AComplete)
{
    std::string Received;
    const auto Until = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
    char Chunk[16384];
    while (FSocket >= 0) {
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Until - TClock::now()).count();
        // Decrypted bytes already buffered (SSL_pending) are read without polling, since the
        // socket may show nothing new for them.
        if (FTls && SSL_pending(FTls) == 0 && (Left <= 0 || !WaitFor(FSocket, POLLIN, Left)))
            break;
        if (!FTls && (Left <= 0 || !WaitFor(FSocket, POLLIN, Left)))
            break;
        const int Read = FTls ? SSL_read(FTls, Chunk, sizeof Chunk)
                              : static_cast<int>(recv(FSocket, Chunk, sizeof Chunk, 0));
        ERR_clear_error();
        // End of stream, an error or would-block ends the read; the bytes so far are returned.
        if (Read <= 0)
            break;
        Received.append(Chunk, static_cast<size_t>(Read));
        if (AComplete(Received))
            break;
    }
    return Received;
}

bool TRawServiceConnection::ClosedByService(int ATimeoutMs)
{
    // True once a drain after readability finds the stream ended; false at the deadline.
    const auto Until = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
    while (FSocket >= 0) {
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Until - TClock::now()).count();
        if (Left <= 0 || !WaitFor(FSocket, POLLIN, Left))
            return false;
        if (!StillOpen())
            return true;
    }
    return false;
}

bool TRawServiceConnection::StillOpen()
{
    if (FSocket < 0)
        return false;
    // The socket stays non-blocking from here on, so the drain stops on an empty socket; Receive
    // waits through poll instead.
    fcntl(FSocket, F_SETFL, fcntl(FSocket, F_GETFL) | O_NONBLOCK);
    char Chunk[4096];
    for (;;) {
        if (FTls) {
            const int Read = SSL_read(FTls, Chunk, sizeof Chunk);
            if (Read > 0)
                continue;
            const int Error = SSL_get_error(FTls, Read);
            ERR_clear_error();
            // Open only when the read would have to wait; a close or an error means the service
            // ended it.
            return Error == SSL_ERROR_WANT_READ || Error == SSL_ERROR_WANT_WRITE;
        }
        const ssize_t Read = recv(FSocket, Chunk, sizeof Chunk, 0);
        if (Read > 0)
            continue;
        // recv returning 0 is an orderly close; any error but would-block counts as closed too.
        return Read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void TRawServiceConnection::Close()
{
    if (FTls)
        SSL_free(FTls);
    if (FContext)
        SSL_CTX_free(FContext);
    // Reset so that Close may run again, as Connect and Reopen do.
    FTls = nullptr;
    FContext = nullptr;
    if (FSocket >= 0)
        close(FSocket);
    FSocket = -1;
}

THostileLoad::THostileLoad(uint16_t APort, int AIdle, int ASlow, int APerAddress,
                           std::chrono::milliseconds ASlowPeriod)
    : FPort(APort), FSlowPeriod(ASlowPeriod), FHello(ClientHello())
{
    RaiseDescriptorLimit();
    const auto Address = [APerAddress](const char *ANetwork, int AIndex) {
        return std::string(ANetwork) + std::to_string(AIndex / APerAddress + 1);
    };
    for (int Index = 0; Index < AIdle; ++Index) {
        TClient Client;
        Client.Source = Address("127.0.1.", Index);
        FClients.push_back(std::move(Client));
    }
    for (int Index = 0; Index < ASlow; ++Index) {
        TClient Client;
        // Slow clients alternate: even indexes dribble the TLS hello, odd ones complete TLS and
        // dribble the request head.
        Client.Kind = Index % 2 == 0 ? TClient::ckSlowHello : TClient::ckSlowHead;
        Client.Source = Address("127.0.2.", Index);
        FClients.push_back(std::move(Client));
    }
    // Started last, once FClients is filled, since Run walks it.
    FThread = std::thread([this] { Run(); });
}

THostileLoad::~THostileLoad()
{
    // The thread checks FStop after each poll and between clients; join returns once it has seen
    // it and released the connections.
    FStop = true;
    FThread.join();
}

void THostileLoad::Reopen(TClient &AClient)
{
    // Counted marks a client included in FOpen; reopening such a client moves it from open to
    // dropped, once.
    if (AClient.Counted) {
        --FOpen;
        ++FDropped;
        AClient.Counted = false;
    }
    AClient.Connection = std::make_unique<TRawServiceConnection>();
    AClient.Sent = 0;
    // The first slow byte waits a full period after connecting.
    AClient.NextByte = TClock::now() + FSlowPeriod;
    // A failed connect or handshake leaves the client closed and uncounted; its socket is -1, so
    // Run reopens it on the next pass.
    if (!AClient.Connection->Connect(AClient.Source, FPort) ||
        (AClient.Kind == TClient::ckSlowHead && !AClient.Connection->Handshake())) {
        AClient.Connection->Close();
        return;
    }
    AClient.Counted = true;
    ++FOpen;
}

void THostileLoad::Run()
{
    // FStop is checked here too, so a stop during the first round skips the remaining connects.
    for (TClient &Client : FClients)
        if (!FStop)
            Reopen(Client);
    std::vector<pollfd> Polls;
    while (!FStop) {
        Polls.clear();
        for (const TClient &Client : FClients)
            Polls.push_back({Client.Connection->Socket(), POLLIN, 0});
        // At most 100 ms, so FStop and the slow-byte times are checked that often.
        poll(Polls.data(), Polls.size(), 100);
        const auto Now = TClock::now();
        for (size_t Index = 0; Index < FClients.size() && !FStop; ++Index) {
            TClient &Client = FClients[Index];
            // Whatever the service sends or does, a closed or refused one is opened again.
            if (Client.Connection->Socket() < 0 ||
                ((Polls[Index].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                 !Client.Connection->StillOpen())) {
                Reopen(Client);
                continue;
            }
            if (Client.Kind == TClient::ckIdle || Now < Client.NextByte)
                continue;
            const std::string &Bytes =
                Client.Kind == TClient::ckSlowHello ? FHello : std::string(SLOW_REQUEST_HEAD);
            // One byte per period; once all are sent the client just holds the connection. A
            // failed send closes it, and the next pass reopens it.
            if (Client.Sent < Bytes.size() &&
                !Client.Connection->Send(Bytes.substr(Client.Sent++, 1)))
                Client.Connection->Close();
            Client.NextByte = Now + FSlowPeriod;
        }
    }
    // Connections are released on the thread before it ends.
    for (TClient &Client : FClients)
        Client.Connection.reset();
}
