#include "upnp/PortMapping.h"

#include "base/Log.h"
#include "crash/GuardedEntry.h"
#include "platform/Locks.h"
#include "platform/Thread.h"
#include "upnp/CNatClient.h"
#include "upnp/Countdown.h"

#include <new>

namespace {

constexpr Millis kDeleteWait = 2s;
constexpr Millis kEarlierListingWait = 3s;
constexpr Millis kListingWait = 5s;

constexpr uint32_t kActionTried = 0;
constexpr uint32_t kNoService = static_cast<uint32_t>(-1);

struct CPortMapInfo {
    enum class Command { Add, Delete, Get };

    Command command;
    std::string description{};
    std::string localIP{};
    uint16_t externalPort = 0;
    uint16_t localPort = 0;
    std::string protocol;
};
using Command = CPortMapInfo::Command;

/// Shared, so that a caller can wait for the thread without holding a lock.
using CommandThread = std::shared_ptr<const platform::Thread>;

/// The last listing that has ended. Replaced whole, so that a caller keeps the one it took.
platform::Guarded<std::shared_ptr<const Listing>> g_lastListing;

/// The thread of a listing that nobody has yet seen end.
platform::Guarded<CommandThread> g_listingThread;

// ---- The command's thread

bool findService(CNatClient& nat)
{
    const auto failed = [&nat](const char* step) {
        DebugLog("nat.%s failed (%s)!\n", step, nat.results().error_text.c_str());
        return false;
    };
    if (!nat.discovery())
        return failed("discovery");
    if (!nat.get_description())
        return failed("get_description");
    if (!nat.parser_description())
        return failed("parser_description");
    return true;
}

void act(CNatClient& nat, const CPortMapInfo& info)
{
    switch (info.command) {
    case Command::Add:
        DebugLog("Now add port mapping(localIP: %s, extport:%u, localport:%u)!\n", info.localIP.c_str(),
                 info.externalPort, info.localPort);
        if (nat.soap_add_mapping(info.description, info.localIP, info.externalPort, info.localPort, info.protocol))
            DebugLog("Add port mapping success!\n");
        else
            DebugLog("Add port mapping failed(%s)!\n", nat.results().error_text.c_str());
        break;
    case Command::Delete:
        DebugLog("Now delete port mapping!\n");
        nat.soap_delete_mapping(info.externalPort, info.protocol);
        break;
    case Command::Get:
        DebugLog("Now get port mapping!\n");
        nat.soap_list_mappings();
        break;
    }
}

uint32_t PortMappingCmd_Thread_Proc(const CPortMapInfo& info)
{
    return runGuarded("PortMapping - PortMappingCmd_Thread_Proc", [&info] {
        CNatClient nat;
        nat.init();
        const bool found = findService(nat);
        if (found)
            act(nat, info);
        if (info.command == Command::Get)
            *g_lastListing.lock() = std::make_shared<const Listing>(nat.results());
        return found ? kActionTried : kNoService;
    });
}

// ---- The caller's thread

/// Null when the command could not be started.
CommandThread start(CPortMapInfo info)
{
    try {
        const auto thread = std::make_shared<platform::Thread>();
        *thread = platform::Thread::start([info = std::move(info)] { return PortMappingCmd_Thread_Proc(info); });
        if (*thread)
            return thread;
        DebugLog("Create PortMappingCmd_Thread_Proc failed!\n");
    } catch (const std::bad_alloc&) {
        DebugLog("new CPortMapInfo failed!\n");
    }
    return nullptr;
}

/// Waits for the remembered listing thread, and forgets it when it has ended. True also without one.
bool awaitListing(Millis timeout)
{
    const CommandThread thread = *g_listingThread.lock();
    if (thread && !thread->join(timeout))
        return false;
    if (const auto remembered = g_listingThread.lock(); *remembered == thread)
        remembered->reset();
    return true;
}

/// Callers that come together share one listing.
bool startListing(std::string protocol)
{
    const auto remembered = g_listingThread.lock();
    if (!*remembered)
        *remembered = start({.command = Command::Get, .protocol = std::move(protocol)});
    return *remembered != nullptr;
}

} // namespace

bool PortMappingCmd_Add(std::string description, std::string localIP, uint16_t externalPort, uint16_t localPort,
                        std::string protocol, uint32_t gateway)
{
    DebugLog("Now add port mapping1(localIP: %s, extport:%u, localport:%u)!\n", localIP.c_str(), externalPort,
             localPort);
    ssdp_sender_filter = gateway;
    return start({Command::Add, std::move(description), std::move(localIP), externalPort, localPort,
                  std::move(protocol)}) != nullptr;
}

bool PortMappingCmd_Delete(uint16_t externalPort, const std::string& protocol)
{
    return PortMappingCmd_Delete(std::set{externalPort}, protocol);
}

bool PortMappingCmd_Delete(const std::set<uint16_t>& externalPorts, const std::string& protocol)
{
    const Countdown time(kDeleteWait);
    std::vector<CommandThread> threads;
    for (const uint16_t port : externalPorts)
        if (auto thread = start({.command = Command::Delete, .externalPort = port, .protocol = protocol}))
            threads.push_back(std::move(thread));

    for (const CommandThread& thread : threads)
        thread->join(time.left());
    return threads.size() == externalPorts.size();
}

bool PortMappingCmd_Get(UPnPMappingResult* result, std::string protocol)
{
    std::shared_ptr<const Listing> listing = *g_lastListing.lock();
    bool started = true;
    if (awaitListing(kEarlierListingWait)) {
        started = startListing(std::move(protocol));
        if (started && awaitListing(kListingWait))
            listing = *g_lastListing.lock();
    }
    const bool delivered = !result || (listing ? listing->copyTo(*result) : Listing().copyTo(*result));
    return started && delivered;
}
