#include "transport/Duplicates.h"

namespace {

constexpr auto kMemory = 10s;

} // namespace

CMsgDupChecker& CMsgDupChecker::instance()
{
    static CMsgDupChecker checker;
    return checker;
}

bool CMsgDupChecker::check(MessageKey key)
{
    const std::lock_guard guard(m_lock);
    if (!m_known.insert(key).second)
        return true;
    m_arrivals.emplace(platform::now(), key);
    return false;
}

void CMsgDupChecker::expire()
{
    const std::lock_guard guard(m_lock);
    const WallTime threshold = platform::now() - kMemory;
    while (!m_arrivals.empty() && m_arrivals.begin()->first < threshold) {
        m_known.erase(m_arrivals.begin()->second);
        m_arrivals.erase(m_arrivals.begin());
    }
}
