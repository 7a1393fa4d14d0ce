#include "platform/Resolver.h"

#include "platform/Endpoint.h"

#include <cstring>

#include <winsock2.h>

namespace platform {

bool isNumericAddress(const std::string& text)
{
    return inet_addr(text.c_str()) != INADDR_NONE;
}

std::optional<std::string> lookUpHost(const std::string& name)
{
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 1), &winsock) != 0)
        return std::nullopt;

    std::optional<std::string> address;
    const hostent* host = gethostbyname(name.c_str());
    if (host && host->h_addrtype == AF_INET && host->h_addr_list[0]) {
        uint32_t ip = 0;
        std::memcpy(&ip, host->h_addr_list[0], sizeof ip);
        address = ipv4Text(swapByteOrder(ip));
    }
    WSACleanup();
    return address;
}

} // namespace platform
