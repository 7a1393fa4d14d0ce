// One HTTP request through WinINet. Every failure, and every status but 200, gives the empty text.
#pragma once

#include "base/Text.h"
#include "platform/Clock.h"

/// The most that is collected as text; a longer body fails the request.
constexpr size_t kLongestHttpText = 1 << 20;

/// The verb is "GET" or "POST". The time-out covers the whole request, and one that cannot be sent takes all of it.
/// With an output file that can be opened, the body goes there and the result is the file's name.
std::string HttpRequest(const std::string& url, const std::string& verb, Millis timeout, const std::string& body,
                        const std::string& hostHeader, const std::string& outputFile, const std::string& extraHeaders);

inline std::string HttpGet(const std::string& url, Millis timeout, const std::string& hostHeader,
                           const std::string& outputFile, const std::string& extraHeaders)
{
    return HttpRequest(url, "GET", timeout, "", hostHeader, outputFile, extraHeaders);
}

inline std::string HttpGetWithHost(const std::string& url, Millis timeout, const std::string& hostHeader)
{
    return HttpGet(url, timeout, hostHeader, "", "");
}

/// Writes to RobustHTTPClient.log when IsQelDebugEnabled.
void HttpDebugLog(const char* format, ...) PRINTF_LIKE(1, 2);
