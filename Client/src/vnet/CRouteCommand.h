#pragma once

#include "platform/ForwardTable.h"

#include <map>
#include <string>
#include <vector>

constexpr char kDefaultDestination[] = "0.0.0.0";

/// Points one route at a gateway behind the virtual adapter, and undoes that. A command for the default route also
/// keeps servers and peers reachable the old way, with a host route through the previous gateway for each.
///
/// Addresses are dotted texts, and an interface index is decimal. The owner's lock guards a command.
class CRouteCommand {
public:
    CRouteCommand(std::string destination, std::string mask, std::string gateway);

    const std::string& destination() const { return m_destination; }
    const std::string& mask() const { return m_mask; }

    /// Applies the command, unless it is in force already or the virtual adapter has no address yet.
    void ModifyRoutingTable();

    /// Brings back the old default route, takes the host routes away and empties the command. The command's own
    /// route stays: the owner deletes that first.
    void RestoreRoutingTable();

    /// A host route lasts while its host has a user. Before the command is applied, users are only counted.
    void retainHost(const std::string& host);
    void releaseHost(const std::string& host);

    /// Adds a route of metric 1. A default route takes the place of the one in force.
    void SetGateway(const std::string& destination, const std::string& mask, const std::string& gateway,
                    const std::string& interfaceIndex);

    /// Deletes what this command's SetGateway made for the pair, and never a route of the machine's own.
    void DeleteRoutingEntry(const std::string& destination, const std::string& mask);

    /// The route in force for the pair. 0 with empty texts when there is none, -1 when that cannot be told.
    static int getRoutingInfo(const std::string& destination, const std::string& mask, std::string& gateway,
                              std::string& interfaceIndex);

    /// Empty without a virtual adapter.
    static std::string GetVirtualNicIndex();

private:
    bool isDefaultRoute() const { return m_destination == kDefaultDestination; }
    void routeThroughPreviousGateway(const std::string& host);
    bool createRoute(const platform::ForwardRow& row);
    bool replaceDefaultRoute(const platform::ForwardRow& old, const platform::ForwardRow& replacement);

    std::map<std::string, int32_t> m_hostUsers;
    std::string m_previousGateway;
    std::string m_previousInterface;
    std::string m_destination;
    std::string m_mask;
    std::string m_gateway;
    std::vector<platform::ForwardRow> m_madeRoutes;
};
