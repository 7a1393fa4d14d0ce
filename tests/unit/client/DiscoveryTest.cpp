#include "fakes/FakeResolver.h"
#include "fakes/FakeSupportLibrary.h"
#include "unit/client/Fixtures.h"

#include <future>

class Discovery : public ClientTest {
protected:
    void indexSays(const std::string& answer)
    {
        index = [answer](const std::string&) { return answer; };
    }

    /// Runs the query that is waiting.
    void search() { run(1ms); }

    const std::string kBothRelays = "AuthResult;00;198.51.100.1;8000;198.51.100.2;8000;";
};

TEST_F(Discovery, TheFasterRelayWinsAndTheOtherIsKeptForTenMinutes)
{
    indexSays(kBothRelays);
    relay.delay = 40ms;
    otherRelay.delay = 20ms;
    for (const auto& [uptime, requests] : {std::pair(9min, 1), std::pair(11min, 2)}) {
        fake::time += 1h;
        indexRequests.clear();
        Member& ann = addMember("Ann");
        search();
        EXPECT_EQ(slotText("VPN_IndexRes"), "198.51.100.1:8000:40,198.51.100.2:8000:20,");
        EXPECT_THAT(relay.take("NetRTT"), ElementsAre("NetRTTTest;1;0;198.51.100.1;" + std::string(500, 'a') + ';',
                                                      StartsWith("NetRTTTest;1;2;"), StartsWith("NetRTTTest;1;4;")));
        ASSERT_TRUE(runUntil([&] { return !otherRelay.take("Register").empty(); }));
        tell(ann, otherRelay, "AuthResult;Success;10.1.0.1;255.255.255.0;00;");

        run(uptime);
        tell(ann, otherRelay, "ServerQuit;");
        ASSERT_TRUE(runUntil([&] { return ann->status() == READY_STATUS; }));
        EXPECT_THAT(indexRequests, SizeIs(requests));
        EXPECT_EQ(ann->settings().serverIP, requests == 1 ? "198.51.100.1" : "198.51.100.2");
        logIn(ann);
        ann.client.reset();
        relay.received.clear();
    }
}

TEST_F(Discovery, ALostProbeOutweighsAnyDelay)
{
    indexSays(kBothRelays);
    relay.onMessage = [&](const Station::Message&) { relay.isUp = relay.received.size() < 2; };
    otherRelay.delay = 800ms;
    Member& ann = addMember("Ann");
    search();
    EXPECT_EQ(ann->settings().serverIP, "198.51.100.2");
}

TEST_F(Discovery, AsksEachIndexHostAndThenTheAddressThatAnsweredLast)
{
    fake::hosts["index2.zorva.test"] = "198.51.100.80";
    index = [](const std::string& url) {
        return url.starts_with("http://index2") ? "AuthResult;00;198.51.100.1;8000;" : "<html>";
    };
    Member& ann = addMember("Ann", {{"groupname", "R&D =1"}});
    logIn(ann);
    const std::string path = ":80/group/client_group_ip.php?group_name=R%26D%20%3D1&user_name=Ann&passwd=%01secret"
                             "&vendor=zorva";
    EXPECT_THAT(indexRequests, ElementsAre("http://index1.zorva.test" + path, "http://index2.zorva.test" + path));

    indexSays("");
    tell(ann, relay, "ServerQuit;");
    EXPECT_EQ(indexRequests.back(), "http://198.51.100.80" + path);
    const std::string first = "index1.zorva.test", second = "index2.zorva.test";
    EXPECT_THAT(indexHostHeaders, ElementsAre(first, second, first, second, first))
        << "the address that answered is asked under the first name";
    EXPECT_EQ(fake::memoryLogs[""]["VPN_IdxFailCnt"].at(0), 1);
    EXPECT_EQ(secondsUntil([&] { return ann->status() == REGISTERING_STATUS; }), 10);
    EXPECT_THAT(messageBoxes, SizeIs(1)) << "a user who has been logged in is not bothered";
}

TEST_F(Discovery, TheAnswerDecidesWhatTheUserIsTold)
{
    const std::string noNetwork = "Error: Login timeout, there may be problem with network!";
    const struct {
        const char* answer;
        StunClientStatus status;
        Texts boxes;
    } cases[] = {
        {"AuthResult;01\r\n", REFUSED_STATUS, {"Error: Wrong username or password!"}},
        {"AuthResult; 01\n<!-- 3 ms -->", REFUSED_STATUS, {"Error: Wrong username or password!"}},
        {"AuthResult;02;", READY_STATUS, {"Error: No available server for your group!"}},
        {"AuthResult;00\r\n", READY_STATUS, {noNetwork}},
        {"AuthResult;;198.51.100.1;8000;", READY_STATUS, {noNetwork}},
        {"AuthResult;00;198.51.100.1;", READY_STATUS, {noNetwork}},
        {"\r\n AuthResult;00;198.51.100.1;8000\r\n", READY_STATUS, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.answer);
        indexSays(test.answer);
        messageBoxes.clear();
        Member& ann = addMember("Ann");
        search();
        EXPECT_EQ(ann->status(), test.status);
        EXPECT_EQ(messageBoxes, test.boxes);
        ann.client.reset();
    }
}

TEST_F(Discovery, WhenNoListedRelayAnswersThePreviousListIsTried)
{
    Member& ann = annOnline();
    indexSays("AuthResult;00;198.51.100.9;8000;");
    tell(ann, relay, "ServerQuit;");
    EXPECT_EQ(ann->settings().getUserKey1(), "198.51.100.9:8000;198.51.100.1:8000;");
    logIn(ann);
    EXPECT_EQ(ann->status(), ONLINE_STATUS);
    EXPECT_EQ(ann.address().port, 18800);
}

TEST_F(Discovery, WhenNothingAnswersTheClientMovesToTheNextFreePortAndSaysSo)
{
    relay.isUp = false;
    Member& ann = addMember("Ann");
    platform::UdpSocket squatter;
    ASSERT_TRUE(squatter.open(18801));
    search();
    EXPECT_EQ(ann.address().port, 18802);

    relay.isUp = true;
    ASSERT_TRUE(runUntil([&] { return relay.count("Register") == 1; }));
    EXPECT_THAT(indexRequests.back(), EndsWith("vendor=zorva&NoMoreCache=true&ServerNum=6"));
    logIn(ann);
    tell(ann, relay, "ServerQuit;");
    EXPECT_THAT(indexRequests.back(), EndsWith("vendor=zorva"));
}

TEST_F(Discovery, LossesDuringAQueryStartNoSecondOneButTheFirstAfterItDoes)
{
    Member& ann = annOnline();
    indexRequests.clear();
    relay.onMessage = [&](const Station::Message& message) {
        if (message.payload.starts_with("NetRTT"))
            relay.send(message.from, "ServerQuit;");
    };
    tell(ann, relay, "ServerQuit;");
    EXPECT_THAT(indexRequests, SizeIs(1));
    tell(ann, relay, "ServerQuit;");
    EXPECT_THAT(indexRequests, SizeIs(2));
}

TEST_F(Discovery, WhoeverGetsTheLockAfterTheReportFindsTheQueryOver)
{
    struct Owner final : IndexQueryOwner {
        platform::RecursiveLock& clientLock() override { return lock; }
        CStunSetting& settings() override { return record; }
        int AttachIPLinkMaps(IPLinkMaps&) override { return 0; }
        void DetachIPLinkMaps() override {}
        void SendServerLinkPkt(CLinkTestRecord&, const std::string&, uint16_t) override {}
        void RefreshLocalListenPort() override {}
        void IndexServerContactResult(const std::string&, const std::string&, const std::string&) override
        {
            seenRunning = std::async(std::launch::async, [this] {
                const std::lock_guard guard(lock);
                return query.isRunning();
            });
            seenRunning.wait_for(100ms); // Its chance to get in too early.
        }

        platform::RecursiveLock lock;
        CStunSetting record{"Ann"};
        CIndexClient query{*this, "one", "two", 5};
        std::future<bool> seenRunning;
    } owner;

    indexSays("");
    ASSERT_EQ(owner.query.StartQueryThread(), 0);
    search();
    EXPECT_FALSE(owner.seenRunning.get());
}

TEST_F(Discovery, AsksTheIndexServiceWhenAnotherClientTakesTheLastCachedServerFirst)
{
    *serverCache() = {{{20, "198.51.100.2:8000"}}, fake::time, "", ""};
    Member& ann = addMember("Ann");
    fake::onSleep = [sleep = fake::onSleep, start = fake::time](Millis duration) {
        if (fake::time > start + 1s)
            serverCache()->takeBest();
        sleep(duration);
    };
    search();
    EXPECT_EQ(ann->settings().serverIP, "198.51.100.1");
}

TEST_F(Discovery, AClientThatGoesDuringItsSearchHearsNothingOfIt)
{
    indexSays("AuthResult;01;");
    addMember("Ann").client.reset();
    EXPECT_THAT(messageBoxes, IsEmpty());
}
