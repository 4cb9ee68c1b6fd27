// The beacon socket on loopback: datagrams up to the buffer arrive whole, larger ones are
// dropped rather than cut short, and a quiet socket gives up after its time-out.
#include "uUdpSocket.h"

#include <gtest/gtest.h>

TEST(UdpSocket, DeliversUpToTheLimitAndDropsLargerDatagrams)
{
    TUdpSocket Socket;
    ASSERT_TRUE(Socket.Open(0, 250, "239.255.77.77"));
    const uint16_t Port = Socket.LocalPort();
    ASSERT_NE(Port, 0);
    std::string Bytes;
    std::string Address;
    EXPECT_FALSE(Socket.Receive(8192, Bytes, Address));

    ASSERT_TRUE(Socket.SendTo("127.0.0.1", Port, std::string(8193, 'x')));
    EXPECT_FALSE(Socket.Receive(8192, Bytes, Address));
    EXPECT_TRUE(Bytes.empty());

    ASSERT_TRUE(Socket.SendTo("127.0.0.1", Port, std::string(8192, 'y')));
    ASSERT_TRUE(Socket.Receive(8192, Bytes, Address));
    EXPECT_EQ(Bytes, std::string(8192, 'y'));
    EXPECT_EQ(Address, "127.0.0.1");

    EXPECT_FALSE(Socket.SendTo("not an address", Port, "x"));
    EXPECT_FALSE(Socket.SendTo("127.0.0.1", Port, ""));
}

TEST(UdpSocket, SecondSocketBindsTheSamePort)
{
    // Address reuse lets a restarted till bind its beacon port while the old socket lingers.
    TUdpSocket First;
    ASSERT_TRUE(First.Open(0, 250, "239.255.77.77"));
    TUdpSocket Second;
    EXPECT_TRUE(Second.Open(First.LocalPort(), 250, "239.255.77.77"));
}
