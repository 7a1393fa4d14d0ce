#include "platform/Endpoint.h"

#include <charconv>

std::optional<Ipv4> parseIpv4(std::string_view text)
{
    const char* next = text.data();
    const char* const end = next + text.size();
    Ipv4 ip = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (next == end || *next++ != '.'))
            return std::nullopt;
        uint8_t octet = 0;
        const auto [after, error] = std::from_chars(next, end, octet);
        // Other parsers read a leading zero as octal, so such a text has no one meaning.
        if (error != std::errc() || (*next == '0' && after - next > 1))
            return std::nullopt;
        ip = ip << 8 | octet;
        next = after;
    }
    return next == end ? std::optional(ip) : std::nullopt;
}

std::string ipv4Text(Ipv4 ip)
{
    std::string text = std::to_string(ip >> 24);
    for (const int shift : {16, 8, 0})
        text.append(1, '.').append(std::to_string(ip >> shift & 0xFF));
    return text;
}

std::optional<Endpoint> Endpoint::parse(std::string_view ip, uint16_t port)
{
    const auto parsed = parseIpv4(ip);
    return parsed ? std::optional(Endpoint{*parsed, port}) : std::nullopt;
}

std::string Endpoint::text() const
{
    return addressText(ipText(), port);
}

std::string addressText(std::string_view ip, uint16_t port)
{
    return std::string(ip) + ':' + std::to_string(port);
}
