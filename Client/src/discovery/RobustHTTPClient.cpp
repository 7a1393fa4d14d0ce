#include "discovery/RobustHTTPClient.h"

#include "discovery/HttpRequest.h"

bool IsResponseNonEmpty(std::string_view response)
{
    return !response.empty();
}

RobustHTTPClient::RobustHTTPClient(Validator validator, Millis timeout)
    : m_validator(validator ? validator : IsResponseNonEmpty), m_timeout(timeout)
{
}

void RobustHTTPClient::AddServer(std::string host, uint16_t port, std::string hostHeader)
{
    m_servers.push_back({std::move(host), port, std::move(hostHeader)});
}

void RobustHTTPClient::ClearServerList()
{
    m_servers.clear();
    m_current = 0;
}

std::string RobustHTTPClient::Request(const std::string& path)
{
    if (path.empty())
        return {};
    for (size_t attempt = 0; attempt < m_servers.size(); ++attempt) {
        const HttpServerEntry& server = m_servers[m_current];
        m_currentHost = server.host;
        const std::string url = formatText("http://%s:%u%s", server.host.c_str(), server.port, path.c_str());
        std::string response = HttpGetWithHost(url, m_timeout, server.hostHeader);
        if (m_validator(response))
            return response;
        m_current = (m_current + 1) % m_servers.size();
    }
    return {};
}
