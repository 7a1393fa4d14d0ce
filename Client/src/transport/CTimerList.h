#pragma once

#include "platform/Clock.h"

#include <functional>
#include <list>

/// How long one pass of the main loop, over timers or over messages to resend, may keep the others waiting.
constexpr Millis kPassBudget = 20ms;

enum class TimerMode { Periodic, OneShot };

struct CTimer {
    int32_t id;
    Millis period;
    std::function<void()> callback;
    WallTime lastFiring;
    TimerMode mode;

    bool fire_if_due();
};

/// Timers that run when the owner asks, on the owner's thread. A callback may add and delete timers.
class CTimerList {
public:
    /// Returns the timer's id; -1, adding nothing, without a period or a callback.
    int32_t add_Timer(Millis period, std::function<void()> callback, TimerMode mode);

    void delete_Timer(int32_t id);
    void delete_all_Timers();
    void clear_Timers() { delete_all_Timers(); }

    /// Fires what is due. Returns 1 when the budget ran out first, else 0.
    int run_Timers();

private:
    using Position = std::list<CTimer>::iterator;

    Position erase_Timer(Position timer);

    std::list<CTimer> m_timers;
    const CTimer* m_firing = nullptr;
    int32_t m_lastId = 0;
};
