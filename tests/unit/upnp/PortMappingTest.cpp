#include "upnp/PortMapping.h"

#include "DLL_TARN.h"
#include "HomeRouter.h"
#include "base/Log.h"
#include "fakes/FakeProcess.h"
#include "fakes/FakeThread.h"

#include <cstdlib>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

class PortMapping : public HomeRouter {
protected:
    PortMapping()
    {
        switchDebugLog(true);
        fake::takeLog();
    }

    ~PortMapping() override
    {
        fake::threadsFail = fake::threadsAreSlow = false;
        fake::runThreads();
        switchDebugLog(false);
    }

    static std::string read(TarnText text)
    {
        EXPECT_EQ(text.data[text.length], '\0');
        return {text.data, text.length};
    }

    /// Lists as a host does.
    static Listing get(bool expected = true)
    {
        UPnPMappingResult record;
        EXPECT_EQ(PortMappingCmd_Get(&record, "udp"), expected);
        Listing listing{NatState(record.status), read(record.description), {}, read(record.errorText)};
        for (const TarnText text : std::span(record.mappingLines.items, record.mappingLines.count))
            listing.mapping_lines.push_back(read(text));
        std::free(record.storage);
        return listing;
    }

    static bool add(Ipv4 gateway)
    {
        return PortMappingCmd_Add("mine", "192.168.1.2", 40000, 18800, "UDP", swapByteOrder(gateway));
    }
};

TEST_F(PortMapping, AddsWithoutWaitingAndLogsTheOutcome)
{
    EXPECT_TRUE(add(kRouter.ip));
    EXPECT_THAT(router.searches, IsEmpty());
    EXPECT_EQ(fake::takeLog(), "Now add port mapping1(localIP: 192.168.1.2, extport:40000, localport:18800)!\n");
    fake::runThreads();
    EXPECT_THAT(fake::takeLog(),
                HasSubstr("Now add port mapping(localIP: 192.168.1.2, extport:40000, localport:18800)!\n"
                          "Add port mapping success!\n"));

    verdict = kRefusal;
    add(kRouter.ip);
    fake::runThreads();
    EXPECT_THAT(fake::takeLog(), HasSubstr("Add port mapping failed(Fail to add port mapping (mine/UDP)\n)!\n"));
}

TEST_F(PortMapping, HeedsOnlyTheGatewayOfTheLastAdd)
{
    add(kRouter.ip + 1);
    fake::runThreads();
    EXPECT_THAT(fake::takeLog(), HasSubstr("nat.discovery failed (Fail to find an UPNP NAT.\n)!\n"));
    EXPECT_EQ(get().error_text, "Fail to find an UPNP NAT.\n");

    add(0);
    EXPECT_EQ(get().error_text, "Totally 0 mapping entries.\n");
}

TEST_F(PortMapping, DeletesEveryPortAndWaitsTwoSecondsInAll)
{
    EXPECT_TRUE(PortMappingCmd_Delete(1, "UDP"));
    EXPECT_THAT(router.requests.back().bytes, HasSubstr("<NewExternalPort>1<"));

    router.requests.clear();
    fake::threadsAreSlow = true;
    EXPECT_EQ(timed([] { EXPECT_TRUE(PortMappingCmd_Delete({2, 3, 4}, "UDP")); }), 2s);
    ASSERT_EQ(fake::runThreads(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(router.requests.at(2 * i + 1).bytes, HasSubstr(formatText("<NewExternalPort>%d<", i + 2)));
}

TEST_F(PortMapping, EachListingReplacesTheLast)
{
    entries = {entry(1), entry(2)};
    EXPECT_TRUE(PortMappingCmd_Get(nullptr, "udp"));
    Listing listing = get();
    EXPECT_EQ(static_cast<int>(listing.state), 8);
    EXPECT_EQ(listing.device_xml, description);
    EXPECT_THAT(listing.mapping_lines, ElementsAre(line(1), line(2)));
    EXPECT_EQ(listing.error_text, "Totally 2 mapping entries.\n");

    description = std::string("<root/>\0after a NUL", 19);
    listing = get();
    EXPECT_EQ(listing.device_xml, description);
    EXPECT_THAT(listing.mapping_lines, IsEmpty());
    EXPECT_THAT(listing.error_text, HasSubstr("Fail to find device"));
    EXPECT_THAT(fake::takeLog(), HasSubstr("nat.parser_description failed (Fail to find device"));
}

TEST_F(PortMapping, ASlowListingShowsInALaterCall)
{
    entries = {entry(1)};
    get();

    entries = {entry(2)};
    fake::threadsAreSlow = true;
    EXPECT_EQ(timed([] { EXPECT_THAT(get().mapping_lines, ElementsAre(line(1))); }), 5s);
    EXPECT_EQ(timed([] { EXPECT_THAT(get().mapping_lines, ElementsAre(line(1))); }), 3s);
    EXPECT_EQ(fake::runThreads(), 1);

    // Other commands leave the record alone.
    PortMappingCmd_Delete(2, "UDP");
    fake::runThreads();
    EXPECT_EQ(timed([] { EXPECT_THAT(get().mapping_lines, ElementsAre(line(2))); }), 5s);
}

TEST_F(PortMapping, FailsWithoutAThread)
{
    get();
    fake::threadsFail = true;
    EXPECT_FALSE(add(0));
    EXPECT_FALSE(PortMappingCmd_Delete(1, "UDP"));
    fake::takeLog();
    EXPECT_EQ(get(false).error_text, "Totally 0 mapping entries.\n");
    EXPECT_EQ(fake::takeLog(), "Create PortMappingCmd_Thread_Proc failed!\n");
}

} // namespace
