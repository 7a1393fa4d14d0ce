#pragma once

#include <chrono>
#include <cstdint>

using Millis = std::chrono::milliseconds;
using WallTime = std::chrono::sys_time<std::chrono::microseconds>;
using namespace std::chrono_literals;

namespace platform {

/// The one clock of the library. It is the wall clock, so it can jump either way.
WallTime now();

/// Milliseconds since the system started; wraps after 49 days.
uint32_t tickCount();

void sleepFor(Millis duration);

} // namespace platform

/// Whole milliseconds from `since` to `until`, as an unsigned 32-bit number. A clock that was set back therefore
/// reads as a very long time: whatever waits for an age acts at once instead of never.
inline Millis age(WallTime since, WallTime until = platform::now())
{
    return Millis(static_cast<uint32_t>(std::chrono::duration_cast<Millis>(until - since).count()));
}
