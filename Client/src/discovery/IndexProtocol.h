// What is said to the index service, and what it says back: "AuthResult;00;address;port;address;port;".
#pragma once

#include <optional>
#include <string>
#include <string_view>

constexpr std::string_view kIndexSuccess = "00";

struct IndexQuery {
    std::string group;
    std::string user;
    std::string password;
    std::string vendor;
    std::string suffixes;

    std::string path() const;
};

struct IndexAnswer {
    std::optional<std::string> header;
    std::optional<std::string> code;
    std::string servers; ///< "address:port;" each.

    static IndexAnswer parse(std::string_view text);
};

bool IsIndexAnswerValid(std::string_view text);

bool IsValidIPv4String(const std::string& text);

/// A dotted address, or the empty text.
std::string ResolveHostToIP(const std::string& host);
