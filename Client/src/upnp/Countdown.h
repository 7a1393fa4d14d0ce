#pragma once

#include "platform/Clock.h"

#include <algorithm>

/// Time that several waits share. Setting the clock does not affect it.
class Countdown {
public:
    explicit Countdown(Millis allowed) : m_allowed(allowed) {}

    Millis left() const { return std::max(m_allowed - Millis(platform::tickCount() - m_start), 0ms); }
    bool isOver() const { return left() == 0ms; }

private:
    Millis m_allowed;
    uint32_t m_start = platform::tickCount();
};
