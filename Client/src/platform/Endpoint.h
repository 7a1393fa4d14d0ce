#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// An IPv4 address in host byte order.
using Ipv4 = uint32_t;

constexpr Ipv4 kLoopback = 0x7F000001;
constexpr Ipv4 kNoAddress = 0xFFFFFFFF;

/// Four decimal numbers with dots between them, and nothing else. Never looks a name up.
std::optional<Ipv4> parseIpv4(std::string_view text);

std::string ipv4Text(Ipv4 ip);

/// Converts to network byte order, and back.
constexpr uint32_t swapByteOrder(uint32_t value)
{
    return __builtin_bswap32(value);
}

constexpr bool inSameSubnet(Ipv4 a, Ipv4 b, Ipv4 netmask)
{
    return (a & netmask) == (b & netmask);
}

struct Endpoint {
    Ipv4 ip = 0;
    uint16_t port = 0;

    static std::optional<Endpoint> parse(std::string_view ip, uint16_t port);

    std::string ipText() const { return ipv4Text(ip); }
    std::string text() const;

    // NOLINTNEXTLINE(modernize-use-nullptr): it mistakes the 0 in the generated comparison for a pointer.
    auto operator<=>(const Endpoint&) const = default;
};

/// "ip:port"
std::string addressText(std::string_view ip, uint16_t port);
