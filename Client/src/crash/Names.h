// What the crash report calls exceptions and versions of Windows.
#pragma once

#include <cstdint>

/// The code under which Windows programs raise, and recognise, a C++ exception.
constexpr uint32_t kCppException = 0xE06D7363;

/// With its article: "an Access Violation".
const char* exceptionName(uint32_t code);

/// The values are the system's platform ids.
enum class WindowsFamily : uint32_t { Win32s, Win9x, Nt, Ce };

struct WindowsRelease {
    WindowsFamily family = WindowsFamily::Win32s;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint16_t build = 0;
};

const char* windowsName(const WindowsRelease& release);
