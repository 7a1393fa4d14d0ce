#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Splits its own copy of a text. Two separators in a row give an empty token; one at the very end gives none.
class CStringTokenizer {
public:
    CStringTokenizer(std::string_view text, char separator) : m_text(text), m_separator(separator) {}

    std::optional<std::string> nextToken();
    std::vector<std::string> remainingTokens();
    void clear() { m_text.clear(); }

private:
    std::string m_text;
    char m_separator;
    size_t m_position = 0;
};

struct HostAndPort {
    std::string host;
    std::string port;
};

/// The first two tokens of "host:port"; none when there are not two.
std::optional<HostAndPort> splitHostAndPort(std::string_view text);

/// The same, but none too when one of them is empty.
std::optional<HostAndPort> completeAddress(std::string_view text);
