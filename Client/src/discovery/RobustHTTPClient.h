#pragma once

#include "platform/Clock.h"

#include <string>
#include <string_view>
#include <vector>

struct HttpServerEntry {
    std::string host;
    uint16_t port;
    std::string hostHeader; ///< Empty for none.
};

bool IsResponseNonEmpty(std::string_view response);

/// Asks its servers in turn, beginning with the one that answered last, until one gives a usable response.
class RobustHTTPClient {
public:
    using Validator = bool (*)(std::string_view response);

    RobustHTTPClient(Validator validator, Millis timeout);

    void AddServer(std::string host, uint16_t port, std::string hostHeader);
    void ClearServerList();

    /// Empty when no server gave a usable response.
    std::string Request(const std::string& path);

    /// The server that was asked last.
    const std::string& GetCurrentServerHost() const { return m_currentHost; }

private:
    std::vector<HttpServerEntry> m_servers;
    size_t m_current = 0;
    std::string m_currentHost;
    Validator m_validator;
    Millis m_timeout;
};
