/*
 * Listens on a system-chosen loopback port and, on a background thread, passes each client's bytes
 * to a connection it opens to the target port and the answers back. Clients are served one at a
 * time: Run accepts a client, Relay copies in both directions until either side closes or FStop is
 * set, then Run closes the client. DropAnswerOnce stores a predicate under FLock. Relay copies it
 * at the start of each connection and, when it holds for a piece from the service, drops that
 * piece and clears the stored predicate. The destructor sets FStop, joins the thread, then closes
 * the listening socket.
 */
#include "uTcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in Loopback(uint16_t APort)
{
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(APort);
    return Address;
}

// Loops until all ASize bytes are out; a send returning 0 or an error gives false. MSG_NOSIGNAL
// makes writing to a closed peer return an error instead of raising SIGPIPE.
bool SendAll(int ASocket, const char *AData, ssize_t ASize)
{
    while (ASize > 0) {
        const ssize_t Sent = send(ASocket, AData, static_cast<size_t>(ASize), MSG_NOSIGNAL);
        if (Sent <= 0)
            return false;
        AData += Sent;
        ASize -= Sent;
    }
    return true;
}

} // namespace

TTcpRelay::TTcpRelay(uint16_t ATargetPort) : FTargetPort(ATargetPort)
{
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose; getsockname reads back the port it chose. A failure at any
    // step throws runtime_error.
    sockaddr_in Address = Loopback(0);
    socklen_t Length = sizeof Address;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0 ||
        listen(FSocket, 8) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr *>(&Address), &Length) != 0)
        throw std::runtime_error("The relay could not listen.");
    FPort = ntohs(Address.sin_port);
    // The thread starts only once FSocket and FPort are set, because Run reads the socket.
    FThread = std::thread([this] { Run(); });
}

TTcpRelay::~TTcpRelay()
{
    FStop = true;
    FThread.join();
    close(FSocket);
}

void TTcpRelay::DropAnswerOnce(std::function<bool()> AHandled)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FDropWhen = std::move(AHandled);
}

void TTcpRelay::Run()
{
    while (!FStop) {
        pollfd Listening{FSocket, POLLIN, 0};
        // The 50 ms timeout lets the loop notice FStop while no client arrives.
        if (poll(&Listening, 1, 50) <= 0)
            continue;
        const int Client = accept(FSocket, nullptr, nullptr);
        if (Client < 0)
            continue;
        // Relay runs on this thread, so a second client waits in the backlog of 8 until the
        // current connection ends.
        Relay(Client);
        close(Client);
    }
}

// One connection at a time: the till posts one request per connection.
void TTcpRelay::Relay(int AClient)
{
    // The predicate is copied under the lock so DropAnswerOnce can replace it meanwhile; this
    // connection keeps the copy it started with.
    std::function<bool()> DropWhen;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        DropWhen = FDropWhen;
    }
    const int Service = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in Target = Loopback(FTargetPort);
    // When the service cannot be reached, Run closes the client without any reply.
    if (Service < 0 ||
        connect(Service, reinterpret_cast<const sockaddr *>(&Target), sizeof Target) != 0) {
        if (Service >= 0)
            close(Service);
        return;
    }
    char Buffer[16384];
    while (!FStop) {
        pollfd Ends[2] = {{AClient, POLLIN, 0}, {Service, POLLIN, 0}};
        if (poll(Ends, 2, 50) <= 0)
            continue;
        if (Ends[0].revents) {
            const ssize_t Read = recv(AClient, Buffer, sizeof Buffer, 0);
            if (Read <= 0 || !SendAll(Service, Buffer, Read))
                break;
        }
        if (Ends[1].revents) {
            const ssize_t Read = recv(Service, Buffer, sizeof Buffer, 0);
            // The predicate is asked only when bytes arrived. When it holds, those bytes are never
            // forwarded, the stored predicate is cleared so later connections pass everything, and
            // leaving the loop closes the service here and the client in Run.
            if (Read > 0 && DropWhen && DropWhen()) {
                std::lock_guard<std::mutex> Guard(FLock);
                FDropWhen = nullptr;
                break;
            }
            // A zero read means the service closed, and that ends the connection, as does a failed
            // send.
            if (Read <= 0 || !SendAll(AClient, Buffer, Read))
                break;
        }
    }
    close(Service);
}
