#include "discovery/ServerCache.h"

namespace {

constexpr auto kLifetime = 600s;

platform::Guarded<ServerCache> g_cache;

} // namespace

platform::Guarded<ServerCache>::Access serverCache()
{
    return g_cache.lock();
}

void ServerCache::dropIfExpired()
{
    if (platform::now() > RankedServerCacheTime + kLifetime)
        RankedServerCache.clear();
}

std::optional<std::string> ServerCache::takeBest()
{
    if (RankedServerCache.empty())
        return std::nullopt;
    return RankedServerCache.extract(RankedServerCache.begin()).mapped();
}
