#include "vnet/CRouteManager.h"

#include "fakes/FakeAdapters.h"
#include "fakes/FakeForwardTable.h"
#include "fakes/FakeProcess.h"

#include <gmock/gmock.h>

using fake::TableCall;
using platform::ForwardRow;
using testing::Contains;
using testing::HasSubstr;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

namespace platform {

void PrintTo(const ForwardRow& row, std::ostream* out)
{
    *out << ipv4Text(row.destination) << '/' << ipv4Text(row.mask) << " via " << ipv4Text(row.nextHop) << " on "
         << row.interfaceIndex << " metric " << row.metric;
}

} // namespace platform

namespace {

constexpr uint32_t kLan = 2;
constexpr uint32_t kVirtual = 7;
constexpr platform::SystemError kAccessDenied = 5;
constexpr char kAny[] = "0.0.0.0";
constexpr char kRelay[] = "198.51.100.1";
constexpr char kPeer[] = "203.0.113.5";

ForwardRow route(const char* destination, const char* mask, const char* gateway, uint32_t adapter, uint32_t metric)
{
    ForwardRow row{*parseIpv4(destination), *parseIpv4(mask), *parseIpv4(gateway), adapter, metric};
    row.protocol = 3; // Stands for the fields that a new row has to take from an old one.
    return row;
}

ForwardRow hostRoute(const char* host, const char* gateway = "192.168.1.1", uint32_t metric = 1)
{
    return route(host, "255.255.255.255", gateway, kLan, metric);
}

const ForwardRow kHomeDefault = route(kAny, kAny, "192.168.1.1", kLan, 10);
const ForwardRow kSpareDefault = route(kAny, kAny, "192.168.1.2", kLan, 20);
const ForwardRow kTunnelDefault = route(kAny, kAny, "10.8.0.1", kVirtual, 1);

class Routes : public testing::Test {
protected:
    Routes()
    {
        fake::adapters = {{"Ethernet", kLan, {{"192.168.1.10", "255.255.255.0"}}, {}},
                          {"Zorva adapter", kVirtual, {{"10.8.0.2", "255.255.0.0"}}, {}}};
        fake::forwardTable = {kHomeDefault};
        fake::takeLog();
    }

    ~Routes() override { fake::forwardTableFault = nullptr; }

    /// Enters a default-route command, with a host route for the relay.
    static void enterTunnel(CRouteManager& manager)
    {
        manager.addCommand({kAny, kAny, "10.8.0.1"});
        manager.MoveHostRoute(kRelay, "");
    }

    void applyTunnel()
    {
        enterTunnel(m_manager);
        m_manager.ModifyAllRoutes();
    }

    CRouteManager m_manager;
};

TEST_F(Routes, TheRouteInForceIsTheFirstOfTheLowestUsableMetric)
{
    const struct {
        std::vector<ForwardRow> table;
        const char* gateway;
    } cases[] = {
        {{kSpareDefault, kHomeDefault}, "192.168.1.1"},
        {{kSpareDefault, route(kAny, kAny, "192.168.1.3", kLan, 20)}, "192.168.1.2"},
        {{route(kAny, kAny, "192.168.1.3", kLan, 9998)}, "192.168.1.3"},
        {{route(kAny, kAny, "192.168.1.3", kLan, 9999)}, ""},
        {{route(kAny, "128.0.0.0", "192.168.1.3", kLan, 1)}, ""},
    };
    for (const auto& expected : cases) {
        fake::forwardTable = expected.table;
        std::string gateway = "stale";
        std::string interfaceIndex;
        EXPECT_EQ(CRouteCommand::getRoutingInfo(kAny, kAny, gateway, interfaceIndex), 0);
        EXPECT_EQ(gateway, expected.gateway);
    }
}

TEST_F(Routes, TheDefaultRouteMovesOnceTheVirtualAdapterHasAnAddress)
{
    fake::forwardTable = {kSpareDefault, kHomeDefault};
    fake::adapters->back().addresses[0].ip = kAny;
    applyTunnel();
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kSpareDefault, kHomeDefault));

    fake::adapters->back().addresses[0].ip = "10.8.0.2";
    for (int minute = 0; minute < 2; ++minute) {
        m_manager.ModifyAllRoutes();
        EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kSpareDefault, kTunnelDefault, hostRoute(kRelay)));
    }
}

TEST_F(Routes, RemovalLeavesTheTableAsItWas)
{
    const std::vector<ForwardRow> tables[] = {
        {kSpareDefault, kHomeDefault},
        {kHomeDefault, hostRoute(kRelay, "192.168.1.1", 30)}, // The machine has the very route that we want.
        {kHomeDefault, hostRoute(kRelay, "192.168.1.2", 1)},  // Its own ranks before ours.
        {kHomeDefault, route(kAny, "128.0.0.0", "192.168.1.3", kLan, 5)},
        {kTunnelDefault}, // In force already, but not by our doing.
        {},
    };
    for (const auto& table : tables) {
        for (const bool applied : {false, true}) {
            fake::forwardTable = table;
            enterTunnel(m_manager);
            if (applied)
                m_manager.ModifyAllRoutes();
            m_manager.RemoveRoute(kAny);
            EXPECT_THAT(fake::forwardTable, UnorderedElementsAreArray(table)) << "applied: " << applied;
        }
    }
}

TEST_F(Routes, WhicheverStepFailsADefaultRouteStaysAndRemovalRestoresTheTable)
{
    for (const bool retried : {false, true}) {
        // Ends with the round whose failing call is never reached.
        for (int failing = 1, calls = 0; calls >= failing - 1; ++failing) {
            SCOPED_TRACE(testing::Message() << "call " << failing << " fails, retried: " << retried);
            calls = 0;
            fake::forwardTableFault = [&](TableCall) { return ++calls == failing ? kAccessDenied : 0; };
            enterTunnel(m_manager);
            m_manager.MoveHostRoute(kPeer, "");
            m_manager.ModifyAllRoutes();
            EXPECT_THAT(fake::forwardTable, Contains(testing::AnyOf(kHomeDefault, kTunnelDefault)));

            fake::forwardTableFault = nullptr;
            if (retried) {
                m_manager.ModifyAllRoutes();
                EXPECT_THAT(fake::forwardTable, Contains(kTunnelDefault));
            }
            m_manager.RemoveRoute(kAny);
            ASSERT_THAT(fake::forwardTable, UnorderedElementsAre(kHomeDefault));
        }
    }
}

TEST_F(Routes, RemovalNeedsNoReadableTable)
{
    applyTunnel();
    fake::forwardTableFault = [](TableCall call) { return call == TableCall::Read ? kAccessDenied : 0; };
    m_manager.RemoveRoute(kAny);
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kHomeDefault));
    EXPECT_THAT(fake::takeLog(), HasSubstr("\tGetIpForwardTable failed.\n"));
}

TEST_F(Routes, ADefaultRouteThatCouldNotBePutBackAtOnceReturnsOnRemoval)
{
    fake::forwardTableFault = [](TableCall call) { return call == TableCall::Create ? kAccessDenied : 0; };
    applyTunnel();
    EXPECT_THAT(fake::takeLog(), HasSubstr("CreateIpForwardEntry failed with Error: 5\n"));

    fake::forwardTableFault = nullptr;
    m_manager.RemoveRoute(kAny);
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kHomeDefault));
}

TEST_F(Routes, ADefaultRouteThatWasNeverTakenOutIsNotBroughtBackLater)
{
    fake::forwardTableFault = [](TableCall call) { return call == TableCall::Read ? 0 : kAccessDenied; };
    applyTunnel();

    fake::forwardTableFault = nullptr;
    fake::forwardTable = {kSpareDefault}; // The machine has joined another network.
    m_manager.RemoveRoute(kAny);
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kSpareDefault));
}

TEST_F(Routes, TwoClientsShareTheOneSavedDefaultRoute)
{
    for (const bool firstLeavesFirst : {false, true}) {
        applyTunnel();
        CRouteManager second;
        second.addCommand({kAny, kAny, "10.8.0.9"});
        second.ModifyAllRoutes();
        EXPECT_THAT(fake::forwardTable, Contains(route(kAny, kAny, "10.8.0.9", kVirtual, 1)));

        (firstLeavesFirst ? m_manager : second).RemoveRoute(kAny);
        (firstLeavesFirst ? second : m_manager).RemoveRoute(kAny);
        EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kHomeDefault));
    }
}

TEST_F(Routes, AHostRouteLastsUntilItsLastUserHasMoved)
{
    applyTunnel();
    m_manager.MoveHostRoute(kRelay, "");
    m_manager.MoveHostRoute(kPeer, kRelay);
    m_manager.MoveHostRoute(kRelay, kRelay);
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kTunnelDefault, hostRoute(kRelay), hostRoute(kPeer)));

    m_manager.MoveHostRoute("", kRelay);
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kTunnelDefault, hostRoute(kPeer)));
}

TEST_F(Routes, LocalAndSenselessHostsGetNoRoute)
{
    applyTunnel();
    for (const char* host : {"192.168.1.77", "0.0.0.0", "example.test", "203.0.113"})
        m_manager.MoveHostRoute(host, "");
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kTunnelDefault, hostRoute(kRelay)));
}

TEST_F(Routes, AnotherDestinationLeavesTheDefaultRouteAloneAndCarriesNoHosts)
{
    m_manager.addCommand({"172.16.0.0", "255.240.0.0", "10.8.0.1"});
    m_manager.MoveHostRoute(kRelay, "");
    m_manager.ModifyAllRoutes();
    m_manager.RemoveRoute(kAny);
    EXPECT_THAT(fake::forwardTable,
                UnorderedElementsAre(kHomeDefault, route("172.16.0.0", "255.240.0.0", "10.8.0.1", kVirtual, 1)));

    m_manager.RemoveRoute("172.16.0.0");
    m_manager.ModifyAllRoutes();
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kHomeDefault));
}

TEST_F(Routes, AManagerRestoresItsCommandsWhenItEnds)
{
    {
        CRouteManager manager;
        enterTunnel(manager);
        manager.ModifyAllRoutes();
    }
    EXPECT_THAT(fake::forwardTable, UnorderedElementsAre(kHomeDefault, kTunnelDefault));
}

} // namespace
