#include "discovery/LinkTest.h"

uint32_t CLinkTestRecord::sum() const
{
    uint32_t total = 0;
    for (const auto& [messageId, probe] : probes)
        total += probe.roundTrip;
    return total;
}

uint16_t CLinkTestRecord::average() const
{
    return probes.empty() ? 0 : static_cast<uint16_t>(sum() / probes.size());
}

CLinkProbe* CLinkTestRecord::find(std::string_view messageId)
{
    const auto probe = probes.find(messageId);
    return probe == probes.end() ? nullptr : &probe->second;
}
