// A blocking TCP client for raw printer ports. Connecting and every wait for room to send
// are bounded, so a printer that never answers or stops reading cannot hold the till.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TTcpClient {
public:
    TTcpClient() = default;
    ~TTcpClient();
    TTcpClient(const TTcpClient &) = delete;
    TTcpClient &operator=(const TTcpClient &) = delete;

    // Resolves AHost (a name or an address) and connects within ATimeoutMs for all addresses
    // together. False with a sentence.
    bool Connect(const std::string &AHost, uint16_t APort, int ATimeoutMs, std::string &AError);
    // Sends every byte; fails when the peer takes nothing for ATimeoutMs.
    bool SendAll(const uint8_t *AData, size_t ASize, int ATimeoutMs, std::string &AError);
    void Close();
    bool IsConnected() const { return FSocket >= 0; }

private:
    int FSocket = -1;
};
