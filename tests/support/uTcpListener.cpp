/*
 * Loopback endpoints for printer tests. TTcpListener accepts connections on its own thread, one at
 * a time, reads each until its peer closes and stores the bytes as a job; waits block on FChanged
 * under FLock. StopAndCountConnections stops that thread, then accepts and closes connections
 * still queued and adds them to the count. ClosedLocalPort gives a port with no listener, and
 * TUnansweredPort a port whose full queue leaves new connections unanswered.
 */
#include "uTcpListener.h"

#include "uTestSupport.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// A socket bound to an ephemeral port of 127.0.0.1; its port number goes to APort.
int BindLoopback(uint16_t &APort)
{
    // Port 0 lets the kernel choose; getsockname reads the chosen port back into Address.
    const int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    if (Socket < 0 || bind(Socket, reinterpret_cast<sockaddr *>(&Address), Length) != 0 ||
        getsockname(Socket, reinterpret_cast<sockaddr *>(&Address), &Length) != 0) {
        if (Socket >= 0)
            close(Socket);
        throw std::runtime_error("No local port could be bound.");
    }
    APort = ntohs(Address.sin_port);
    return Socket;
}

} // namespace

// The socket exists before the thread starts, so Run always polls a listening descriptor.
TTcpListener::TTcpListener(TSilentConnections ASilent) : FSilent(ASilent)
{
    FSocket = ListenOnLoopback(8, 0, FPort);
    FThread = std::thread([this] { Run(); });
}

TTcpListener::~TTcpListener()
{
    StopAndCountConnections();
}

void TTcpListener::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            // The flag is checked about every 50 ms, the poll's time-out.
            if (FStop)
                return;
        }
        pollfd Poll{FSocket, POLLIN, 0};
        if (poll(&Poll, 1, 50) <= 0)
            continue;
        const int Client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (Client < 0)
            continue;
        {
            std::lock_guard<std::mutex> Guard(FLock);
            ++FConnections;
        }
        // A printer reads until the till closes its side.
        std::string Job;
        char Buffer[65536];
        // The connection stays here until its peer closes or a read fails; others wait in the
        // backlog meanwhile.
        for (;;) {
            const ssize_t Count = read(Client, Buffer, sizeof Buffer);
            if (Count <= 0)
                break;
            Job.append(Buffer, static_cast<size_t>(Count));
        }
        close(Client);
        std::lock_guard<std::mutex> Guard(FLock);
        // With Ignored, a connection that sent nothing is no job and is taken back out of the
        // count; otherwise it is stored as an empty job.
        if (Job.empty() && FSilent == TSilentConnections::Ignored) {
            --FConnections;
            continue;
        }
        FJobs.push_back(Job);
        FChanged.notify_all();
    }
}

std::vector<std::string> TTcpListener::WaitForJobs(size_t ACount)
{
    std::unique_lock<std::mutex> Guard(FLock);
    // Empty jobs count towards ACount; on time-out a failure is recorded and the jobs so far are
    // still returned.
    if (!FChanged.wait_for(Guard, TEST_WAIT_CEILING, [&] { return FJobs.size() >= ACount; }))
        ADD_FAILURE() << "Waited " << TEST_WAIT_CEILING.count() / 1000 << " s for " << ACount
                      << " print jobs; " << FJobs.size() << " came.";
    return FJobs;
}

std::vector<std::string> TTcpListener::WaitForPrintedJobs(size_t ACount)
{
    // Counts only non-empty jobs, though all jobs, empty ones too, are returned.
    const auto Printed = [this] {
        return static_cast<size_t>(std::count_if(
            FJobs.begin(), FJobs.end(), [](const std::string &AJob) { return !AJob.empty(); }));
    };
    std::unique_lock<std::mutex> Guard(FLock);
    if (!FChanged.wait_for(Guard, TEST_WAIT_CEILING, [&] { return Printed() >= ACount; }))
        ADD_FAILURE() << "Waited " << TEST_WAIT_CEILING.count() / 1000 << " s for " << ACount
                      << " printed jobs; " << Printed() << " came.";
    return FJobs;
}

size_t TTcpListener::StopAndCountConnections()
{
    // On a second call the thread is already joined, so the count is read without the lock.
    if (FSocket < 0)
        return FConnections;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FStop = true;
    }
    if (FThread.joinable())
        FThread.join();
    size_t Waiting = 0;
    pollfd Poll{FSocket, POLLIN, 0};
    // Connections whose handshake finished but which the thread never accepted are counted too.
    while (poll(&Poll, 1, 0) > 0) {
        const int Client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (Client < 0)
            break;
        close(Client);
        ++Waiting;
    }
    close(FSocket);
    FSocket = -1;
    std::lock_guard<std::mutex> Guard(FLock);
    FConnections += Waiting;
    return FConnections;
}

uint16_t ClosedLocalPort()
{
    uint16_t Port = 0;
    // Binds an ephemeral port and closes it at once, leaving a port number nothing listens on.
    close(BindLoopback(Port));
    return Port;
}

int ListenOnLoopback(int ABacklog, int AReceiveBuffer, uint16_t &APort)
{
    const int Socket = BindLoopback(APort);
    // Set before listening, so every accepted connection takes it over.
    if ((AReceiveBuffer > 0 &&
         setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &AReceiveBuffer, sizeof AReceiveBuffer) != 0) ||
        listen(Socket, ABacklog) != 0) {
        close(Socket);
        throw std::runtime_error("The test listener could not start.");
    }
    return Socket;
}

TUnansweredPort::TUnansweredPort()
{
    // With no backlog one waiting connection fills the queue; later handshakes are dropped.
    FSocket = ListenOnLoopback(0, 0, FPort);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(FPort);
    // Non-blocking, so connect returns at once while the handshake runs; the poll for writability
    // waits for it to finish, up to TEST_WAIT_CEILING taken as milliseconds.
    FFiller = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(FFiller, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
    // Full once the filler's handshake is done.
    pollfd Poll{FFiller, POLLOUT, 0};
    if (poll(&Poll, 1, static_cast<int>(TEST_WAIT_CEILING.count())) != 1)
        throw std::runtime_error("The unanswered test port could not be filled.");
}

TUnansweredPort::~TUnansweredPort()
{
    if (FFiller >= 0)
        close(FFiller);
    close(FSocket);
}

void TUnansweredPort::Answer()
{
    // Closing the filler first; the queue is then drained, the filler's own queued connection
    // included.
    close(FFiller);
    FFiller = -1;
    TakeConnections();
}

// Never blocks: a poll time-out of 0 ends the loop at the first empty queue or failed accept, and
// each accepted connection is closed at once.
size_t TUnansweredPort::TakeConnections()
{
    size_t Count = 0;
    for (;;) {
        pollfd Poll{FSocket, POLLIN, 0};
        if (poll(&Poll, 1, 0) != 1)
            return Count;
        const int Client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (Client < 0)
            return Count;
        close(Client);
        ++Count;
    }
}
