// The back office's HTTPS front: one POST path, TLS 1.2 at least, a body cap; every refusal a
// JSON object with "ok" false and a "message". Event-driven: a connection that has not yet
// sent a whole request holds a socket and a little memory, never a thread. The TLS handshake,
// the request head and its body each have a deadline, each remote address a number of
// connections, and only a whole request goes to the store workers.
#pragma once

#include "uBackOfficeRequestHandler.h"
#include "uBackOfficeStore.h"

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

// How many requests a server has its store work on at once.
size_t BackOfficeWorkerCount();

class TBackOfficeServer {
public:
    // Throws EPosError when TLS cannot start with the certificate and key.
    TBackOfficeServer(IBackOfficeStore &AStore, const TBackOfficeServerOptions &AOptions,
                      std::function<void(const std::string &)> ALog);
    ~TBackOfficeServer();
    TBackOfficeServer(const TBackOfficeServer &) = delete;
    TBackOfficeServer &operator=(const TBackOfficeServer &) = delete;

    // Binds; throws EPosError when the address cannot be taken.
    void Bind();
    uint16_t Port() const { return FPort; }
    // Serves until Stop; blocks. Returns at once when Stop came first.
    void Run();
    // From any thread, before or while Run serves. Requests the workers hold are answered
    // first, for a few seconds at most.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    uint16_t FPort = 0;
};
