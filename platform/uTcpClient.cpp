/*
 * Connects, sends and reads on one non-blocking socket, bounding every wait with poll so no call
 * blocks longer than its timeout. Connect resolves the host and tries each address against one
 * deadline; SendAll and Receive then work on the socket it kept, and FinishAndClose drains the
 * peer before closing. These loops need the socket to be non-blocking so they see EAGAIN and wait,
 * which both Connect and Adopt arrange. An event descriptor passed to Receive lets another thread
 * end a read early.
 */
#include "uTcpClient.h"

#include "uClock.h"
#include "uSystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The system's text for an error code as a sentence: "Connection refused."
std::string ErrorSentence(int AErrorCode)
{
    return SystemErrorMessage(AErrorCode) + ".";
}

// One address: a non-blocking connect waited for until ADeadline. 0 when connected, else the
// error code (ETIMEDOUT when the deadline passed).
int ConnectOne(int ASocket, const addrinfo &AAddress, int64_t ADeadline)
{
    // A non-blocking connect usually returns EINPROGRESS; it can also succeed at once, for example
    // to a local peer.
    if (connect(ASocket, AAddress.ai_addr, AAddress.ai_addrlen) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    // Each pass recomputes what is left of the deadline, so an interrupted poll does not restart
    // the full wait.
    for (;;) {
        const int64_t Remaining = ADeadline - SystemTickMs();
        if (Remaining <= 0)
            return ETIMEDOUT;
        pollfd Poll{ASocket, POLLOUT, 0};
        const int Ready = poll(&Poll, 1, static_cast<int>(Remaining));
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready < 0)
            return errno;
        if (Ready == 0)
            return ETIMEDOUT;
        // Writability only says that the attempt finished; SO_ERROR holds its outcome, 0 for a
        // connection.
        int Error = 0;
        socklen_t Length = sizeof Error;
        if (getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &Error, &Length) != 0)
            return errno;
        return Error;
    }
}

} // namespace

TTcpClient::~TTcpClient()
{
    Close();
}

bool TTcpClient::Connect(const std::string &AHost, uint16_t APort, int ATimeoutMs,
                         std::string &AError)
{
    // Any earlier connection is closed first, so a failed call leaves the client unconnected.
    Close();
    AError.clear();
    // The deadline is shared by every address: with 3000 ms and two addresses, a first that fails
    // after 1000 ms leaves the second 2000 ms.
    const int64_t Deadline = SystemTickMs() + ATimeoutMs;

    addrinfo Hints{};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    // The port text is always a number, so AI_NUMERICSERV skips any service-name lookup.
    Hints.ai_flags = AI_NUMERICSERV;
    addrinfo *Addresses = nullptr;
    const int Resolved =
        getaddrinfo(AHost.c_str(), std::to_string(APort).c_str(), &Hints, &Addresses);
    if (Resolved != 0) {
        AError = std::string("The host could not be found (") + gai_strerror(Resolved) + ").";
        return false;
    }

    // Starting at ETIMEDOUT means that, when no attempt records an error, the failure is reported
    // as a timeout.
    int LastError = ETIMEDOUT;
    for (addrinfo *Address = Addresses; Address; Address = Address->ai_next) {
        const int Socket =
            socket(Address->ai_family, Address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   Address->ai_protocol);
        if (Socket < 0) {
            LastError = errno;
            continue;
        }
        LastError = ConnectOne(Socket, *Address, Deadline);
        if (LastError == 0) {
            FSocket = Socket;
            break;
        }
        close(Socket);
        // A timeout means the shared deadline is spent, so the later addresses would have no time
        // left.
        if (LastError == ETIMEDOUT)
            break;
    }
    freeaddrinfo(Addresses);
    if (FSocket >= 0)
        return true;
    if (LastError == ETIMEDOUT)
        AError = "The connection timed out after " + std::to_string(ATimeoutMs) + " ms.";
    else
        AError = ErrorSentence(LastError);
    return false;
}

bool TTcpClient::SendAll(const uint8_t *AData, size_t ASize, int ATimeoutMs, std::string &AError)
{
    AError.clear();
    if (FSocket < 0) {
        AError = "The connection is not open.";
        return false;
    }
    size_t Sent = 0;
    while (Sent < ASize) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a signal that
        // would end the process.
        const ssize_t Count = send(FSocket, AData + Sent, ASize - Sent, MSG_NOSIGNAL);
        if (Count > 0) {
            Sent += static_cast<size_t>(Count);
            continue;
        }
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            AError = ErrorSentence(errno);
            return false;
        }
        // Reached on EAGAIN or on a zero count: the send buffer is full, so the loop waits for
        // room. The timeout applies to each wait and not to the whole send.
        pollfd Poll{FSocket, POLLOUT, 0};
        int Ready;
        do {
            Ready = poll(&Poll, 1, ATimeoutMs);
        } while (Ready < 0 && errno == EINTR);
        if (Ready < 0) {
            AError = ErrorSentence(errno);
            return false;
        }
        if (Ready == 0) {
            AError = "The printer took no data for " + std::to_string(ATimeoutMs) + " ms.";
            return false;
        }
    }
    return true;
}

bool TTcpClient::Receive(uint8_t *AData, size_t ASize, int ATimeoutMs, int AWakeHandle,
                         size_t &ARead, std::string &AError)
{
    ARead = 0;
    AError.clear();
    if (FSocket < 0) {
        AError = "The connection is not open.";
        return false;
    }
    const int64_t Deadline = SystemTickMs() + ATimeoutMs;
    for (;;) {
        // Returns after a single read with whatever arrived, which may be fewer than ASize bytes;
        // a count of 0 means the peer closed its side.
        const ssize_t Count = recv(FSocket, AData, ASize, 0);
        if (Count >= 0) {
            ARead = static_cast<size_t>(Count);
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            AError = ErrorSentence(errno);
            return false;
        }
        const int64_t Remaining = Deadline - SystemTickMs();
        if (Remaining <= 0) {
            AError = "Nothing was received for " + std::to_string(ATimeoutMs) + " ms.";
            return false;
        }
        pollfd Polls[2] = {{FSocket, POLLIN, 0}, {AWakeHandle, POLLIN, 0}};
        // The wake event is polled only when one is given. Nothing here reads it, so once it is
        // signalled it also ends every later wait.
        const int Ready = poll(Polls, AWakeHandle >= 0 ? 2 : 1, static_cast<int>(Remaining));
        // An interrupted poll loops back to try recv again against the same deadline.
        if (Ready < 0 && errno != EINTR) {
            AError = ErrorSentence(errno);
            return false;
        }
        if (AWakeHandle >= 0 && (Polls[1].revents & POLLIN) != 0) {
            AError = "The wait was cancelled.";
            return false;
        }
    }
}

void TTcpClient::Adopt(int ASocket)
{
    Close();
    FSocket = ASocket;
    if (FSocket >= 0) {
        // The socket is made non-blocking so that SendAll and Receive can wait on it with poll,
        // and close-on-exec keeps it out of child processes.
        fcntl(FSocket, F_SETFL, fcntl(FSocket, F_GETFL) | O_NONBLOCK);
        fcntl(FSocket, F_SETFD, FD_CLOEXEC);
    }
}

void TTcpClient::ShutdownSending()
{
    if (FSocket >= 0)
        shutdown(FSocket, SHUT_WR);
}

void TTcpClient::FinishAndClose(int ALingerMs, int AWakeHandle)
{
    if (FSocket < 0)
        return;
    ShutdownSending();
    const int64_t Deadline = SystemTickMs() + ALingerMs;
    uint8_t Dropped[4096];
    for (;;) {
        const int64_t Remaining = Deadline - SystemTickMs();
        size_t Read = 0;
        std::string Error;
        // Stops at the deadline, on a read error or a wake, or when the peer closes (Read 0);
        // every byte read is discarded.
        if (Remaining <= 0 ||
            !Receive(Dropped, sizeof Dropped, static_cast<int>(Remaining), AWakeHandle, Read,
                     Error) ||
            Read == 0)
            break;
    }
    // Both directions are shut down before the descriptor is closed.
    shutdown(FSocket, SHUT_RDWR);
    Close();
}

void TTcpClient::Close()
{
    if (FSocket >= 0) {
        close(FSocket);
        FSocket = -1;
    }
}
