#include "vnet/VirtualAdapter.h"

#include "base/Log.h"
#include "platform/Endpoint.h"
#include "platform/Process.h"

#include <algorithm>

using platform::Adapter;

namespace {

constexpr char kAdaptersUnreadable[] = "GetAdaptersInfo() error:%d\n";

bool isAssigned(const Adapter::Address& address)
{
    return !address.ip.empty() && address.ip != "0.0.0.0";
}

bool isVirtual(const Adapter& adapter)
{
    std::string description = adapter.description;
    ToUpper(description);
    return description.find("ZORVA") != std::string::npos;
}

bool isAttachedTo(const Adapter& adapter, Ipv4 host)
{
    return std::any_of(adapter.addresses.begin(), adapter.addresses.end(), [host](const Adapter::Address& address) {
        const auto ip = parseIpv4(address.ip);
        const auto mask = parseIpv4(address.mask);
        return isAssigned(address) && ip && mask && inSameSubnet(*ip, host, *mask);
    });
}

} // namespace

std::optional<Adapter> findVirtualAdapter()
{
    const auto adapters = platform::readAdapters();
    if (!adapters) {
        ErrorLog(kAdaptersUnreadable, static_cast<int>(platform::lastError()));
        return std::nullopt;
    }
    const auto found = std::find_if(adapters->begin(), adapters->end(), isVirtual);
    return found == adapters->end() ? std::nullopt : std::optional(*found);
}

bool VirtualNicHasIP()
{
    const auto adapter = findVirtualAdapter();
    return adapter && std::any_of(adapter->addresses.begin(), adapter->addresses.end(), isAssigned);
}

bool IsOnLocalSubnet(std::string_view address)
{
    const auto adapters = platform::readAdapters();
    if (!adapters) {
        const auto error = static_cast<int>(platform::lastError()); // Asking whether to log may change it.
        DebugLog(kAdaptersUnreadable, error);
        return false;
    }
    const auto host = parseIpv4(address);
    return host && std::any_of(adapters->begin(), adapters->end(), [&](const Adapter& adapter) {
               return adapter.description.find("Zorva") == std::string::npos && isAttachedTo(adapter, *host);
           });
}

void ToUpper(std::string& text)
{
    for (char& letter : text) {
        if (letter >= 'a' && letter <= 'z')
            letter += 'A' - 'a';
    }
}
