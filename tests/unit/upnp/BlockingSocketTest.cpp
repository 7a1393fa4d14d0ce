// The real sockets, over the loopback interface.
#include "platform/BlockingSocket.h"

#include <gtest/gtest.h>

#include <winsock2.h>

using platform::SearchSocket;
using platform::TcpConnection;

namespace {

constexpr Millis kBrief = 50ms;
constexpr Millis kAmple = 20s;

class BlockingSocket : public testing::Test {
protected:
    ~BlockingSocket() override { closesocket(server); }

    Endpoint bindServer(int type)
    {
        server = socket(AF_INET, type, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        EXPECT_EQ(bind(server, anyAddress, addressSize), 0);
        getsockname(server, anyAddress, &addressSize);
        return {kLoopback, ntohs(address.sin_port)};
    }

    platform::WinsockUse winsock;
    SOCKET server = INVALID_SOCKET;
    sockaddr_in address{};
    sockaddr* const anyAddress = reinterpret_cast<sockaddr*>(&address);
    int addressSize = sizeof address;
    char buffer[16]{};
};

TEST_F(BlockingSocket, ASearchGetsItsAnswersAndThenTimesOut)
{
    const Endpoint router = bindServer(SOCK_DGRAM);
    int error = 0;
    const auto search = SearchSocket::open(500ms, error);
    ASSERT_TRUE(search);
    search->send("who?", router);
    ASSERT_EQ(recvfrom(server, buffer, sizeof buffer, 0, anyAddress, &addressSize), 4);
    sendto(server, "", 0, 0, anyAddress, addressSize);
    sendto(server, "me", 2, 0, anyAddress, addressSize);

    Endpoint sender;
    EXPECT_EQ(search->receive(buffer, sender), 0u);
    EXPECT_EQ(search->receive(buffer, sender), 2u);
    EXPECT_EQ(sender, router);
    EXPECT_EQ(search->receive(buffer, sender), std::nullopt);
}

TEST_F(BlockingSocket, AConnectionOutlastsSilenceAndClosesWithItsOwner)
{
    const Endpoint router = bindServer(SOCK_STREAM);
    listen(server, 1);
    auto connection = TcpConnection::connect(router, kAmple);
    ASSERT_TRUE(connection);
    const SOCKET accepted = accept(server, nullptr, nullptr);

    connection->send("GET");
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(connection->receive(buffer, kBrief), 0u);
    send(accepted, "OK", 2, 0);
    shutdown(accepted, SD_SEND);
    EXPECT_EQ(connection->receive(buffer, kAmple), 2u);
    EXPECT_EQ(connection->receive(buffer, kAmple), 0u);

    connection.reset();
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 0);
    closesocket(accepted);
}

TEST_F(BlockingSocket, ConnectingFailsWhereNobodyListens)
{
    EXPECT_FALSE(TcpConnection::connect(bindServer(SOCK_STREAM), kAmple));
}

} // namespace
