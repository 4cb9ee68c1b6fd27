// The back office's HTTPS front: one POST path, TLS 1.2 at least, a body cap; every refusal a
// JSON object with "ok" false and a "message". Event-driven: a connection that has not yet
// sent a whole request holds a socket, a little memory and what has arrived of its body, never
// a thread. The TLS handshake, the request head and its body each have a deadline, a body a
// rate it must keep, each remote address a number of connections and of body bytes, and only
// a whole request goes to the store workers.
#pragma once

#include "uBackOfficeRequestHandler.h"
#include "uBackOfficeStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TBackOfficeServerOptions {
    std::string CertificateFile; // PEM
    std::string KeyFile;         // PEM
    std::string Address = "0.0.0.0";
    uint16_t Port = 443; // 0: any free port
};

// Connections one remote address (an IPv6 /64) may hold at once; a shop's tills behind one
// router sync a few at a time.
constexpr int BACKOFFICE_CONNECTIONS_PER_ADDRESS = 64;

// Body bytes one remote address may hold at once, arrived or waiting for a worker; a body
// counts as its bytes arrive, whatever length it declares. A body whose next bytes would take
// its address past it, or all addresses past BackOfficeBodyBytesLimit, is refused (503) and
// freed at once.
constexpr uint64_t BACKOFFICE_BODY_BYTES_PER_ADDRESS = 64ull * 1024 * 1024;
// A body that arrives slower than this many bytes in a window is cut and its memory freed at
// once; the first window of a body is twice as long. A cut or refused body is logged with its
// address and the bytes it held, at most one line a minute from an address.
constexpr uint64_t BACKOFFICE_BODY_WINDOW_BYTES = 64 * 1024;
constexpr std::chrono::seconds BACKOFFICE_BODY_WINDOW{5};
// How long a stop lets the requests under way finish; none commits after it.
constexpr std::chrono::seconds BACKOFFICE_STOP_DEADLINE{10};

// Body bytes all addresses together may have in: a quarter of the machine's memory.
uint64_t BackOfficeBodyBytesLimit();
// How many requests a server has its store work on at once: one per processor the process
// may run on, 4 to 64.
size_t BackOfficeWorkerCount();

class TBackOfficeServer;

// A socket listening on an address, taken before anything else of the service is opened or
// made, so that a start that cannot listen makes nothing. Closed unless a server takes it.
class TBackOfficeListener {
public:
    // Throws EPosError naming the address and why it cannot be taken.
    TBackOfficeListener(const std::string &AAddress, uint16_t APort);
    TBackOfficeListener(TBackOfficeListener &&AOther) noexcept;
    ~TBackOfficeListener();
    TBackOfficeListener(const TBackOfficeListener &) = delete;
    TBackOfficeListener &operator=(const TBackOfficeListener &) = delete;
    TBackOfficeListener &operator=(TBackOfficeListener &&) = delete;

private:
    friend class TBackOfficeServer;
    int FSocket = -1;
    bool FIpv6 = false;
};

class TBackOfficeServer {
public:
    // Throws EPosError when TLS cannot start with the certificate and key, naming the file
    // and the cause.
    TBackOfficeServer(IBackOfficeStore &AStore, const TBackOfficeServerOptions &AOptions,
                      std::function<void(const std::string &)> ALog);
    ~TBackOfficeServer();
    TBackOfficeServer(const TBackOfficeServer &) = delete;
    TBackOfficeServer &operator=(const TBackOfficeServer &) = delete;

    // Binds to the options' address; throws EPosError when it cannot be taken.
    void Bind();
    // Serves on what AListener listens on instead.
    void Bind(TBackOfficeListener AListener);
    uint16_t Port() const { return FPort; }
    // Where it listens once bound: "ADDRESS:PORT", or "[IPV6]:PORT".
    const std::string &Endpoint() const { return FEndpoint; }
    // Serves until Stop; blocks. Returns at once when Stop came first.
    void Run();
    // From any thread, before or while Run serves: stops accepting, answers 503 to the
    // requests that wait for a worker or are still arriving (nothing of them stored) and to
    // new connections once their handshake is done (if within two seconds), closes kept
    // connections with nothing of a next request, and lets those under way finish within
    // BACKOFFICE_STOP_DEADLINE; the store commits nothing after it.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    uint16_t FPort = 0;
    std::string FEndpoint;
};
