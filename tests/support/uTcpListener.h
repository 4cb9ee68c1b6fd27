// A raw TCP port on 127.0.0.1 standing in for a network printer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Whether a connection that sends nothing (the sync's printer health probe) counts as a job
// and a connection, or is left out so that only what was printed is counted.
enum class TSilentConnections { Counted, Ignored };

// Accepts connections one after another and keeps the bytes each one sent.
class TTcpListener {
public:
    explicit TTcpListener(TSilentConnections ASilent = TSilentConnections::Counted);
    ~TTcpListener();
    TTcpListener(const TTcpListener &) = delete;
    TTcpListener &operator=(const TTcpListener &) = delete;

    uint16_t Port() const { return FPort; }
    // As a printer's location is written: "127.0.0.1:<port>".
    std::string Location() const { return "127.0.0.1:" + std::to_string(FPort); }
    // The jobs of the first ACount finished connections; fewer (and a failed test) when they
    // do not come within the wait ceiling.
    std::vector<std::string> WaitForJobs(size_t ACount);
    // Waits until ACount connections have sent bytes; those that sent none do not count.
    std::vector<std::string> WaitForPrintedJobs(size_t ACount);
    // Stops listening and tells how many connections were ever made, waiting ones included.
    size_t StopAndCountConnections();

private:
    void Run();

    int FSocket = -1;
    uint16_t FPort = 0;
    TSilentConnections FSilent;
    bool FStop = false;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FJobs;
    size_t FConnections = 0;
};

// A port on 127.0.0.1 that nobody listens on: bound once for its number, then closed.
uint16_t ClosedLocalPort();
// A socket listening on an ephemeral port of 127.0.0.1 that nothing accepts from, for a
// printer that never answers or never reads; its port goes to APort. AReceiveBuffer bytes of
// receive buffer, or the system's for 0. The caller closes it.
int ListenOnLoopback(int ABacklog, int AReceiveBuffer, uint16_t &APort);

// A network printer that is dead: a port on 127.0.0.1 whose accept queue is full, so a connect
// to it is never answered and waits out its time-out. Answer() brings it back to life.
class TUnansweredPort {
public:
    TUnansweredPort();
    ~TUnansweredPort();
    TUnansweredPort(const TUnansweredPort &) = delete;
    TUnansweredPort &operator=(const TUnansweredPort &) = delete;

    uint16_t Port() const { return FPort; }
    std::string Location() const { return "127.0.0.1:" + std::to_string(FPort); }
    // Empties the queue, so the next connect is answered (and waits there to be counted).
    void Answer();
    // Takes every connection that reached the port since Answer() and tells how many.
    size_t TakeConnections();

private:
    int FSocket = -1;
    int FFiller = -1;
    uint16_t FPort = 0;
};
