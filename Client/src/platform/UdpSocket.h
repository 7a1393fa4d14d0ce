#pragma once

#include "platform/Endpoint.h"

#include <memory>
#include <span>

namespace platform {

/// A socket or a file, as the system names it.
using IoHandle = uintptr_t;

/// Owns a UDP socket that is bound on all local addresses.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();

    /// False when the port is taken. Closes what was open before.
    bool open(uint16_t port);
    void close();

    IoHandle handle() const;

    /// Waits at most a millisecond for room. False unless the whole datagram went; lastError() then says why.
    bool send(std::string_view datagram, Endpoint to);

    /// The length of the next datagram; 0 or less when there is none or it does not fit.
    int receive(std::span<char> buffer, Endpoint& from);

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

} // namespace platform
