#pragma once

#include "platform/Locks.h"

#include <map>
#include <string>

/// "address:port" by round-trip sum; the best comes first.
using ServerRanking = std::map<uint32_t, std::string>;

/// What one query leaves for the next, whichever client makes it.
struct ServerCache {
    void dropIfExpired();

    /// Removes the best server and returns it.
    std::optional<std::string> takeBest();

    ServerRanking RankedServerCache;
    WallTime RankedServerCacheTime{};

    // These tell the index service that the servers it named last were of no use.
    std::string NoMoreCacheSuffix;
    std::string ServerNumSuffix;
};

/// The process's one cache, locked while the result lives.
platform::Guarded<ServerCache>::Access serverCache();
