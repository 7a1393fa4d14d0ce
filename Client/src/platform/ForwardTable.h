// The system's IPv4 routes. Changing them takes an administrator's rights.
#pragma once

#include "platform/Endpoint.h"
#include "platform/Process.h"

#include <array>
#include <vector>

namespace platform {

constexpr SystemError kOutOfMemory = 8;
constexpr SystemError kInvalidParameter = 87;

struct ForwardRow {
    Ipv4 destination = 0;
    Ipv4 mask = 0;
    Ipv4 nextHop = 0;
    uint32_t interfaceIndex = 0;
    uint32_t metric = 0;

    // Carried along, so that a row goes back to the system as it came.
    uint32_t policy = 0;
    uint32_t type = 0;
    uint32_t protocol = 0;
    uint32_t age = 0;
    uint32_t nextHopAs = 0;
    std::array<uint32_t, 4> otherMetrics{};

    /// Whether the system takes the two for one route. It is free to change the remaining fields.
    bool isSameRoute(const ForwardRow& other) const
    {
        return destination == other.destination && mask == other.mask && nextHop == other.nextHop &&
               interfaceIndex == other.interfaceIndex;
    }

    bool operator==(const ForwardRow&) const = default;
};

struct ForwardTable {
    SystemError error = 0;
    std::vector<ForwardRow> rows; ///< Unsorted; none after an error.
};

ForwardTable readForwardTable();
SystemError createForwardRow(const ForwardRow& row);
SystemError deleteForwardRow(const ForwardRow& row);

} // namespace platform
