/*
 * Binds one IPv4 datagram socket for broadcast and multicast exchange. Open sets it up, SendTo
 * sends one datagram to a numeric address, and Receive reads one, waiting no longer than the
 * receive timeout. Open must come first; the other calls return false while no socket is open.
 */
#include "uUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

TUdpSocket::~TUdpSocket()
{
    Close();
}

bool TUdpSocket::Open(uint16_t APort, int AReceiveTimeoutMs, const std::string &AMulticastGroup)
{
    Close();
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        return false;
    const int On = 1;
    // Broadcast is enabled so SendTo may target a broadcast address, and address reuse lets
    // several sockets bind the same port.
    setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On));
    setsockopt(FSocket, SOL_SOCKET, SO_BROADCAST, &On, sizeof(On));
    timeval Timeout{};
    // The milliseconds are split into seconds and microseconds: 2500 ms gives 2 s and 500000 µs. A
    // value of 0 sets no limit, so the read waits until a datagram arrives.
    Timeout.tv_sec = AReceiveTimeoutMs / 1000;
    Timeout.tv_usec = (AReceiveTimeoutMs % 1000) * 1000;
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof(Timeout));
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_ANY);
    Address.sin_port = htons(APort);
    if (bind(FSocket, reinterpret_cast<sockaddr *>(&Address), sizeof(Address)) != 0) {
        Close();
        return false;
    }
    ip_mreq Membership{};
    // The group must be numeric IPv4 text. Any other text, empty included, joins no group, and a
    // failed join is not reported.
    if (inet_pton(AF_INET, AMulticastGroup.c_str(), &Membership.imr_multiaddr) == 1) {
        Membership.imr_interface.s_addr = htonl(INADDR_ANY);
        setsockopt(FSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &Membership, sizeof(Membership));
    }
    return true;
}

uint16_t TUdpSocket::LocalPort() const
{
    sockaddr_in Address{};
    socklen_t Length = sizeof(Address);
    if (FSocket < 0 || getsockname(FSocket, reinterpret_cast<sockaddr *>(&Address), &Length) != 0)
        return 0;
    return ntohs(Address.sin_port);
}

void TUdpSocket::Close()
{
    if (FSocket >= 0)
        close(FSocket);
    FSocket = -1;
}

bool TUdpSocket::SendTo(const std::string &AAddress, uint16_t APort, const std::string &ABytes)
{
    if (FSocket < 0 || ABytes.empty())
        return false;
    sockaddr_in Target{};
    Target.sin_family = AF_INET;
    Target.sin_port = htons(APort);
    // Only a numeric address is accepted; no host name is looked up.
    if (inet_pton(AF_INET, AAddress.c_str(), &Target.sin_addr) != 1)
        return false;
    // True only when the whole datagram went out in one send.
    return sendto(FSocket, ABytes.data(), ABytes.size(), MSG_NOSIGNAL,
                  reinterpret_cast<sockaddr *>(&Target),
                  sizeof(Target)) == static_cast<ssize_t>(ABytes.size());
}

bool TUdpSocket::Receive(size_t AMaxBytes, std::string &ABytes, std::string &AAddress)
{
    ABytes.clear();
    AAddress.clear();
    if (FSocket < 0)
        return false;
    std::vector<char> Buffer(AMaxBytes);
    sockaddr_in Source{};
    socklen_t SourceLength = sizeof(Source);
    // MSG_TRUNC reports the datagram's real length, so an oversized one is seen and dropped.
    const ssize_t Received = recvfrom(FSocket, Buffer.data(), Buffer.size(), MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&Source), &SourceLength);
    // A datagram longer than AMaxBytes is still taken off the queue, so it is lost rather than
    // read in part. A timeout, an error or an empty datagram also gives false, with both outputs
    // left empty.
    if (Received <= 0 || static_cast<size_t>(Received) > AMaxBytes)
        return false;
    char Text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &Source.sin_addr, Text, sizeof(Text)))
        return false;
    ABytes.assign(Buffer.data(), static_cast<size_t>(Received));
    AAddress = Text;
    return true;
}
