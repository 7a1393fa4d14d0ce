#include "platform/Clock.h"

#include <windows.h>

namespace platform {

WallTime now()
{
    using FileTicks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::chrono::seconds kFrom1601To1970{11'644'473'600};

    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    const FileTicks ticks{int64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime};
    return WallTime(std::chrono::duration_cast<WallTime::duration>(ticks - kFrom1601To1970));
}

uint32_t tickCount()
{
    return GetTickCount();
}

void sleepFor(Millis duration)
{
    Sleep(static_cast<DWORD>(duration.count()));
}

} // namespace platform
