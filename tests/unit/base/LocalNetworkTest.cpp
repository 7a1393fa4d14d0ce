#include "base/CStunSetting.h"
#include "fakes/FakeAdapters.h"
#include "platform/Endpoint.h"

#include <gmock/gmock.h>

using platform::Adapter;

namespace {

const Adapter kHome{"Ethernet", 1, {{"172.16.0.9", "255.255.0.0"}, {"192.168.1.20", "255.255.255.0"}}, {"192.168.1.1"}};
const Adapter kWireless{"Wireless", 2, {{"192.168.1.30", "255.255.255.0"}}, {""}};
const Adapter kVirtual{"The Zorva adapter", 3, {{"10.1.0.5", "255.0.0.0"}}, {"0.0.0.0"}};
const Adapter kUnplugged{"Modem", 4, {{"0.0.0.0", "0.0.0.0"}}, {"0.0.0.0"}};

struct LocalNetwork : testing::Test {
    ~LocalNetwork() override { fake::adapters.emplace(); }

    CStunSetting settings{""};
};

} // namespace

TEST_F(LocalNetwork, TheAddressIsTheFirstOnTheSubnetOfTheFirstRealGateway)
{
    const struct {
        std::optional<std::vector<Adapter>> adapters;
        const char* address;
        const char* gateway;
    } cases[] = {
        {{{kVirtual, kUnplugged, kHome, kWireless}}, "192.168.1.20", "192.168.1.1"},
        {{{kWireless, kHome}}, "192.168.1.30", "192.168.1.1"},
        {{{kVirtual, kWireless}}, "10.1.0.5", "0.0.0.0"},
        {std::nullopt, "0.0.0.0", "0.0.0.0"},
    };
    for (const auto& [adapters, address, gateway] : cases) {
        fake::adapters = adapters;
        uint32_t found = 0;
        EXPECT_EQ(settings.GetLocalAddress(&found), address);
        EXPECT_EQ(ipv4Text(swapByteOrder(found)), gateway) << address;
    }
}

TEST_F(LocalNetwork, TheListLeavesOutTheVirtualAdapterAndUnsetAddresses)
{
    settings.localPort = 18801;
    fake::adapters = {kVirtual, kHome, kUnplugged, kWireless};
    EXPECT_EQ(settings.getLocalAddrList(), "18801,172.16.0.9,192.168.1.20,192.168.1.30,");

    fake::adapters.reset();
    EXPECT_EQ(settings.getLocalAddrList(), std::nullopt);
}
