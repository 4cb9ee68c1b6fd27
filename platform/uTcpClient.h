// A blocking TCP connection for raw printer ports and the LAN exchange. Connecting and every
// wait for room to send or for bytes to read are bounded, so a peer that never answers or
// stops reading cannot hold the till.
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
    // Up to ASize bytes into AData. True with ARead 0 when the peer has closed its side; false
    // when nothing came within ATimeoutMs, on an error, or once AWakeHandle (an event handle
    // of TTcpServerSocket::WakeHandle, or -1 for none) is signalled.
    bool Receive(uint8_t *AData, size_t ASize, int ATimeoutMs, int AWakeHandle, size_t &ARead,
                 std::string &AError);
    // Tells the peer that nothing more will be sent; reading goes on.
    void ShutdownSending();
    // Takes over a connected socket, an accepted one.
    void Adopt(int ASocket);
    // Ends sending so the peer reads our bytes to their end, drops whatever the peer still
    // sends for up to ALingerMs (closing with unread bytes would reset the connection and
    // could discard our answer before the peer read it), then closes.
    void FinishAndClose(int ALingerMs, int AWakeHandle);
    void Close();
    bool IsConnected() const { return FSocket >= 0; }

private:
    int FSocket = -1;
};
