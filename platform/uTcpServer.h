// A listening TCP socket whose waits another thread can cut short. Closing a descriptor that
// another thread waits on wakes nothing here and frees its number for reuse, so the waits
// poll an event beside the socket instead, and Wake signals that event.
#pragma once

#include <cstdint>

class TTcpServerSocket {
public:
    TTcpServerSocket();
    ~TTcpServerSocket();
    TTcpServerSocket(const TTcpServerSocket &) = delete;
    TTcpServerSocket &operator=(const TTcpServerSocket &) = delete;

    // The socket; false when it or the wake-up event cannot be made.
    bool Create();
    // Binds every local IPv4 address at APort (0: any free port) and listens.
    bool Listen(uint16_t APort, int ABacklog);
    // The port bound, 0 when it cannot be read.
    uint16_t LocalPort() const;
    // Waits for the next connection: its socket, or -1 once woken or when accepting failed.
    int Accept();
    // From any thread: ends the waits of Accept and of reads given WakeHandle(), now and
    // from then on.
    void Wake();
    int WakeHandle() const { return FWake; }
    // Stops listening; the wake-up event stays until destruction.
    void CloseListening();

private:
    int FSocket = -1;
    int FWake = -1;
};
