// Reads the real adapters and routes that run-with-adapters sets up. Wine cannot change a route.
#include "vnet/CRouteCommand.h"
#include "vnet/VirtualAdapter.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemRoutes, TheVirtualAdapterAndTheLocalSubnetAreFound)
{
    EXPECT_TRUE(VirtualNicHasIP());
    EXPECT_EQ(CRouteCommand::GetVirtualNicIndex(), "21");
    EXPECT_TRUE(IsOnLocalSubnet("192.168.1.77"));
    EXPECT_FALSE(IsOnLocalSubnet("192.168.2.77"));
}

TEST(SystemRoutes, TheRouteInForceIsRead)
{
    const struct {
        const char *destination, *mask, *gateway, *interfaceIndex;
    } cases[] = {
        {"0.0.0.0", "0.0.0.0", "192.168.1.1", "20"},
        {"172.16.0.0", "255.240.0.0", "10.8.0.1", "21"},
        {"172.16.0.0", "255.255.0.0", "", ""},
    };
    for (const auto& expected : cases) {
        std::string gateway;
        std::string interfaceIndex;
        EXPECT_EQ(CRouteCommand::getRoutingInfo(expected.destination, expected.mask, gateway, interfaceIndex), 0);
        EXPECT_EQ(gateway, expected.gateway);
        EXPECT_EQ(interfaceIndex, expected.interfaceIndex);
    }
}

} // namespace
