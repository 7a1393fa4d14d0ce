#include "platform/Process.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD kTextSize = 1024;

} // namespace

SystemError lastError()
{
    return GetLastError();
}

std::string errorText(SystemError error)
{
    char text[kTextSize];
    return {text, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 kTextSize, nullptr)};
}

std::string executablePath()
{
    char path[kTextSize] = {};
    GetModuleFileNameA(nullptr, path, kTextSize - 1);
    return path;
}

uint32_t processId()
{
    return GetCurrentProcessId();
}

uint32_t threadId()
{
    return GetCurrentThreadId();
}

uint32_t sessionId()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}

WindowsVersion windowsVersion()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return {version.dwMajorVersion, version.dwPlatformId == VER_PLATFORM_WIN32_NT};
}

LocalTime localTime()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

std::string profileString(const std::string& file, const char* section, const char* key, const char* fallback,
                          size_t size)
{
    std::string value(size, '\0');
    value.resize(
        GetPrivateProfileStringA(section, key, fallback, value.data(), static_cast<DWORD>(size), file.c_str()));
    return value;
}

} // namespace platform
