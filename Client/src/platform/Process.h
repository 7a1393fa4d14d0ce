// What the system tells about itself and about the host's process.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

/// A Windows error code; 0 is success.
using SystemError = uint32_t;

SystemError lastError();
std::string errorText(SystemError error);

/// The full path of the host's executable.
std::string executablePath();

uint32_t processId();
uint32_t threadId();
uint32_t sessionId();

struct WindowsVersion {
    uint32_t major = 0;
    bool isNt = false;
};
WindowsVersion windowsVersion();

struct LocalTime {
    unsigned year, month, day, hour, minute, second, millisecond;
};
LocalTime localTime();

/// A value of an INI file through the system's reader, cut to `size` - 1 characters.
std::string profileString(const std::string& file, const char* section, const char* key, const char* fallback,
                          size_t size);

} // namespace platform
