// A hostile network for a service on 127.0.0.1: raw TLS connections from chosen loopback
// addresses, and a load of idle and slow clients that keeps itself up. POSIX and OpenSSL
// alone, so the benchmarks build it too.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// One connection from ASourceAddress (127.x.y.z) to 127.0.0.1:APort that sends what it is
// given, over TLS once Handshake succeeded. The service's certificate is not checked.
class TRawServiceConnection {
public:
    TRawServiceConnection() = default;
    ~TRawServiceConnection() { Close(); }
    TRawServiceConnection(const TRawServiceConnection &) = delete;
    TRawServiceConnection &operator=(const TRawServiceConnection &) = delete;

    // Connects, blocking; false when the connection was not made.
    bool Connect(const std::string &ASourceAddress, uint16_t APort);
    bool Handshake();
    // Sends over TLS after a handshake, else the bytes as they are.
    bool Send(const std::string &ABytes);
    // What came back until the service closed or ATimeoutMs passed.
    std::string Receive(int ATimeoutMs);
    // One whole HTTP answer (head and the body its Content-Length gives), or what came before
    // the service closed or ATimeoutMs passed.
    std::string ReceiveAnswer(int ATimeoutMs);
    // True when the service closed the connection within ATimeoutMs.
    bool ClosedByService(int ATimeoutMs);
    // Reads and drops what has come (a TLS 1.3 service sends its session tickets unasked);
    // false once the service closed.
    bool StillOpen();
    void Close();
    int Socket() const { return FSocket; }
    bool Secure() const { return FTls != nullptr; }

private:
    std::string ReceiveUntil(int ATimeoutMs,
                             const std::function<bool(const std::string &)> &AComplete);

    int FSocket = -1;
    SSL_CTX *FContext = nullptr;
    SSL *FTls = nullptr;
};

// Holds AIdle connections that send nothing and ASlow clients that send a byte every
// ASlowPeriod (half of them a TLS ClientHello, half a request head after the handshake), at
// most APerAddress from each loopback address (127.0.1.x for the idle, 127.0.2.x for the slow
// ones), and opens again what the service drops, until it is destroyed.
class THostileLoad {
public:
    THostileLoad(uint16_t APort, int AIdle, int ASlow, int APerAddress,
                 std::chrono::milliseconds ASlowPeriod);
    ~THostileLoad();
    THostileLoad(const THostileLoad &) = delete;
    THostileLoad &operator=(const THostileLoad &) = delete;

    // Connections open now, and how many times the service dropped one.
    int Open() const { return FOpen; }
    int64_t Dropped() const { return FDropped; }

private:
    struct TClient {
        enum TKind { ckIdle, ckSlowHello, ckSlowHead } Kind = ckIdle;
        std::string Source;
        std::unique_ptr<TRawServiceConnection> Connection;
        bool Counted = false; // among the open ones
        size_t Sent = 0;      // of the bytes it trickles
        std::chrono::steady_clock::time_point NextByte;
    };
    void Run();
    void Reopen(TClient &AClient);

    uint16_t FPort;
    std::chrono::milliseconds FSlowPeriod;
    std::string FHello; // a ClientHello, trickled
    std::vector<TClient> FClients;
    std::atomic<bool> FStop{false};
    std::atomic<int> FOpen{0};
    std::atomic<int64_t> FDropped{0};
    std::thread FThread;
};

// The request head the slow clients trickle.
extern const char SLOW_REQUEST_HEAD[];

// Lets this process hold as many descriptors as its user may.
void RaiseDescriptorLimit();
