/*
 * Checks which way data takes to Bob: straight to him, through Ann's relay or through his.
 * Stations answer Ann's probes after a set delay, the measured averages lead to a choice, and the
 * data is then looked for at each station. Other tests cover a path that fails, how long a silent
 * peer is kept and how Ann answers probes herself.
 */
#include "transport/CStringTokenizer.h"
#include "unit/client/Fixtures.h"

class Paths : public ClientTest {
protected:
    /// Has the station answer Ann's probes of Bob after that long.
    static void answerProbes(Station& station, Millis delay)
    {
        station.delay = delay;
        station.onMessage = [&station](const Station::Message& message) {
            const Texts fields = CStringTokenizer(message.payload, ';').remainingTokens();
            // Host data is a PathTest too, but carries a number such as 11 in field 5, where a
            // probe has the single digit of its path.
            if (fields[0] == "PathTest" && fields[5].size() == 1)
                station.send(message.from, "PathTestAck;Office;Ann;Bob;" + fields[4] + ';' + fields[5] + ';');
        };
    }

    /// Where the data goes: 0 is Bob himself, 1 the own relay and 2 his.
    std::string pathsOf(const Member& ann, const std::string& data)
    {
        EXPECT_TRUE(ann->SendSocketPkt(10, "Bob", data));
        run(1ms);
        std::string paths;
        // Adds the digit once per packet, so data that came twice by one path would show as 00.
        // The order is that of this list, not of arrival.
        for (const auto& [station, id] : {std::pair(&bob, '0'), std::pair(&relay, '1'), std::pair(&otherRelay, '2')})
            paths.append(station->take("PathTest;Office;bob;Ann;1;11;" + data + ';').size(), id);
        return paths;
    }

    const std::string kPlain = "SIXTEEN BYTES OF";
    const std::string kFlagged = "sixteen bytes of";
};

TEST(PathChoice, ARivalMustBeMeasuredAndMoreThanTenMillisecondsFaster)
{
    using enum PathId;
    // The averages are for Direct, OwnServer and PeerServer, and 0 means not measured. Going from
    // 30 to 20 gains just 10, so the path stays; from 31 the gain is 11 and it changes. With {0,
    // 90, 80} Direct stays, as there is no average of its own to compare with.
    const struct {
        PathId current;
        PathAverages averages;
        PathId next;
    } cases[] = {
        {Direct, {30, 20, {}}, Direct},          {Direct, {31, 20, {}}, OwnServer},
        {OwnServer, {20, 31, {}}, Direct},       {OwnServer, {0, 500, {}}, OwnServer},
        {PeerServer, {5, 5, {}}, PeerServer},    {Direct, {50, 20, 20}, OwnServer},
        {Direct, {50, 30, 20}, PeerServer},      {PeerServer, {0, 65535, 65535}, PeerServer},
        {PeerServer, {0, 90, 65535}, OwnServer}, {Direct, {0, 90, 80}, Direct},
    };
    for (const auto& test : cases)
        EXPECT_EQ(choosePath(test.current, test.averages), test.next) << "case " << &test - cases;
}

TEST_F(Paths, DataFollowsTheFastestPathAndFlaggedDataTakesTwo)
{
    // The fourth case has rank 2 and the fifth has the selection off; both keep plain data direct
    // although the own relay is 30 ms faster. Flagged data goes to Bob and to one relay: the
    // chosen one, or his while Direct is chosen.
    const struct {
        Millis direct, own, his;
        int rank;
        const char* selection;
        const char* plain;
        const char* flagged;
    } cases[] = {
        {10ms, 40ms, 40ms, 3, "1", "0", "02"}, {40ms, 10ms, 40ms, 3, "1", "1", "01"},
        {40ms, 40ms, 10ms, 3, "1", "2", "02"}, {40ms, 10ms, 40ms, 2, "1", "0", "02"},
        {40ms, 10ms, 40ms, 3, "0", "0", "02"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        Member& ann = annOnline({{"EnablePathAutoSelection", test.selection}}, test.rank);
        meetBob(ann, "198.51.100.2:8000");
        answerProbes(bob, test.direct);
        answerProbes(relay, test.own);
        answerProbes(otherRelay, test.his);
        run(60s);
        for (Station* station : {&bob, &relay, &otherRelay})
            EXPECT_THAT(station->take("PathTest"),
                        testing::AllOf(SizeIs(10),
                                       testing::Each(EndsWith(";198.51.100.1:8000;" + std::string(500, 'a') + ';'))));
        EXPECT_EQ(pathsOf(ann, kPlain), test.plain);
        EXPECT_EQ(pathsOf(ann, kFlagged), test.flagged);
        ann.client.reset();
    }
}

TEST_F(Paths, WithoutAUsablePathDataTakesARelay)
{
    Member& ann = annOnline();
    EXPECT_EQ(pathsOf(ann, kFlagged), "1") << "not met yet";
    tell(ann, relay, "IntroduceAck;" + aboutBob("198.51.100.2:8000"));
    EXPECT_EQ(pathsOf(ann, kPlain), "1");
    EXPECT_EQ(pathsOf(ann, kFlagged), "01");
    EXPECT_EQ(pathsOf(ann, kFlagged.substr(1)), "1") << "too short to be flagged";

    meetBob(ann, "198.51.100.2:8000");
    answerProbes(bob, 10ms);
    answerProbes(otherRelay, 40ms);
    ASSERT_TRUE(runUntil([&] { return ann.peer("bob").value().CurrPathID == PathId::Direct; }));
    // With Bob silent, his relay is the one path left that answers probes, as the own relay was
    // given no answers here.
    bob.isUp = false;
    ASSERT_TRUE(runUntil([&] { return !ann.peer("bob").value().isDirect(); }));
    EXPECT_EQ(pathsOf(ann, kPlain), "2") << "the chosen path has failed";
}

TEST_F(Paths, APeerBehindItsOwnRelayLivesAsLongAsItAnswersThere)
{
    Member& ann = annOnline();
    // Bob himself answers no probes, so what keeps him known for ten minutes is the answers that
    // come through his relay.
    answerProbes(otherRelay, 10ms);
    tell(ann, relay, "IntroduceAck;" + aboutBob("198.51.100.2:8000"));
    run(10min);
    EXPECT_TRUE(ann.peer("bob"));
    EXPECT_THAT(otherRelay.take("PathTest"), Contains("PathTest;Office;bob;Ann;0;2;198.51.100.1:8000;aaaaaaaaaa;"));
    otherRelay.isUp = false;
    EXPECT_TRUE(runUntil([&] { return !ann.peer("bob"); }, 90s));
}

TEST_F(Paths, ProbesAreAnsweredTheWayTheyCame)
{
    Member& ann = annOnline({}, 1);
    tell(ann, relay, "IntroduceAck;" + aboutBob());
    bob.received.clear();

    // The probe for the group Club gets no answer, and the A of the next comes back in lower case.
    // Coming straight from Bob, that one also proves the direct path and replaces the server noted
    // for him.
    tell(ann, bob, "PathTest;Club;Ann;Bob;9;0;198.51.100.2:8000;aaa;");
    tell(ann, bob, "PathTest;Office;Ann;Bob;A;0;198.51.100.2:8000;aaa;");
    EXPECT_THAT(bob.take(""), ElementsAre("PathTestAck;Office;bob;Ann;a;0;"));
    EXPECT_TRUE(ann.peer("bob").value().isDirect());
    EXPECT_EQ(ann.peer("bob").value().RegSrvInfo, "198.51.100.2:8000");

    // For path 2 the answer goes to the server that the probe names, and not back to the relay
    // that delivered it.
    tell(ann, relay, "PathTest;Office;Ann;Bob;b;2;198.51.100.2:8000;aaa;");
    EXPECT_THAT(otherRelay.take(""), ElementsAre("PathTestAck;Office;bob;Ann;b;2;"));

    // Forwarded from an address that is new: Bob has a second line, which is greeted once.
    for (int probe = 0; probe < 2; ++probe)
        tell(ann, relay, "PathTest;Office;Ann;Bob;c;2;198.51.100.2:8000;aaa;192.0.2.66:6666;");
    // Both probes are answered by way of the relay, wrapped with the address they came from, while
    // the greeting goes straight to that address.
    EXPECT_EQ(relay.take("FwdMsg"), Texts(2, "FwdMsg;U;192.0.2.66;6666;PathTestAck;Office;bob;Ann;c;2;;"));
    EXPECT_THAT(stranger.take(""), ElementsAre(StartsWith("Hello;Ann;")));
}
