#include "discovery/HttpRequest.h"

#include "base/File.h"
#include "base/Log.h"
#include "platform/Process.h"
#include "platform/Thread.h"

#include <algorithm>
#include <atomic>

#include <windows.h>

#include <wininet.h>

namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.00; Windows NT 5.2; Zorva)";
constexpr Millis kWatchdogStep = 500ms;
constexpr DWORD kChunkSize = 1022;

struct InternetCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

struct HttpUrlParts {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_DEFAULT;
    std::string host;
    INTERNET_PORT port = 0;
    std::string path; ///< With the query.
};

/// Shared by a request and its watchdog. Whoever takes the handle out closes it.
struct HttpWatchdogRecord {
    ~HttpWatchdogRecord() { closeRequest(); }

    void closeRequest() { const InternetHandle taken(request.exchange(nullptr)); }

    std::atomic<HINTERNET> request;
    Millis timeout;
    std::atomic<bool> done{false};
};

uint32_t HttpTimeout_Thread_Proc(HttpWatchdogRecord& record)
{
    Millis elapsed = 0ms;
    do {
        platform::sleepFor(kWatchdogStep);
        elapsed += kWatchdogStep;
        if (record.done)
            return 0;
    } while (elapsed < record.timeout);
    record.closeRequest();
    return 0;
}

HttpUrlParts splitUrl(const std::string& url)
{
    char host[256] = {};
    char path[512] = {};
    char query[1024] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = query;
    parts.dwExtraInfoLength = sizeof query;

    // No flag that decodes: an escaped '&' in a value would turn into the end of that value.
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts)) {
        std::fputs("Error:InternetCrackUrl failed!\n", stdout);
        return {};
    }
    return {parts.nScheme, host, parts.nPort, std::string(path) + query};
}

bool setTimeout(HINTERNET handle, DWORD option, Millis timeout)
{
    auto milliseconds = static_cast<DWORD>(timeout.count());
    const bool isSet = InternetSetOptionA(handle, option, &milliseconds, sizeof milliseconds) != FALSE;
    if (!isSet)
        HttpDebugLog("Error %u in InternetSetOption.\n", platform::lastError());
    return isSet;
}

bool addHeaders(HINTERNET request, const std::string& verb, const std::string& hostHeader, const std::string& extra)
{
    std::string headers = hostHeader.empty() ? "" : "Host: " + hostHeader + "\r\n";
    if (verb == "POST")
        headers += "Content-type: application/x-www-form-urlencoded\r\n";
    headers += extra;
    return headers.empty() ||
           HttpAddRequestHeadersA(request, headers.c_str(), static_cast<DWORD>(headers.size()), HTTP_ADDREQ_FLAG_ADD);
}

bool hasStatusOk(HINTERNET request)
{
    char status[32] = {};
    DWORD length = sizeof status - 2;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, status, &length, nullptr)) {
        HttpDebugLog("Error:WinHttpQueryHeaders for HTTP_QUERY_STATUS_CODE failed, last error:%u!\n",
                     platform::lastError());
        return false;
    }
    const bool ok = std::string_view(status, length) == "200";
    if (!ok)
        HttpDebugLog("Status code is not 200\n");
    return ok;
}

/// Hands the body to `take` chunk by chunk. False unless all of it arrived in time and was taken.
bool readBody(HttpWatchdogRecord& record, const std::function<bool(std::string_view)>& take)
{
    DWORD announced = 0;
    DWORD size = sizeof announced;
    HttpQueryInfoA(record.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced, &size, nullptr);

    char chunk[kChunkSize];
    uint64_t received = 0;
    DWORD length = 0;
    // A read waits until it has all that it asks for, which a server can drag out past any time-out.
    DWORD available = 0;
    while (InternetQueryDataAvailable(record.request, &available, 0, 0) &&
           InternetReadFile(record.request, chunk, std::clamp<DWORD>(available, 1, kChunkSize), &length)) {
        // A connection that was cut or timed out can look like a proper end.
        if (length == 0)
            return received >= announced && record.request;
        if (!take({chunk, length}))
            break;
        received += length;
    }
    return false;
}

std::string readResult(HttpWatchdogRecord& record, const std::string& outputFile)
{
    if (const File file = outputFile.empty() ? nullptr : openFile(outputFile, "wb")) {
        const bool whole = readBody(record, [&](std::string_view chunk) {
            return std::fwrite(chunk.data(), 1, chunk.size(), file.get()) == chunk.size();
        });
        return whole && std::fflush(file.get()) == 0 ? outputFile : "";
    }

    std::string text;
    const bool whole = readBody(record, [&](std::string_view chunk) {
        text += textIn(chunk);
        return text.size() <= kLongestHttpText;
    });
    return whole ? text : "";
}

std::string exchange(HttpWatchdogRecord& record, std::string body, const std::string& outputFile)
{
    const auto watchdog = platform::Thread::start([&record] { return HttpTimeout_Thread_Proc(record); });
    if (!watchdog)
        HttpDebugLog("Create MonitorThreadProc failed!\n");

    std::string result;
    if (HttpSendRequestA(record.request, nullptr, 0, body.data(), static_cast<DWORD>(body.size()))) {
        if (hasStatusOk(record.request))
            result = readResult(record, outputFile);
        record.done = true;
    } else {
        HttpDebugLog("Error:HttpSendRequest failed, lasterror:%u!\n", platform::lastError());
    }
    watchdog.join();
    return result;
}

} // namespace

std::string HttpRequest(const std::string& url, const std::string& verb, Millis timeout, const std::string& body,
                        const std::string& hostHeader, const std::string& outputFile, const std::string& extraHeaders)
{
    if (url.empty() || (verb != "GET" && verb != "POST"))
        return {};
    const HttpUrlParts parts = splitUrl(url);

    const InternetHandle root(InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!root || !setTimeout(root.get(), INTERNET_OPTION_CONNECT_TIMEOUT, timeout))
        return {};

    const InternetHandle connection(
        InternetConnectA(root.get(), parts.host.c_str(), parts.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        HttpDebugLog("Error:InternetConnect failed!\n");
        return {};
    }

    const DWORD flags = parts.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
    HttpWatchdogRecord record{
        HttpOpenRequestA(connection.get(), verb.c_str(), parts.path.c_str(), nullptr, nullptr, nullptr, flags, 0),
        timeout};
    if (!record.request) {
        HttpDebugLog("Error:HttpOpenRequest failed!\n");
        return {};
    }
    // Under Wine, closing a request does not end a call that is blocked on it. This time-out does, but only when it is
    // set on the request itself.
    if (!setTimeout(record.request, INTERNET_OPTION_RECEIVE_TIMEOUT, timeout))
        return {};
    if (!addHeaders(record.request, verb, hostHeader, extraHeaders)) {
        HttpDebugLog("Error:HttpAddRequestHeaders failed, lasterror:%u!\n", platform::lastError());
        return {};
    }
    return exchange(record, body, outputFile);
}

void HttpDebugLog(const char* format, ...)
{
    constexpr size_t kLongestLine = 2047;
    if (!IsQelDebugEnabled())
        return;

    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatAtMost(kLongestLine, format, arguments);
    va_end(arguments);

    for (const char* path : {"c:\\RobustHTTPClient.log", "RobustHTTPClient.log"}) {
        if (const File file = openFile(path, "a+")) {
            const platform::LocalTime now = platform::localTime();
            std::fprintf(file.get(), "%.2u:%.2u:%.2u %u: %s", now.hour, now.minute, now.second, now.millisecond,
                         text.c_str());
            return;
        }
    }
    MessageBoxA(nullptr, text.c_str(), "Debug Messages", MB_OK);
}
