// An IPv4 UDP socket for the till's presence beacons: bound to every local address, with
// broadcast on and multicast membership asked for, and a receive that waits a bounded time.
#pragma once

#include <cstdint>
#include <string>

class TUdpSocket {
public:
    TUdpSocket() = default;
    ~TUdpSocket();
    TUdpSocket(const TUdpSocket &) = delete;
    TUdpSocket &operator=(const TUdpSocket &) = delete;

    // Binds APort on every local address with address reuse and broadcast on and a receive
    // time-out; then asks to join AMulticastGroup (a refusal of that alone is ignored).
    bool Open(uint16_t APort, int AReceiveTimeoutMs, const std::string &AMulticastGroup);
    bool IsOpen() const { return FSocket >= 0; }
    // The port bound, 0 when none (Open with port 0 takes any free one).
    uint16_t LocalPort() const;
    void Close();
    // Send errors are the caller's to ignore.
    bool SendTo(const std::string &AAddress, uint16_t APort, const std::string &ABytes);
    // One datagram of at most AMaxBytes; false on a time-out, an error, or a datagram larger
    // than AMaxBytes (dropped whole rather than read cut short). AAddress is dotted decimal.
    bool Receive(size_t AMaxBytes, std::string &ABytes, std::string &AAddress);

private:
    int FSocket = -1;
};
