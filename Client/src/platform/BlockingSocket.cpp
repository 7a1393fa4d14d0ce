#include "platform/BlockingSocket.h"

#include <winsock2.h>

namespace platform {
namespace {

sockaddr_in socketAddress(Endpoint endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.ip);
    return address;
}

class Socket {
public:
    explicit Socket(int type) : m_handle(socket(AF_INET, type, 0)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (isOpen())
            closesocket(m_handle);
    }

    bool isOpen() const { return m_handle != INVALID_SOCKET; }
    SOCKET handle() const { return m_handle; }

    bool setOption(int option, DWORD value)
    {
        return setsockopt(m_handle, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
    }

    bool setBlocking(bool blocking)
    {
        u_long nonBlocking = !blocking;
        return ioctlsocket(m_handle, FIONBIO, &nonBlocking) == 0;
    }

    enum class Event { Readable, Writable };

    /// False when the time ran out, or a connection attempt has failed.
    bool waitFor(Event event, Millis timeout)
    {
        fd_set wanted{1, {m_handle}};
        fd_set failed = wanted;
        timeval limit{static_cast<long>(timeout / 1s), static_cast<long>(timeout % 1s / 1us)};
        const int ready = event == Event::Readable ? select(0, &wanted, nullptr, nullptr, &limit)
                                                   : select(0, nullptr, &wanted, &failed, &limit);
        return ready > 0 && FD_ISSET(m_handle, &wanted);
    }

private:
    SOCKET m_handle;
};

struct WinsockSearch final : SearchSocket {
    Socket socket{SOCK_DGRAM};

    void send(std::string_view datagram, Endpoint to) override
    {
        const sockaddr_in address = socketAddress(to);
        sendto(socket.handle(), datagram.data(), static_cast<int>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }

    std::optional<size_t> receive(std::span<char> buffer, Endpoint& from) override
    {
        sockaddr_in address{};
        int size = sizeof address;
        const int length = recvfrom(socket.handle(), buffer.data(), static_cast<int>(buffer.size()), 0,
                                    reinterpret_cast<sockaddr*>(&address), &size);
        if (length == SOCKET_ERROR)
            return std::nullopt;
        from = {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
        return length;
    }
};

struct WinsockConnection final : TcpConnection {
    Socket socket{SOCK_STREAM};

    /// Only a connect that does not block can be given a time-out.
    bool connectWithin(Endpoint to, Millis timeout)
    {
        if (!socket.setBlocking(false))
            return false;
        const sockaddr_in address = socketAddress(to);
        if (::connect(socket.handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        return socket.waitFor(Socket::Event::Writable, timeout) && socket.setBlocking(true) &&
               socket.setOption(SO_SNDTIMEO, static_cast<DWORD>(timeout.count()));
    }

    void send(std::string_view bytes) override
    {
        ::send(socket.handle(), bytes.data(), static_cast<int>(bytes.size()), 0);
    }

    size_t receive(std::span<char> buffer, Millis timeout) override
    {
        if (!socket.waitFor(Socket::Event::Readable, timeout))
            return 0;
        return std::max(recv(socket.handle(), buffer.data(), static_cast<int>(buffer.size()), 0), 0);
    }
};

} // namespace

WinsockUse::WinsockUse()
{
    WSADATA winsock;
    m_started = WSAStartup(MAKEWORD(2, 2), &winsock) == 0;
}

WinsockUse::~WinsockUse()
{
    if (m_started)
        WSACleanup();
}

std::unique_ptr<SearchSocket> SearchSocket::open(Millis receiveTimeout, int& error)
{
    auto search = std::make_unique<WinsockSearch>();
    if (search->socket.isOpen()) {
        search->socket.setOption(SO_BROADCAST, TRUE);
        if (search->socket.setOption(SO_RCVTIMEO, static_cast<DWORD>(receiveTimeout.count())))
            return search;
    }
    error = WSAGetLastError();
    return nullptr;
}

std::unique_ptr<TcpConnection> TcpConnection::connect(Endpoint to, Millis timeout)
{
    auto connection = std::make_unique<WinsockConnection>();
    if (!connection->connectWithin(to, timeout))
        return nullptr;
    return connection;
}

} // namespace platform
