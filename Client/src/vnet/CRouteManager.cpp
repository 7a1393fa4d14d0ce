#include "vnet/CRouteManager.h"

#include "vnet/VirtualAdapter.h"

namespace {

/// Addresses come from the network. Taken for a host, "0.0.0.0" would replace the default route.
bool needsHostRoute(const std::string& host)
{
    return parseIpv4(host).value_or(0) != 0 && !IsOnLocalSubnet(host);
}

} // namespace

CRouteManager::~CRouteManager()
{
    waitForThread();
    Clear();
}

void CRouteManager::addCommand(CRouteCommand command)
{
    const std::lock_guard guard(m_lock);
    const std::string destination = command.destination();
    RemoveRoute(destination);
    m_commands.emplace(destination, std::move(command));
}

void CRouteManager::ModifyAllRoutes()
{
    const std::lock_guard guard(m_lock);
    for (auto& [destination, command] : m_commands)
        command.ModifyRoutingTable();
}

void CRouteManager::RemoveRoute(const std::string& destination)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_commands.find(destination);
    if (found == m_commands.end())
        return;
    CRouteCommand& command = found->second;
    command.DeleteRoutingEntry(command.destination(), command.mask());
    command.RestoreRoutingTable();
    m_commands.erase(found);
}

void CRouteManager::MoveHostRoute(const std::string& newHost, const std::string& oldHost)
{
    if (newHost == oldHost)
        return;

    const std::lock_guard guard(m_lock);
    const auto found = m_commands.find(kDefaultDestination);
    if (found == m_commands.end())
        return;
    if (needsHostRoute(oldHost))
        found->second.releaseHost(oldHost);
    if (needsHostRoute(newHost))
        found->second.retainHost(newHost);
}

void CRouteManager::Clear()
{
    for (auto& [destination, command] : m_commands)
        command.RestoreRoutingTable();
    m_commands.clear();
}

void CRouteManager::waitForThread()
{
    m_thread.join();
    m_thread = {};
}
