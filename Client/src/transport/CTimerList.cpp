#include "transport/CTimerList.h"

#include <algorithm>

namespace {

constexpr int32_t kIdCount = 0x0FFFFFFF;

} // namespace

bool CTimer::fire_if_due()
{
    const WallTime now = platform::now();
    if (age(lastFiring, now) <= period)
        return false;
    callback();
    lastFiring = now;
    return true;
}

int32_t CTimerList::add_Timer(Millis period, std::function<void()> callback, TimerMode mode)
{
    if (period == 0ms || !callback)
        return -1;
    m_lastId = (m_lastId + 1) % kIdCount;
    // Periods are unsigned, like ages: a negative setting means "practically never".
    const Millis unsignedPeriod(static_cast<uint32_t>(period.count()));
    m_timers.push_back({m_lastId, unsignedPeriod, std::move(callback), platform::now(), mode});
    return m_lastId;
}

void CTimerList::delete_Timer(int32_t id)
{
    const auto timer = std::find_if(m_timers.begin(), m_timers.end(), [id](const CTimer& t) { return t.id == id; });
    if (timer != m_timers.end())
        erase_Timer(timer);
}

void CTimerList::delete_all_Timers()
{
    for (auto timer = m_timers.begin(); timer != m_timers.end();)
        timer = erase_Timer(timer);
}

CTimerList::Position CTimerList::erase_Timer(Position timer)
{
    if (&*timer != m_firing)
        return m_timers.erase(timer);
    timer->mode = TimerMode::OneShot; // Its callback is still running; the pass removes it afterwards.
    return std::next(timer);
}

int CTimerList::run_Timers()
{
    const WallTime start = platform::now();
    for (auto timer = m_timers.begin(); timer != m_timers.end();) {
        if (age(start) >= kPassBudget)
            return 1;
        m_firing = &*timer;
        const bool fired = timer->fire_if_due();
        m_firing = nullptr;
        timer = fired && timer->mode == TimerMode::OneShot ? erase_Timer(timer) : std::next(timer);
    }
    return 0;
}
