#pragma once

#include "transport/CMessageSock.h"

/// A message socket with a sink that keeps all that it is given.
struct Party final : CMsgHandler {
    explicit Party(uint16_t firstPort) : port(firstPort) {}

    void onMessage(std::span<char> payload) override { messages.emplace_back(payload.data(), payload.size() - 1); }
    void onDataFrame(PacketPtr frame, Endpoint) override { messages.push_back("D " + std::string(frame->view())); }
    bool isVirtualAddress(Ipv4 address) const override { return address >> 24 == 10; }

    int32_t send(std::string_view payload, char kind, Endpoint to, int tries = 30)
    {
        CBiDirectionString buffer;
        buffer.push_end(payload);
        return socket.sendMessage(buffer, FrameKind{kind}, to.ipText(), to.port, tries);
    }

    std::vector<std::string> messages;
    std::vector<Endpoint> failures;
    CMessageSock::FailureCallback onFailure = [this](Endpoint destination) { failures.push_back(destination); };
    uint16_t port;
    platform::RecursiveLock lock;
    std::unique_ptr<EventHandler> events = makeEventHandler();
    CMessageSock socket{port, *events, *this, [this](Endpoint destination) { onFailure(destination); }};
};

inline std::string datagram(int32_t number, char kind, const std::string& body = "")
{
    const std::string digits = std::to_string(number);
    return "STUN;" + std::string(9 - digits.size(), '0') + digits + ';' + kind + ';' + body + '\0';
}
