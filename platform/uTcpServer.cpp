/*
 * Listens for TCP connections on IPv4 and hands each accepted socket number to the caller, who
 * then owns it (TTcpClient::Adopt takes one). An eventfd made in the constructor is polled beside
 * the listening socket. Wake adds to its counter and nothing here reads it back, so once woken,
 * every later Accept and every Receive given WakeHandle returns at once.
 */
#include "uTcpServer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// The event is made at once, so Wake never races with its creation.
TTcpServerSocket::TTcpServerSocket() : FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TTcpServerSocket::~TTcpServerSocket()
{
    CloseListening();
    if (FWake >= 0)
        close(FWake);
}

bool TTcpServerSocket::Create()
{
    // Calling Create again keeps the socket that is already made.
    if (FSocket < 0)
        FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return FWake >= 0 && FSocket >= 0;
}

bool TTcpServerSocket::Listen(uint16_t APort, int ABacklog)
{
    if (FSocket < 0)
        return false;
    const int Reuse = 1;
    // SO_REUSEADDR lets the port be bound again while earlier connections on it still linger in
    // TIME_WAIT.
    setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &Reuse, sizeof Reuse);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_ANY);
    Address.sin_port = htons(APort);
    return bind(FSocket, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) == 0 &&
           listen(FSocket, ABacklog) == 0;
}

uint16_t TTcpServerSocket::LocalPort() const
{
    sockaddr_in Address{};
    socklen_t Length = sizeof Address;
    if (FSocket < 0 || getsockname(FSocket, reinterpret_cast<sockaddr *>(&Address), &Length) != 0)
        return 0;
    return ntohs(Address.sin_port);
}

int TTcpServerSocket::Accept()
{
    if (FSocket < 0 || FWake < 0)
        return -1;
    pollfd Polls[2] = {{FSocket, POLLIN, 0}, {FWake, POLLIN, 0}};
    // A wake wins over a pending connection. With no timeout, only a connection, a wake or a poll
    // error ends the wait.
    if (poll(Polls, 2, -1) <= 0 || (Polls[1].revents & POLLIN) != 0 ||
        (Polls[0].revents & POLLIN) == 0)
        return -1;
    return accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
}

void TTcpServerSocket::Wake()
{
    if (FWake < 0)
        return;
    const uint64_t One = 1;
    // The event only counts up; a full counter is still signalled.
    const ssize_t Written = write(FWake, &One, sizeof One);
    (void)Written;
}

void TTcpServerSocket::CloseListening()
{
    if (FSocket >= 0) {
        close(FSocket);
        FSocket = -1;
    }
}
