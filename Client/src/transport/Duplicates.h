#pragma once

#include "platform/Endpoint.h"
#include "platform/Locks.h"

#include <map>
#include <set>

/// What makes a datagram the same as another.
struct MessageKey {
    int32_t sequence = 0;
    Endpoint sender;

    // NOLINTNEXTLINE(modernize-use-nullptr): it mistakes the 0 in the generated comparison for a pointer.
    auto operator<=>(const MessageKey&) const = default;
};

/// Remembers for ten seconds which datagrams have arrived. The process has one, for all sockets and threads.
class CMsgDupChecker {
public:
    static CMsgDupChecker& instance();

    /// True when the key is known; else it is from now on.
    bool check(MessageKey key);
    void expire();

private:
    platform::RecursiveLock m_lock;
    std::multimap<WallTime, MessageKey> m_arrivals;
    std::set<MessageKey> m_known;
};
