#include "fakes/FakeSupportLibrary.h"
#include "unit/client/Fixtures.h"

using Peers = ClientTest;

namespace {

std::string annsHello(int sameLan, int reply)
{
    return formatText(R"(Hello;Ann;10.1.0.1;%d;7;%d;2.5.8;18800\,192.168.1.20\,;198.51.100.1:8000;)", sameLan, reply);
}

} // namespace

TEST_F(Peers, AContactIsAcceptedAndGreetedAtEveryAddress)
{
    Station& bobAtHome = addStation("192.168.1.30", 18800);
    Member& ann = annOnline({{"MappingPort", "4500"}});
    tell(ann, relay, "ContactReq;" + aboutBob("198.51.100.1:8000", "encrypt", R"(18800\,192.168.1.30\,)"));
    EXPECT_THAT(
        relay.take("Contact"),
        ElementsAre(R"(ContactAck;Office;Ann;bob;OK;18800\,192.168.1.20\,;198.51.100.1:8000;nocrypt;2.5.8;4500;)"));
    EXPECT_THAT(bobAtHome.take("Hello"), ElementsAre(annsHello(1, 0)));
    EXPECT_THAT(bob.take("Hello"), ElementsAre(annsHello(0, 0)));
    EXPECT_EQ(ann.peer("bob").value().DirectReach, LINK_UNDETERMINED);

    // The reply over the LAN wins, and a later one from outside does not undo that.
    tell(ann, bobAtHome, "Hello;Bob;10.1.0.2;1;0;1;");
    tell(ann, bob, "Hello;Bob;10.1.0.2;0;0;1;");
    run(2s);
    const StunNode node = ann.peer("bob").value();
    EXPECT_TRUE(node.SameLan);
    EXPECT_EQ(node.externalIP, "192.168.1.30");
    EXPECT_EQ(node.CurrPathID, PathId::Direct);
    EXPECT_EQ(fake::memoryLogs["bob"]["VPN_LINKSTATUS"].at(0), LINK_DIRECT);
    EXPECT_THAT(bob.take("Hello"), IsEmpty()) << "a reply is not answered";
}

TEST_F(Peers, WhoMayBecomeAPeerByAHello)
{
    Member& ann = annOnline();
    Station& insideTheLan = addStation("10.1.0.9", 5000);
    tell(ann, insideTheLan, "Hello;Tunnel;10.1.0.9;0;0;0;");
    tell(ann, stranger, "Hello;Outsider;10.2.0.2;0;0;0;");
    tell(ann, stranger, "Hello;ANN;10.1.0.2;0;0;0;");
    EXPECT_THAT(ann->CopyConnectedMembers(), IsEmpty());
    EXPECT_THAT(stranger.received, IsEmpty());

    tell(ann, bob, "Hello;Bob;10.1.0.2;1;0;0;");
    EXPECT_TRUE(ann.peer("bob"));
    EXPECT_THAT(bob.take("Hello"), ElementsAre(annsHello(1, 1)));

    // Once the member IP map has entries it is the guest list, and contacts are added to it.
    ann->addMemberIP("10.1.0.3", "Cy");
    tell(ann, stranger, "Hello;Eve;10.1.0.3;0;0;1;");
    tell(ann, stranger, "Hello;Cy;10.1.0.3;0;0;1;");
    tell(ann, relay, "ContactReq;" + aboutBob());
    EXPECT_FALSE(ann.peer("eve"));
    EXPECT_TRUE(ann.peer("cy"));
    EXPECT_EQ(ann->CopyMemberIPMap(), (Settings{{"10.1.0.2", "bob"}, {"10.1.0.3", "cy"}}));
}

TEST_F(Peers, AMappingPortPinsTheAddressThatAHelloWouldMove)
{
    Station& mapped = addStation("192.0.2.2", 4500);
    Member& ann = annOnline();
    meetBob(ann);
    tell(ann, stranger, "Hello;Bob;10.1.0.2;0;0;1;");
    EXPECT_EQ(ann.peer("bob").value().externalPort, 6666);

    tell(ann, relay, "IntroduceAck;" + aboutBob("", "nocrypt", "", "4500"));
    tell(ann, bob, "Hello;Bob;10.1.0.2;0;0;0;");
    EXPECT_EQ(ann.peer("bob").value().externalPort, 4500);
    EXPECT_THAT(mapped.take("Hello"), ElementsAre(annsHello(0, 0), annsHello(0, 1)));
}

TEST_F(Peers, WithForceForwardNobodyIsKnownOrGreeted)
{
    Member& ann = annOnline({{"ForceForward", "1"}});
    tell(ann, relay, "ContactReq;" + aboutBob());
    tell(ann, bob, "Hello;Bob;10.1.0.2;0;0;0;");
    EXPECT_THAT(ann->CopyConnectedMembers(), IsEmpty());
    EXPECT_THAT(bob.received, IsEmpty());
}

TEST_F(Peers, EveryWayOfLosingAPeer)
{
    Member& ann = annOnline({{"maxLifeValue", "25"}});
    const std::pair<const Station*, const char*> farewells[] = {
        {&bob, "UserQuit;Bob;"},
        {&relay, "IntroduceNak;Bob;No Such User;1;"},
        {&relay, "IntroduceNak;10.1.0.2;no such user;0;"},
        {&relay, "UpdateYourIPPort;Office;Ann;203.0.113.9;9;"},
    };
    for (const auto& [from, message] : farewells) {
        meetBob(ann);
        tell(ann, relay, "IntroduceNak;Bob;busy;1;");
        ASSERT_TRUE(ann.peer("bob"));
        tell(ann, *from, message);
        EXPECT_FALSE(ann.peer("bob")) << message;
    }

    meetBob(ann);
    EXPECT_THAT(secondsUntil([&] { return !ann.peer("bob"); }), testing::AllOf(testing::Ge(30), testing::Le(41)));
}

TEST_F(Peers, ABrokenPathIsIntroducedAgainSoonerByTheGreaterName)
{
    // The second Cy shows that a wait which was still running went with its client.
    for (const auto& [user, wait] : {std::pair("Ann", 40), std::pair("Cy", 0), std::pair("Cy", 20)}) {
        Member& member = addMember(user);
        logIn(member);
        bob.isUp = true;
        meetBob(member);
        bob.isUp = false;
        ASSERT_TRUE(runUntil([&] { return member.peer("bob").value().DirectReach == LINK_NOT_DIRECT; }));
        if (wait != 0) {
            EXPECT_EQ(secondsUntil([&] { return !relay.take("IntroduceReqByName").empty(); }), wait) << user;
        }
        member.client.reset();
    }
}

TEST_F(Peers, IntroductionsAreAskedForSparinglyAndShownInTheirSlot)
{
    Member& ann = annOnline();
    for (int second = 0; second < 20; ++second) {
        ann->SendSocketPkt(10, "123456789", "data");
        run(1s);
    }
    EXPECT_THAT(
        relay.take("Introduce"),
        Texts(2, R"(IntroduceReqByName;Office;Ann;123456789;18800\,192.168.1.20\,;198.51.100.1:8000;nocrypt;2.5.8;;)"));
    EXPECT_EQ(slotText("VPN_IntroState"), "0000,123456789|1,");
    tell(ann, relay, "IntroduceNak;123456789;no such user;1;");
    tell(ann, bob, "Hello;987654321;10.1.0.2;0;0;1;");
    EXPECT_EQ(slotText("VPN_IntroState"), "0000,123456789|2,987654321|5,");
}

TEST(IntroStateSlot, CyclesThroughTwentyEntriesAndMatchesOnlyWholeOnes)
{
    std::vector<char> slot(256);
    for (int id = 100150441; id <= 100150462; ++id)
        writeIntroState(slot, std::to_string(id), IntroState::MetByHello);
    EXPECT_THAT(std::string(textIn(slot)), StartsWith("0024,100150461|5,100150462|5,100150443|5,"));

    writeIntroState(slot, "150460|5,", IntroState::Requested); // The end of the last entry.
    EXPECT_THAT(std::string(textIn(slot)),
                testing::AllOf(StartsWith("0036,100150461|5,100150462|5,150460|5,|1,"), EndsWith("100150460|5,")));

    std::copy_n("9996", 4, slot.begin());
    writeIntroState(slot, "111111111", IntroState::Contacted);
    EXPECT_THAT(std::string(textIn(slot)), testing::AllOf(StartsWith("0012,111111111|4,"), SizeIs(245)));
}

TEST(PeerTable, AnAddressThatHasPassedToAnotherMemberStaysWithIt)
{
    CUserGroup group;
    const auto add = [&](const char* name) {
        PeerDescription peer;
        peer.userName = name;
        peer.internalIP = "10.1.0.2";
        return group.AddNode(StunNode(peer, 1, false));
    };
    const StunNode* first = add("bob");
    const StunNode* second = add("cy");
    group.RemoveNode(first);
    EXPECT_EQ(group.FindNodeByIP("10.1.0.2"), second);
    group.RemoveNode(second);
    EXPECT_EQ(group.FindNodeByIP("10.1.0.2"), nullptr);
}
