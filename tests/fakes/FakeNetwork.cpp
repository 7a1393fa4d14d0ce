#include "fakes/FakeNetwork.h"

#include <deque>
#include <map>

namespace {

using Inbox = std::deque<fake::Datagram>;

std::map<Endpoint, Inbox*> g_bound;

} // namespace

void fake::deliver(const Datagram& datagram)
{
    if (const auto socket = g_bound.find(datagram.to); socket != g_bound.end())
        socket->second->push_back(datagram);
}

bool fake::hasDatagram(platform::IoHandle socket)
{
    return socket && !reinterpret_cast<Inbox*>(socket)->empty();
}

namespace platform {

struct UdpSocket::Native {
    Endpoint address{fake::thisMachine, 0};
    bool isOpen = false;
    Inbox inbox;
};

UdpSocket::UdpSocket() : m_native(std::make_unique<Native>()) {}

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::open(uint16_t port)
{
    close();
    m_native->address.port = port;
    return m_native->isOpen = g_bound.emplace(m_native->address, &m_native->inbox).second;
}

void UdpSocket::close()
{
    if (m_native->isOpen)
        g_bound.erase(m_native->address);
    m_native->isOpen = false;
    m_native->inbox.clear();
}

IoHandle UdpSocket::handle() const
{
    return m_native->isOpen ? reinterpret_cast<IoHandle>(&m_native->inbox) : 0;
}

bool UdpSocket::send(std::string_view datagram, Endpoint to)
{
    if (!m_native->isOpen)
        return false;
    const Endpoint own = m_native->address;
    if (to.ip == kLoopback)
        fake::deliver({{kLoopback, own.port}, {own.ip, to.port}, std::string(datagram)});
    else if (fake::link)
        fake::link({own, to, std::string(datagram)});
    else
        fake::deliver({own, to, std::string(datagram)});
    return true;
}

int UdpSocket::receive(std::span<char> buffer, Endpoint& from)
{
    if (m_native->inbox.empty())
        return -1;
    const fake::Datagram datagram = std::move(m_native->inbox.front());
    m_native->inbox.pop_front();
    if (datagram.bytes.size() > buffer.size())
        return -1;
    from = datagram.from;
    return static_cast<int>(datagram.bytes.copy(buffer.data(), buffer.size()));
}

} // namespace platform
