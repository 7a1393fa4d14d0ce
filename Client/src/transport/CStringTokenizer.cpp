#include "transport/CStringTokenizer.h"

std::optional<std::string> CStringTokenizer::nextToken()
{
    if (m_position >= m_text.size())
        return std::nullopt;
    std::string token = m_text.substr(m_position, m_text.find(m_separator, m_position) - m_position);
    m_position += token.size() + 1;
    return token;
}

std::vector<std::string> CStringTokenizer::remainingTokens()
{
    std::vector<std::string> tokens;
    while (auto token = nextToken())
        tokens.push_back(std::move(*token));
    return tokens;
}

std::optional<HostAndPort> splitHostAndPort(std::string_view text)
{
    const std::vector<std::string> tokens = CStringTokenizer(text, ':').remainingTokens();
    return tokens.size() >= 2 ? std::optional(HostAndPort{tokens[0], tokens[1]}) : std::nullopt;
}

std::optional<HostAndPort> completeAddress(std::string_view text)
{
    const auto address = splitHostAndPort(text);
    return address && !address->host.empty() && !address->port.empty() ? address : std::nullopt;
}
