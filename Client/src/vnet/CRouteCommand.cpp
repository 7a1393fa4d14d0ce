#include "vnet/CRouteCommand.h"

#include "base/Log.h"
#include "platform/Locks.h"
#include "vnet/VirtualAdapter.h"

#include <algorithm>
#include <utility>

using platform::ForwardRow;
using Rows = std::vector<ForwardRow>;

namespace {

constexpr char kHostMask[] = "255.255.255.255";
constexpr uint32_t kWinningMetric = 1;
constexpr uint32_t kUnusableMetric = 9999;

/// The machine's default route, while a command has taken it out. There is one machine but a manager for each
/// client, so it has a lock of its own, which is taken after a manager's.
platform::Guarded<std::optional<ForwardRow>>& savedDefaultRoute()
{
    static platform::Guarded<std::optional<ForwardRow>> route;
    return route;
}

/// The wanted row of the lowest metric; of equals, the first.
template <typename Predicate>
const ForwardRow* bestRow(const Rows& rows, Predicate isWanted)
{
    const ForwardRow* best = nullptr;
    for (const ForwardRow& row : rows) {
        if (isWanted(row) && row.metric < (best ? best->metric : kUnusableMetric))
            best = &row;
    }
    return best;
}

auto leadsTo(const std::string& destination, const std::string& mask)
{
    return [ip = parseIpv4(destination), bits = parseIpv4(mask)](const ForwardRow& row) {
        return row.destination == ip && row.mask == bits;
    };
}

bool isDefault(const ForwardRow& row)
{
    return row.destination == 0;
}

bool holds(const Rows& rows, const ForwardRow& route)
{
    return std::any_of(rows.begin(), rows.end(), [&](const ForwardRow& row) { return row.isSameRoute(route); });
}

std::optional<Rows> readRows()
{
    platform::ForwardTable table = platform::readForwardTable();
    if (table.error == 0)
        return std::move(table.rows);
    ErrorLog(table.error == platform::kOutOfMemory ? "Error allocating memory\n" : "\tGetIpForwardTable failed.\n");
    return std::nullopt;
}

std::optional<Rows> readRowsToChange()
{
    platform::ForwardTable table = platform::readForwardTable();
    if (table.error == 0)
        return std::move(table.rows);
    if (table.error == platform::kOutOfMemory)
        ErrorLog("Malloc failed. Out of memory.\n");
    else
        ErrorLog("getIpForwardTable failed with error: %d\n", static_cast<int>(table.error));
    return std::nullopt;
}

bool putDefaultRouteBack(const ForwardRow& row)
{
    DebugLog("Restore the iriginal default gateway\n");
    const bool restored = platform::createForwardRow(row) == 0;
    DebugLog(restored ? "Restore the iriginal default gateway successfully\n"
                      : "Failed to restore the iriginal default gateway\n");
    return restored;
}

} // namespace

CRouteCommand::CRouteCommand(std::string destination, std::string mask, std::string gateway)
    : m_destination(std::move(destination)), m_mask(std::move(mask)), m_gateway(std::move(gateway))
{
}

void CRouteCommand::ModifyRoutingTable()
{
    DebugLog("Now modify routing table: %s %s ==> %s\n", m_destination.c_str(), m_mask.c_str(), m_gateway.c_str());

    std::string gateway;
    std::string interfaceIndex;
    if (getRoutingInfo(m_destination, m_mask, gateway, interfaceIndex) != 0) {
        ErrorLog("getRoutingInfo failed!\n");
        return;
    }
    DebugLog("Get gateway for: %s(%s), result: %s, NIC index: %s\n", m_destination.c_str(), m_mask.c_str(),
             gateway.c_str(), interfaceIndex.c_str());
    if (gateway == m_gateway)
        return;
    if (!VirtualNicHasIP()) {
        DebugLog("Zorva virtual NIC card has not got IP address, can not set routing table now!\n");
        return;
    }

    m_previousGateway = gateway;
    m_previousInterface = interfaceIndex;
    if (isDefaultRoute()) {
        for (const auto& [host, users] : m_hostUsers)
            routeThroughPreviousGateway(host);
    }
    SetGateway(m_destination, m_mask, m_gateway, GetVirtualNicIndex());
}

void CRouteCommand::RestoreRoutingTable()
{
    if (isDefaultRoute()) {
        if (const auto saved = savedDefaultRoute().lock(); *saved)
            putDefaultRouteBack(*std::exchange(*saved, std::nullopt));
        for (const auto& [host, users] : m_hostUsers)
            DeleteRoutingEntry(host, kHostMask);
    }
    *this = CRouteCommand("", "", "");
}

void CRouteCommand::retainHost(const std::string& host)
{
    if (++m_hostUsers[host] == 1)
        routeThroughPreviousGateway(host);
}

void CRouteCommand::releaseHost(const std::string& host)
{
    const auto found = m_hostUsers.find(host);
    if (found == m_hostUsers.end() || --found->second > 0)
        return;
    DeleteRoutingEntry(host, kHostMask);
    m_hostUsers.erase(found);
}

void CRouteCommand::routeThroughPreviousGateway(const std::string& host)
{
    SetGateway(host, kHostMask, m_previousGateway, m_previousInterface);
}

void CRouteCommand::SetGateway(const std::string& destination, const std::string& mask, const std::string& gateway,
                               const std::string& interfaceIndex)
{
    const auto destinationIp = parseIpv4(destination);
    const auto maskBits = parseIpv4(mask);
    const auto gatewayIp = parseIpv4(gateway);
    if (!destinationIp || !maskBits || !gatewayIp)
        return;
    DebugLog("Set routing entry: %s(%s) ==> %s\n", destination.c_str(), mask.c_str(), gateway.c_str());

    // Held from the reading on, so that no other client replaces the default route in between.
    const auto saved = savedDefaultRoute().lock();
    const auto rows = readRowsToChange();
    if (!rows)
        return;
    const ForwardRow* const matching = bestRow(*rows, leadsTo(destination, mask));
    const ForwardRow* const defaultRow = bestRow(*rows, isDefault);
    if (!matching && !defaultRow) {
        DebugLog("Impossible thing happened, no match routing entry and not default routing entry!\n");
        return;
    }

    ForwardRow row = matching ? *matching : *defaultRow;
    row.destination = *destinationIp;
    row.mask = *maskBits;
    row.nextHop = *gatewayIp;
    row.metric = kWinningMetric;

    const bool savesOldRoute = isDefault(row) && !*saved;
    if (savesOldRoute) {
        *saved = *defaultRow;
        DebugLog("Save the old default route entry successfully.\n");
    }

    if (interfaceIndex.empty()) {
        DebugLog(
            "Illegal InterfaceIndex parameter when calling  CRouteCommand::SetGateway, result may not be correct!\n");
    } else {
        row.interfaceIndex = decimalValue(interfaceIndex);
        DebugLog("New interface: %d\n", static_cast<int>(row.interfaceIndex));
    }

    if (!isDefault(row))
        createRoute(row);
    else if (!replaceDefaultRoute(*defaultRow, row) && savesOldRoute)
        saved->reset();
}

/// False when the old route is still in the table, or is there again.
bool CRouteCommand::replaceDefaultRoute(const ForwardRow& old, const ForwardRow& replacement)
{
    DebugLog("Deleting default gateway\n");
    if (platform::deleteForwardRow(old) != 0) {
        DebugLog("Could not delete old gateway\n");
        return false;
    }
    DebugLog("Delete default gateway successfully\n");
    return createRoute(replacement) || !putDefaultRouteBack(old);
}

bool CRouteCommand::createRoute(const ForwardRow& row)
{
    const platform::SystemError error = platform::createForwardRow(row);
    if (error == platform::kInvalidParameter) {
        ErrorLog("CreateIpForwardEntry failed with error Invalid parameter.\n");
    } else if (error != 0) {
        ErrorLog("CreateIpForwardEntry failed with Error: %d\n", static_cast<int>(error));
    } else {
        DebugLog("Gateway changed successfully\n");
        if (!holds(m_madeRoutes, row))
            m_madeRoutes.push_back(row);
    }
    return error == 0;
}

void CRouteCommand::DeleteRoutingEntry(const std::string& destination, const std::string& mask)
{
    if (destination.empty() || mask.empty())
        return;
    DebugLog("Delete routing entry: %s(%s)\n", destination.c_str(), mask.c_str());

    // The table only tells which routes are gone already; without it, all are tried.
    const Rows present = readRows().value_or(m_madeRoutes);
    const auto isWanted = leadsTo(destination, mask);
    for (const ForwardRow& route : m_madeRoutes) {
        if (isWanted(route) && holds(present, route) && platform::deleteForwardRow(route) != 0)
            ErrorLog("Could not delete old gateway\n");
    }
    std::erase_if(m_madeRoutes, isWanted);
}

int CRouteCommand::getRoutingInfo(const std::string& destination, const std::string& mask, std::string& gateway,
                                  std::string& interfaceIndex)
{
    gateway.clear();
    interfaceIndex.clear();
    if (destination.empty() || mask.empty()) {
        DebugLog("Illegal parameters to CRouteCommand::getRoutingInfo!\n");
        return -1;
    }
    DebugLog("Get routing entry: %s(%s)\n", destination.c_str(), mask.c_str());

    const auto rows = readRows();
    if (!rows)
        return -1;
    if (const ForwardRow* const row = bestRow(*rows, leadsTo(destination, mask))) {
        gateway = ipv4Text(row->nextHop);
        interfaceIndex = std::to_string(static_cast<int>(row->interfaceIndex));
    }
    return 0;
}

std::string CRouteCommand::GetVirtualNicIndex()
{
    const auto adapter = findVirtualAdapter();
    if (!adapter)
        return "";
    const auto index = static_cast<int>(adapter->index);
    DebugLog("Find zorva nic card, index: %d\n", index);
    return std::to_string(index);
}
