#include "vnet/VirtualAdapter.h"

#include "fakes/FakeAdapters.h"
#include "fakes/FakeProcess.h"
#include "vnet/CRouteCommand.h"

#include <gmock/gmock.h>

namespace {

using Adapters = std::vector<platform::Adapter>;

const platform::Adapter::Address kUnassigned{"0.0.0.0", "0.0.0.0"};
const platform::Adapter::Address kAssigned{"10.8.0.2", "255.255.0.0"};

TEST(VirtualAdapter, IsTheFirstWithTheNameInAnyCase)
{
    const struct {
        Adapters adapters;
        const char* index;
        bool hasAddress;
    } cases[] = {
        {{{"Ethernet", 2, {kAssigned}, {}}}, "", false},
        {{{"Ethernet", 2, {}, {}}, {"My zorva adapter", 7, {kUnassigned, kAssigned}, {}}}, "7", true},
        {{{"Zorva", 7, {kUnassigned, {"", ""}}, {}}, {"ZORVA", 8, {kAssigned}, {}}}, "7", false},
    };
    for (const auto& expected : cases) {
        fake::adapters = expected.adapters;
        EXPECT_EQ(CRouteCommand::GetVirtualNicIndex(), expected.index);
        EXPECT_EQ(VirtualNicHasIP(), expected.hasAddress);
    }
}

TEST(VirtualAdapter, CountsAsAbsentWhenTheListCannotBeRead)
{
    fake::adapters = std::nullopt;
    EXPECT_FALSE(VirtualNicHasIP());
    EXPECT_THAT(fake::takeLog(), testing::HasSubstr("GetAdaptersInfo() error:"));
    EXPECT_EQ(CRouteCommand::GetVirtualNicIndex(), "");
    EXPECT_FALSE(IsOnLocalSubnet("10.8.0.3"));
}

TEST(LocalSubnet, LeavesOutUnassignedAddressesAndOneSpellingOfTheVirtualAdapter)
{
    fake::adapters = Adapters{
        {"Ethernet", 2, {kUnassigned, {"192.168.1.10", "255.255.255.0"}}, {}},
        {"Zorva adapter", 7, {kAssigned}, {}},
        {"ZORVA adapter", 8, {{"10.9.0.2", "255.255.0.0"}}, {}},
    };
    EXPECT_TRUE(IsOnLocalSubnet("192.168.1.200"));
    EXPECT_FALSE(IsOnLocalSubnet("192.168.2.10"));
    EXPECT_FALSE(IsOnLocalSubnet("10.8.0.3"));
    EXPECT_TRUE(IsOnLocalSubnet("10.9.0.3"));
}

} // namespace
