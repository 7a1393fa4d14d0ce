#include "platform/UdpSocket.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Dgram.h>
#include <ace/Time_Value.h>

namespace platform {

struct UdpSocket::Native : ACE_SOCK_Dgram {};

UdpSocket::UdpSocket() : m_native(std::make_unique<Native>()) {}

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::open(uint16_t port)
{
    close();
    return m_native->open(ACE_INET_Addr(port, ACE_UINT32{INADDR_ANY}), AF_INET) == 0;
}

void UdpSocket::close()
{
    m_native->close();
}

IoHandle UdpSocket::handle() const
{
    return reinterpret_cast<IoHandle>(m_native->get_handle());
}

bool UdpSocket::send(std::string_view datagram, Endpoint to)
{
    const ACE_INET_Addr address(to.port, to.ip);
    // There nearly always is room, so asking first would be a wasted system call.
    ssize_t sent = m_native->send(datagram.data(), datagram.size(), address);
    if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        const ACE_Time_Value patience(0, 1000);
        sent = m_native->send(datagram.data(), datagram.size(), address, 0, &patience);
    }
    return sent == static_cast<ssize_t>(datagram.size());
}

int UdpSocket::receive(std::span<char> buffer, Endpoint& from)
{
    ACE_INET_Addr address;
    const ssize_t length = m_native->recv(buffer.data(), buffer.size(), address);
    if (length > 0)
        from = {address.get_ip_address(), address.get_port_number()};
    return static_cast<int>(length);
}

} // namespace platform
