/*
 * Follows a client from its first registration to its end: logging in, waiting to try again,
 * heartbeats, being kicked out and leaving. The relay station plays the server, whose AuthResult
 * can take Ann from REGISTERING to online, back to READY or to a refusal. Time is simulated, so
 * tests run the clock until a status or message appears and can count the seconds. Effects outside
 * the client are read from message boxes, named slots, the registry, router requests and the log.
 */
#include "base/File.h"
#include "base/Language.h"
#include "base/SharedMemory.h"
#include "fakes/FakeProcess.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeSupportLibrary.h"
#include "fakes/FakeThread.h"
#include "unit/client/Fixtures.h"

#include <utility>

using Login = ClientTest;

TEST_F(Login, RegistersAndTakesWhatTheServerGives)
{
    markFirstLogin();
    Member& ann = addMember("Ann", {{"IKeyValue", "key"}});
    EXPECT_EQ(ann->status(), SVRQUIT_STATUS);
    EXPECT_EQ(ann->virtualIP(), "0.0.0.0");
    logIn(ann, 7);

    EXPECT_THAT(relay.take("Register"),
                ElementsAre("Register;Office;Ann;\x01secretkey;1;d41d8cd98f00b204e9800998ecf8427e;Chinese;2.5.8;"));
    EXPECT_THAT(relay.take("RequestPeer"), ElementsAre("RequestPeerInfoByName;Office;Ann;"));
    EXPECT_EQ(ann->virtualIP(), "10.1.0.7");
    EXPECT_THAT(messageBoxes, ElementsAre("Message: Login Success!\n\n\n"));
    // The slot holds the statuses in a row and not just the latest, so other tests compare it with
    // this same text to show that Ann has not left the server in between.
    EXPECT_EQ(slotText("VPN_STATUS"), "0,4,0,1,2,");
    EXPECT_EQ(slotText("VPN_CurrTS"), "198.51.100.1:8000");
    EXPECT_EQ(fake::machineKey("Ann").values["UserKey2"], "8000");
    EXPECT_EQ(runMonitor().get(), 0xFFFFu);

    // A login after a loss is not the first, and the user is not told of it.
    tell(ann, relay, "ServerQuit;");
    logIn(ann);
    EXPECT_THAT(relay.take("Register"), ElementsAre(HasSubstr("secretkey;0;")));
    EXPECT_THAT(messageBoxes, SizeIs(1));
    EXPECT_EQ(slotText("VPN_FailedTS"), "198.51.100.1:8000;");
}

TEST_F(Login, TheAnswersCodeDecidesBetweenGivingUpAndAnotherServer)
{
    // The code is the fourth field after AuthResult. 00 is enough to be online even with no
    // address given, and a Success without a code leaves Ann registering. 01 and 02 stop the
    // client, while 56 only sends it back to READY.
    const struct {
        const char* answer;
        StunClientStatus status;
        Texts boxes;
    } cases[] = {
        {"Failed;;;01;0;ask Tom;",
         REFUSED_STATUS,
         {"Message: Login failed!\nWrong username or password!\n\nask Tom\n"}},
        {"Failed;;;02;", REFUSED_STATUS, {"Message: Login failed!\nGroup is unavailable now!\n\n"}},
        {"Failed;;;56;", READY_STATUS, {}},
        {"Success;;;00;", ONLINE_STATUS, {"Message: Login Success!\n\n\n"}},
        {"Success;10.1.0.1;255.255.255.0;;", REGISTERING_STATUS, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.answer);
        Member& ann = addMember("Ann");
        ASSERT_TRUE(runUntil([&] { return ann->status() == REGISTERING_STATUS; }));
        tell(ann, relay, std::string("AuthResult;") + test.answer);
        EXPECT_EQ(ann->status(), test.status);
        EXPECT_EQ(ann->isStopRequested(), test.status == REFUSED_STATUS);
        EXPECT_EQ(std::exchange(messageBoxes, {}), test.boxes);
        ann.client.reset();
    }
}

TEST_F(Login, OnlyTheServerIsBelieved)
{
    // Shares the relay's address but not its port, so comparing addresses alone would let it pass
    // for the server.
    Station& neighbour = addStation("198.51.100.1", 8001);
    Member& ann = addMember("Ann");
    ASSERT_TRUE(runUntil([&] { return ann->status() == REGISTERING_STATUS; }));
    for (const Station* impostor : {&stranger, &neighbour}) {
        tell(ann, *impostor, "AuthResult;Failed;;;01;;;;;6.6.6.6;666;");
        tell(ann, *impostor, "AuthResult;Success;10.6.0.6;255.0.0.0;00;");
    }
    tell(ann, relay, "AuthResult;Success;10.1.0.1;255.255.255.0;00;");
    EXPECT_EQ(ann->virtualIP(), "10.1.0.1");
    EXPECT_THAT(routerRequests, IsEmpty()) << "only the impostors named a public port";

    // Gives the false IntroduceNak someone to remove, which the check for Bob below would show.
    meetBob(ann);
    for (const Station* impostor : {&stranger, &neighbour})
        for (const char* order : {"ServerQuit;", "KickOutYou;office;ann;a;b;c;1;", "IntroduceNak;bob;no such user;1;",
                                  "UpdateYourIPPort;office;ann;6.6.6.6;666;", "IntroduceAck;eve;10.1.0.6;6.6.6.6;666;",
                                  "ContactReq;eve;10.1.0.6;6.6.6.6;666;"})
            tell(ann, *impostor, order);
    EXPECT_EQ(slotText("VPN_STATUS"), "0,4,0,1,2,");
    EXPECT_TRUE(ann.peer("bob"));
    EXPECT_FALSE(ann.peer("eve"));
}

TEST_F(Login, EveryThirdHeartbeatIsReliableAndEveryThirtiethAsksForARefresh)
{
    annOnline();
    const int64_t seconds = secondsUntil([&] { return relay.count("HearBeat") == 7; });
    EXPECT_THAT(seconds, testing::AllOf(testing::Ge(60), testing::Le(67)));
    ASSERT_TRUE(runUntil([&] { return relay.count("HearBeat") == 30; }, 10min));

    std::string kinds;
    // The kinds are read before take(), which removes the messages it returns. Beats 3, 6 and so
    // on up to 30 are sent as R, and just the last of the thirty ends in 1.
    for (const Station::Message& message : relay.received)
        kinds += message.kind;
    EXPECT_EQ(kinds, "UURUURUURUURUURUURUURUURUURUUR");
    Texts expected(29, "HearBeat;Office;Ann;0;");
    expected.emplace_back("HearBeat;Office;Ann;1;");
    EXPECT_EQ(relay.take(""), expected);
}

TEST_F(Login, ASilentServerIsLeftButAnotherPortOfItsAddressIsNotTheServer)
{
    Member& ann = annOnline();
    // Eve's greeting names the server's own address with another port. Ann must still be online a
    // minute later, and leaves only once the relay itself falls silent.
    tell(ann, stranger, "Hello;eve;10.1.0.6;0;0;1;2.5.8;9\\,198.51.100.1\\,;;");
    run(60s);
    EXPECT_EQ(slotText("VPN_STATUS"), "0,4,0,1,2,");

    relay.isUp = false;
    EXPECT_TRUE(runUntil([&] { return ann->status() != ONLINE_STATUS; }, 60s));
}

TEST_F(Login, UnansweredLoginsAreRepeatedAndEveryFourthWaitsLonger)
{
    Member& ann = annOnline();
    tell(ann, relay, "ServerQuit;");
    std::vector<int64_t> delays;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Waits for the attempt to be given up first; while Ann is still REGISTERING, the count
        // below would end at 0 seconds.
        ASSERT_TRUE(runUntil([&] { return ann->status() == READY_STATUS; }));
        delays.push_back(secondsUntil([&] { return ann->status() == REGISTERING_STATUS; }));
    }
    EXPECT_THAT(delays, ElementsAre(10, 10, 10, 30, 10));
}

TEST_F(Login, AQueryThatCannotStartFallsBackOnTheLastServer)
{
    Member& ann = annOnline();
    fake::threadsFail = true;
    tell(ann, relay, "ServerQuit;");
    EXPECT_FALSE(ann->isIndexQueryRunning());
    // annOnline() emptied the relay's list, so the one Register counted here is the new attempt.
    EXPECT_EQ(secondsUntil([&] { return relay.count("Register") == 1; }), 10);
}

TEST_F(Login, AKickAttemptIsContestedAndAKickIsFinal)
{
    // So long an interval keeps ordinary heartbeats away, so the one that arrives 15 seconds after
    // the kick attempt is due to that attempt.
    Member& ann = annOnline({{"heartBeatTxInterval", "2000000000"}});
    meetBob(ann);
    run(6s);
    relay.received.clear();

    // This names Bob, so Ann ignores it although its last field is 1, a final kick. The next names
    // Ann with 0, an attempt, which she answers by asking for the other place to be kicked out.
    tell(ann, relay, "KickOutYou;Office;Bob;a;b;Elsewhere;1;");
    tell(ann, relay, "KickOutYou;Office;Ann;a;b;Elsewhere;0;");
    EXPECT_THAT(relay.take("Kick"), ElementsAre("KickOutUsr;office;ann;elsewhere;"));
    EXPECT_EQ(secondsUntil([&] { return relay.count("HearBeat;Office;Ann;1;") == 1; }), 15);

    tell(ann, relay, "KickOutYou;Office;Ann;a;b;Elsewhere;1;");
    EXPECT_TRUE(ann->isStopRequested());
    EXPECT_THAT(bob.take("UserQuit"), ElementsAre("UserQuit;Ann;"));
    tell(ann, relay, "ServerQuit;");
    EXPECT_EQ(ann->status(), KICKOUT_STATUS);
}

TEST_F(Login, LeavingSaysGoodbyeAndDeletesEveryPortThatWasMapped)
{
    Member& ann = annOnline();
    tell(ann, relay, "ServerQuit;");
    ASSERT_TRUE(runUntil([&] { return ann->status() == REGISTERING_STATUS; }));
    // Port 40000 is new to the router and gets a mapping of its own, while the 50000 in the update
    // below gets none.
    tell(ann, relay, "AuthResult;Success;10.1.0.1;255.255.255.0;00;;;;;203.0.113.1;40000;");
    tell(ann, relay, "UpdateYourIPPort;Office;Ann;203.0.113.1;50000;");
    meetBob(ann);

    m_statusLog.reset(); // As a logout does while another client still runs.
    // The fixture has let go of its log, yet two are open: they stay until the client ends.
    EXPECT_THAT(fake::openMemoryLogs, SizeIs(2));
    ann.client.reset();
    EXPECT_THAT(fake::openMemoryLogs, IsEmpty());
    EXPECT_THAT(relay.take("UserQuit"), ElementsAre("UserQuit;Office;Ann;"));
    EXPECT_THAT(bob.take("UserQuit"), ElementsAre("UserQuit;Ann;"));
    EXPECT_THAT(routerRequests, ElementsAre("add UDP 18800 -> 192.168.1.20:18800 Quillmar_192.168.1.20 at 192.168.1.1",
                                            StartsWith("add UDP 40000"), "delete UDP 18800", "delete UDP 40000"));
}

TEST_F(Login, AClientThatGoesLeavesTheLanguageTextsToTheOthers)
{
    std::fputs("[KERNEL]\nLoginSucc=Welcome\n", openFile(GetLanguageFilePath(), "w").get());
    Member& ann = addMember("Ann");
    // Cy's client ends before Ann uses the texts, so if they were freed with the first client to
    // go, her message would lack them.
    addMember("Cy").client.reset();
    logIn(ann);
    EXPECT_THAT(messageBoxes, ElementsAre(StartsWith("Message: Welcome\n")));
}

TEST_F(Login, TellsOthersItsAddressesOnceTheServerHasNamedItself)
{
    Member& ann = annOnline();
    // Ann does not know her server's name yet. The stranger's answer is not believed, so his
    // request makes her ask the relay and gets no reply.
    tell(ann, stranger, "RequestPeerInfoByNameAck;Office;Ann;;1.1.1.1;1;wrong;");
    tell(ann, stranger, "RequestPeerInfoByName;Office;Ann;");
    EXPECT_THAT(relay.take("RequestPeer"), SizeIs(1));
    tell(ann, relay, "RequestPeerInfoByNameAck;Office;Ann;;1.1.1.1;1;ts7;");
    tell(ann, stranger, "RequestPeerInfoByName;Office;Ann;");
    EXPECT_THAT(stranger.take(""), ElementsAre("RequestPeerInfoByNameAck;office;ann;10.1.0.1;203.0.113.1;18800;ts7;"));

    tell(ann, relay, "RequestPeerInfoByName;Office;Ann;");
    EXPECT_EQ(slotText("VPN_STATUS"), "0,4,0,1,2,4,0,") << "a server that asks has forgotten the login";
}

TEST_F(Login, NoLogLineShowsASecret)
{
    switchDebugLog(true);
    annOnline({{"ShowDebugMsg", "1"}, {"IKeyValue", "hidden"}}).client.reset();
    switchDebugLog(false);
    const std::string log = fake::takeLog();
    // Shows that the line was logged with the value left out; an empty log would pass the last
    // check as well.
    EXPECT_THAT(log, HasSubstr("user_name=Ann&passwd=&vendor=zorva"));
    EXPECT_THAT(log, HasSubstr("Now added login timer 7 in function CStunClient::SendLoginMsgToSrv(line:"));
    EXPECT_THAT(log, Not(testing::AnyOf(HasSubstr("secret"), HasSubstr("hidden"))));
}
