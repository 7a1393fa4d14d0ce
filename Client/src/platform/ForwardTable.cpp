#include "platform/ForwardTable.h"

#include <winsock2.h>

#include <iphlpapi.h>

#include <memory>
#include <span>

namespace platform {
namespace {

static_assert(kOutOfMemory == ERROR_NOT_ENOUGH_MEMORY && kInvalidParameter == ERROR_INVALID_PARAMETER);

ForwardRow fromSystem(const MIB_IPFORWARDROW& row)
{
    return {
        .destination = swapByteOrder(row.dwForwardDest),
        .mask = swapByteOrder(row.dwForwardMask),
        .nextHop = swapByteOrder(row.dwForwardNextHop),
        .interfaceIndex = row.dwForwardIfIndex,
        .metric = row.dwForwardMetric1,
        .policy = row.dwForwardPolicy,
        .type = row.dwForwardType,
        .protocol = row.dwForwardProto,
        .age = row.dwForwardAge,
        .nextHopAs = row.dwForwardNextHopAS,
        .otherMetrics = {row.dwForwardMetric2, row.dwForwardMetric3, row.dwForwardMetric4, row.dwForwardMetric5},
    };
}

MIB_IPFORWARDROW toSystem(const ForwardRow& row)
{
    MIB_IPFORWARDROW out{};
    out.dwForwardDest = swapByteOrder(row.destination);
    out.dwForwardMask = swapByteOrder(row.mask);
    out.dwForwardNextHop = swapByteOrder(row.nextHop);
    out.dwForwardIfIndex = row.interfaceIndex;
    out.dwForwardMetric1 = row.metric;
    out.dwForwardPolicy = row.policy;
    out.dwForwardType = row.type;
    out.dwForwardProto = row.protocol;
    out.dwForwardAge = row.age;
    out.dwForwardNextHopAS = row.nextHopAs;
    out.dwForwardMetric2 = row.otherMetrics[0];
    out.dwForwardMetric3 = row.otherMetrics[1];
    out.dwForwardMetric4 = row.otherMetrics[2];
    out.dwForwardMetric5 = row.otherMetrics[3];
    return out;
}

} // namespace

ForwardTable readForwardTable()
{
    ULONG size = 0;
    if (const DWORD answer = GetIpForwardTable(nullptr, &size, FALSE); answer != ERROR_INSUFFICIENT_BUFFER)
        return {answer, {}};

    const std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[size]);
    if (!buffer)
        return {kOutOfMemory, {}};
    auto* const system = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.get());
    if (const DWORD error = GetIpForwardTable(system, &size, FALSE))
        return {error, {}};

    ForwardTable table;
    for (const MIB_IPFORWARDROW& row : std::span(&system->table[0], system->dwNumEntries))
        table.rows.push_back(fromSystem(row));
    return table;
}

SystemError createForwardRow(const ForwardRow& row)
{
    MIB_IPFORWARDROW system = toSystem(row);
    return CreateIpForwardEntry(&system);
}

SystemError deleteForwardRow(const ForwardRow& row)
{
    MIB_IPFORWARDROW system = toSystem(row);
    return DeleteIpForwardEntry(&system);
}

} // namespace platform
