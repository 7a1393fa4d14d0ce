#include "crash/ReportSections.h"

#include "crash/Names.h"
#include "crash/ReportText.h"

#include <lmcons.h>

namespace {

int wholeMebibytes(DWORDLONG bytes)
{
    constexpr DWORDLONG kMebibyte = 0x100000;
    return static_cast<int>((bytes + kMebibyte - 1) / kMebibyte);
}

void writeMemory(HANDLE report)
{
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);

    ReportPrintf(report, "%ld%% memory in use.\r\n", memory.dwMemoryLoad);
    ReportPrintf(report, "%d MBytes physical memory.\r\n", wholeMebibytes(memory.ullTotalPhys));
    ReportPrintf(report, "%d MBytes physical memory free.\r\n", wholeMebibytes(memory.ullAvailPhys));
    ReportPrintf(report, "%d MBytes paging file.\r\n", wholeMebibytes(memory.ullTotalPageFile));
    ReportPrintf(report, "%d MBytes paging file free.\r\n", wholeMebibytes(memory.ullAvailPageFile));
    ReportPrintf(report, "%d MBytes user address space.\r\n", wholeMebibytes(memory.ullTotalVirtual));
    ReportPrintf(report, "%d MBytes user address space free.\r\n", wholeMebibytes(memory.ullAvailVirtual));
}

} // namespace

WindowsName GetWindowsName()
{
    OSVERSIONINFOA system{};
    system.dwOSVersionInfoSize = sizeof system;
    if (!GetVersionExA(&system))
        return {windowsName({}), {}};

    const WORD build = LOWORD(system.dwBuildNumber);
    WindowsName windows{
        windowsName({WindowsFamily(system.dwPlatformId), system.dwMajorVersion, system.dwMinorVersion, build}), {}};
    wsprintfA(windows.version.data(), "%u.%u.%u", system.dwMajorVersion, system.dwMinorVersion, build);
    return windows;
}

void writeSystem(HANDLE report, const ModulePath& host)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ReportPrintf(report, "Error occurred at %s.\r\n", timeText(now).data());

    char user[UNLEN + 1];
    DWORD userSize = sizeof user;
    ReportPrintf(report, "%s, run by %s.\r\n", host.full(), GetUserNameA(user, &userSize) ? user : "Unknown");

    const WindowsName windows = GetWindowsName();
    ReportPrintf(report, "Operating system:  %s (%s).\r\n", windows.name, windows.version.data());

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    ReportPrintf(report, "%ld processor(s), type %ld.\r\n", system.dwNumberOfProcessors, system.dwProcessorType);

    writeMemory(report);
}
