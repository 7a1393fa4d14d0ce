#include "crash/Names.h"

namespace {

constexpr struct {
    uint32_t code;
    const char* name;
} kExceptions[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {kCppException, "a Microsoft C++ Exception"},
};

struct Range {
    uint32_t first;
    uint32_t last = first;

    bool holds(uint32_t value) const { return value >= first && value <= last; }
};

constexpr uint32_t kOnward = UINT32_MAX;
constexpr Range kAny{0, kOnward};

using enum WindowsFamily;

constexpr struct {
    WindowsFamily family;
    Range major, minor, build;
    const char* name;
} kReleases[] = {
    {Win9x, {4}, {0, 9}, {950}, "Windows 95"},
    {Win9x, {4}, {0, 9}, {951, 1080}, "Windows 95 SP1"},
    {Win9x, {4}, {0, 9}, {1081, kOnward}, "Windows 95 OSR2"},
    {Win9x, {4}, {10}, {1998}, "Windows 98"},
    {Win9x, {4}, {10}, {1999, 2182}, "Windows 98 SP1"},
    {Win9x, {4}, {10}, {2183, kOnward}, "Windows 98 SE"},
    {Win9x, {4}, {90}, kAny, "Windows ME"},
    {Nt, {3}, {51}, kAny, "Windows NT 3.51"},
    {Nt, {4}, {0}, kAny, "Windows NT 4"},
    {Nt, {5}, {0}, kAny, "Windows 2000"},
    {Nt, {5}, {1}, kAny, "Windows XP"},
    {Nt, {5}, {2}, kAny, "Windows 2003 Server"},
    {Ce, kAny, kAny, kAny, "Windows CE"},
};

} // namespace

const char* exceptionName(uint32_t code)
{
    for (const auto& known : kExceptions)
        if (known.code == code)
            return known.name;
    return "an Unknown exception type";
}

const char* windowsName(const WindowsRelease& release)
{
    for (const auto& known : kReleases)
        if (known.family == release.family && known.major.holds(release.major) && known.minor.holds(release.minor) &&
            known.build.holds(release.build))
            return known.name;
    return "unknown Windows version";
}
