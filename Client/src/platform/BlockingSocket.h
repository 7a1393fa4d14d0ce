// Sockets for a thread that has nothing to do but wait for them. No call waits without a limit.
#pragma once

#include "platform/Clock.h"
#include "platform/Endpoint.h"

#include <memory>
#include <span>

namespace platform {

/// Keeps Windows Sockets 2.2 started while it lives.
class WinsockUse {
public:
    WinsockUse();
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
    ~WinsockUse();

private:
    [[maybe_unused]] bool m_started = false;
};

/// A UDP socket that may broadcast, for one question to the local network and the answers to it.
class SearchSocket {
public:
    virtual ~SearchSocket() = default;

    /// Null, with the socket error in `error`, when there is no socket or it refuses the time-out.
    static std::unique_ptr<SearchSocket> open(Millis receiveTimeout, int& error);

    virtual void send(std::string_view datagram, Endpoint to) = 0;

    /// The length of the next datagram; nothing when the receive failed or timed out.
    virtual std::optional<size_t> receive(std::span<char> buffer, Endpoint& from) = 0;
};

class TcpConnection {
public:
    virtual ~TcpConnection() = default;

    /// One attempt; null when it fails. `timeout` limits the attempt and, later, each send.
    static std::unique_ptr<TcpConnection> connect(Endpoint to, Millis timeout);

    /// A failure shows as the lack of an answer.
    virtual void send(std::string_view bytes) = 0;

    /// How many bytes arrived; 0 when the other side has closed, the receive failed or the time ran out.
    virtual size_t receive(std::span<char> buffer, Millis timeout) = 0;
};

} // namespace platform
