// A TCP relay on 127.0.0.1 in front of a local service, which can lose an answer on its way
// back: the request gets through and is handled, the client sees its connection close.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TTcpRelay {
public:
    explicit TTcpRelay(uint16_t ATargetPort);
    ~TTcpRelay();
    TTcpRelay(const TTcpRelay &) = delete;
    TTcpRelay &operator=(const TTcpRelay &) = delete;

    uint16_t Port() const { return FPort; }
    // Bytes from the service are passed back until AHandled holds (looked at before each
    // piece); the first time it does, that connection is closed on both sides unanswered.
    void DropAnswerOnce(std::function<bool()> AHandled);

private:
    void Run();
    void Relay(int AClient);

    int FSocket = -1;
    uint16_t FPort = 0;
    uint16_t FTargetPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::function<bool()> FDropWhen;
    std::thread FThread;
};
