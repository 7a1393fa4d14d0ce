// What CStunSetting knows of this machine's addresses and ports.
#include "base/CStunSetting.h"
#include "base/Log.h"
#include "platform/UdpSocket.h"

using platform::Adapter;

namespace {

std::optional<std::vector<Adapter>> readAdaptersOrLog()
{
    auto adapters = platform::readAdapters();
    const platform::SystemError error = platform::lastError();
    if (!adapters)
        DebugLog("GetAdaptersInfo() error:%d\n", error);
    return adapters;
}

Ipv4 addressOrZero(std::string_view text)
{
    return parseIpv4(text).value_or(0);
}

} // namespace

uint16_t CStunSetting::getLocalPort()
{
    auto port = static_cast<uint16_t>(kFirstLocalPort + static_cast<uint16_t>(getInt("LocalPortOffset", 0)));
    platform::UdpSocket probe;
    while (!probe.open(port) && port < kLastLocalPort)
        ++port;
    return port;
}

std::string CStunSetting::getDefaultGateway(const std::vector<Adapter>& adapters)
{
    for (const Adapter& adapter : adapters)
        for (const std::string& gateway : adapter.gateways)
            if (!gateway.empty() && gateway != kUnsetAddress)
                return gateway;
    return {};
}

std::string CStunSetting::getLocalAddrOnSubnet(const std::vector<Adapter>& adapters, const std::string& gateway)
{
    const auto qualifies = [&](const Adapter::Address& address) {
        if (gateway.empty())
            return !address.ip.empty();
        const Ipv4 mask = addressOrZero(address.mask);
        return mask != 0 && inSameSubnet(addressOrZero(address.ip), addressOrZero(gateway), mask);
    };
    for (const Adapter& adapter : adapters)
        for (const Adapter::Address& address : adapter.addresses)
            if (qualifies(address))
                return address.ip;
    return {};
}

uint32_t CStunSetting::getLocalAddr(uint32_t* gateway)
{
    const std::vector<Adapter> adapters = readAdaptersOrLog().value_or(std::vector<Adapter>());
    const std::string gatewayText = getDefaultGateway(adapters);
    if (gateway)
        *gateway = swapByteOrder(addressOrZero(gatewayText));
    return swapByteOrder(addressOrZero(getLocalAddrOnSubnet(adapters, gatewayText)));
}

const std::string& CStunSetting::GetLocalAddress(uint32_t* gateway)
{
    return localAddress = ipv4Text(swapByteOrder(getLocalAddr(gateway)));
}

std::optional<std::string> CStunSetting::getLocalAddrList()
{
    const auto adapters = readAdaptersOrLog();
    if (!adapters)
        return std::nullopt;

    localAddrList = std::to_string(localPort) + ',';
    for (const Adapter& adapter : *adapters) {
        if (adapter.description.find("Zorva") != std::string::npos)
            continue;
        for (const Adapter::Address& address : adapter.addresses)
            if (address.ip != kUnsetAddress)
                localAddrList += address.ip + ',';
    }
    return localAddrList;
}
