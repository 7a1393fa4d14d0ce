#pragma once

#include "platform/Clock.h"

#include <functional>

namespace fake {

/// What now() returns. It moves only when a test moves it, or something sleeps.
inline WallTime time{std::chrono::seconds(1'700'000'000)};

/// When set, runs in place of a sleep, so that the rest of a test's world can go on meanwhile.
inline std::function<void(Millis)> onSleep;

} // namespace fake
