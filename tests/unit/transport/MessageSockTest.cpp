#include "base/Log.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeNetwork.h"
#include "fakes/FakeProcess.h"
#include "unit/transport/Party.h"

#include <gmock/gmock.h>

#include <random>
#include <utility>

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

const Endpoint kFarEnd{0xC0000202, 9000};
const std::string kFullPiece(kSliceSize, 'p');

/// Moves the clock on to the next time at which a new socket starts counting at that number.
void startCountingAt(int32_t number)
{
    constexpr Millis kClockWrap(int64_t{1} << 32);
    fake::time = WallTime((fake::time.time_since_epoch() / kClockWrap + 1) * kClockWrap + Millis(number));
}

} // namespace

/// One socket, and a far end that the test plays by hand.
class MessageSock : public testing::Test {
protected:
    MessageSock()
    {
        startCountingAt(100);
        party.emplace(1000);
        fake::link = [this](const fake::Datagram& sent) { wire.push_back(sent.bytes); };
        CMsgDupChecker::instance().expire();
    }
    ~MessageSock() override { fake::link = nullptr; }

    void arrive(const std::string& bytes, Endpoint from = kFarEnd)
    {
        fake::deliver({from, {fake::thisMachine, party->port}, bytes});
        party->socket.rxCallback();
    }

    void pass(Millis time)
    {
        for (const WallTime end = fake::time + time; fake::time < end; party->socket.ReTransmitReliableMsg())
            fake::time += 1ms;
    }

    /// The numbers of what has been sent since the last call.
    std::vector<int32_t> sent()
    {
        std::vector<int32_t> numbers;
        for (const std::string& bytes : std::exchange(wire, {}))
            numbers.push_back(decimalValue(bytes.substr(5)));
        return numbers;
    }

    std::optional<Party> party;
    std::vector<std::string> wire;
};

TEST_F(MessageSock, RefusesWhatItMustNotSend)
{
    for (const char* ip : {"example.org", "", "1.2.3", "1.2.3.4.5", "1.2.3.256", "010.0.0.1", "1.2.3.4 ", "10.1.2.3"}) {
        CBiDirectionString payload("a;");
        EXPECT_EQ(party->socket.sendMessage(payload, FrameKind::Reliable, ip, 9, 30), -1) << ip;
    }
    EXPECT_EQ(party->send("a;", 'S', kFarEnd), -1);
    EXPECT_THAT(wire, IsEmpty());
}

TEST_F(MessageSock, DropsEveryMalformedDatagramAndDeliversTheNextGoodOne)
{
    const std::string malformed[] = {
        "",
        "STUN;000000001;U",
        "STUN:000000001;U;a;",
        "STUB;000000001;U;a;",
        "STUN;000000001;U;a\0"s,
        "STUN;000000001;U;a",
        "STUN;0000 0001;U;a;",
        "STUN;0000000001U;a;",
        "STUN;000000001;UUa;",
        "STUN;000000001;X;a;",
        "STUN;000000001;U;" + std::string(1982, 'a') + ';',
        datagram(2, 'S'),
        datagram(3, 'S', "000;001;"),
        datagram(4, 'S', "000;000;a;"),
        datagram(5, 'S', "001;001;a;"),
        datagram(6, 'S', "0x0;001;a;"),
        datagram(7, 'S', "000;001;" + kFullPiece + "p;"),
    };
    for (const std::string& bytes : malformed) {
        arrive(bytes);
        arrive("STUN;000000001;U;good;");
        EXPECT_THAT(std::exchange(party->messages, {}), ElementsAre("good;")) << printable(bytes);
    }
}

TEST_F(MessageSock, TheDebugLogSaysWhatBecameOfADatagram)
{
    const std::pair<std::string, const char*> cases[] = {
        {"STUN;000000001;\0"s, "length: 16\nWarning Packet not long enough!\nIs not a valid stun packet!\n"},
        {"STUN:000000001;R;a;", "Warning dataBuf[end]!=;, its value::(3A)\n"},
        {"STUB;000000001;R;a;", "Warning Packet with wrong header:STUB\n"},
        {"STUN;000000001;R;a;\xFE", "Warning dataBuf[DataLen-1] is not 00(FE)!\n"},
        {"STUN;000000001;R;a\0"s, "Warning dataBuf[DataLen-2] is not ;(a ==> 61)!\n"},
        {"STUN; 00000001;R;a;", "Invalid sequence number!\n"},
        {"STUN;000000001;R;" + std::string(1983, ';'), "pUDPRxBiDirectBuf->push_end_index failed!\n"},
        {datagram(1, 'S', "000;001;"), "SlicedPkt ID: 0, Num: 1\n"},
        {datagram(1, 'U', std::string(30, 'x') + ';'), "STUN;000000001;U;xxxxxxxxxxxxxxxxxxxxxxx . . . x;.\n"},
    };
    switchDebugLog(true);
    for (const auto& [bytes, line] : cases) {
        arrive(bytes);
        EXPECT_THAT(fake::takeLog(), testing::HasSubstr(line));
    }
    switchDebugLog(false);
}

TEST_F(MessageSock, MessagesWaitInLineAndAnAcknowledgementReleasesTwo)
{
    for (int i = 0; i < 4; ++i)
        party->send("a;", 'R', kFarEnd);
    EXPECT_THAT(sent(), ElementsAre(100));

    const Endpoint otherPort{kFarEnd.ip, 9001};
    arrive(datagram(100, 'A'), otherPort);
    EXPECT_FALSE(party->socket.hasPendingTo(otherPort.text()));
    pass(100ms);
    arrive(datagram(100, 'A'));
    EXPECT_THAT(sent(), ElementsAre(101, 102));

    pass(412ms); // (100 + 2 * 500) * 3 / 8
    EXPECT_THAT(sent(), IsEmpty());
    pass(1ms);
    EXPECT_THAT(sent(), ElementsAre(101));
}

TEST_F(MessageSock, TheIntervalShrinksToAMillisecondAndIsResetAfterTheFourthSend)
{
    for (int i = 0; i < 50; ++i)
        arrive(datagram(party->send("a;", 'R', kFarEnd), 'A'));
    party->send("b;", 'R', kFarEnd);
    wire.clear();
    for (const Millis interval : {1ms, 1ms, 1ms, 500ms, 500ms}) {
        pass(interval);
        EXPECT_THAT(sent(), IsEmpty());
        pass(1ms);
        EXPECT_THAT(sent(), ElementsAre(150));
    }
}

TEST_F(MessageSock, TheFailureCallbackMayEraseDestinationsAndSendAgain)
{
    const Endpoint next{kFarEnd.ip, 9001};
    party->onFailure = [&](Endpoint lost) {
        party->socket.eraseReliableMsgMap(lost.ipText(), lost.port);
        party->socket.eraseReliableMsgMap(next.ipText(), next.port);
        party->send("again;", 'R', lost);
    };
    party->send("a;", 'R', kFarEnd, 2);
    party->send("b;", 'R', next);
    pass(501ms);
    wire.clear();
    pass(501ms);
    EXPECT_THAT(sent(), ElementsAre(102));
}

TEST_F(MessageSock, APassOverItsBudgetLeavesTheOtherDestinationsToTheNext)
{
    for (uint16_t port = 1; port <= 5; ++port)
        party->send("a;", 'R', {kFarEnd.ip, port});
    int resent = 0;
    fake::link = [&resent](const fake::Datagram&) {
        ++resent;
        fake::time += 10ms;
    };
    fake::time += 501ms;
    EXPECT_EQ(party->socket.ReTransmitReliableMsg(), 1);
    EXPECT_EQ(resent, 3);
    EXPECT_EQ(party->socket.ReTransmitReliableMsg(), 0);
    EXPECT_EQ(resent, 5);
}

TEST_F(MessageSock, AClockThatJumpsDoesNotStopTheResends)
{
    for (const auto jump : {-24h, 24h}) {
        const int32_t first = party->send("a;", 'R', kFarEnd);
        fake::time += jump;
        arrive(datagram(first, 'A'));
        party->send("b;", 'R', kFarEnd, 2);
        pass(31s);
        EXPECT_THAT(std::exchange(party->failures, {}), ElementsAre(kFarEnd));
    }
}

TEST_F(MessageSock, AnIdleDestinationIsForgottenAfterTenMinutes)
{
    arrive(datagram(party->send("a;", 'R', kFarEnd), 'A'));
    fake::time += 600s;
    pass(999ms);
    EXPECT_TRUE(party->socket.hasPendingTo(kFarEnd.text()));
    pass(1ms);
    EXPECT_FALSE(party->socket.hasPendingTo(kFarEnd.text()));
}

TEST_F(MessageSock, LostSlicesOfAnUnreliableMessageDoNotTakeReliableOnesWithThem)
{
    party->send(kFullPiece + ';', 'U', kFarEnd);
    party->send("a;", 'R', kFarEnd, 2);
    pass(5s);
    EXPECT_THAT(sent(), ElementsAre(100, 101, 100, 100, 102, 102));
    EXPECT_THAT(party->failures, ElementsAre(kFarEnd));
}

TEST_F(MessageSock, OrderAndSlicesSurviveTheCountersWrap)
{
    startCountingAt(999'999'997);
    party.emplace(1000);
    party->send("first;", 'R', kFarEnd);
    const std::string large = "\0;"s + kFullPiece + ';';
    party->send(large, 'R', kFarEnd);
    const std::vector<std::string> slices(wire.begin() + 1, wire.end());
    pass(501ms);
    EXPECT_THAT(sent(), ElementsAre(999'999'997, 999'999'998, 0, 999'999'997));

    for (const int index : {1, 1, 0})
        arrive(slices.at(index));
    EXPECT_THAT(party->messages, ElementsAre(large));
}

TEST_F(MessageSock, SlicesThatDoNotFitTheirMessageAreIgnored)
{
    arrive(datagram(10, 'S', "000;002;short;"));
    arrive(datagram(11, 'S', "001;002;end;;"));
    arrive(datagram(20, 'S', "000;003;" + kFullPiece + ';'));
    arrive(datagram(21, 'S', "001;002;" + kFullPiece + ';'));
    arrive(datagram(22, 'S', "002;003;end;;"));
    EXPECT_THAT(party->messages, IsEmpty());
    EXPECT_THAT(sent(), SizeIs(5)) << "each is acknowledged all the same";
}

TEST(Reassembly, HoldsSixteenMebibytesAtMostAndForThreeSeconds)
{
    Reassembly reassembly;
    reassembly.add({0, kFarEnd}, {0, 2}, kFullPiece);
    for (int32_t number = 1; number < 40; ++number) {
        reassembly.add({number * 1000, kFarEnd}, {0, 999}, kFullPiece);
        EXPECT_LE(reassembly.footprint(), 16u << 20);
    }
    EXPECT_FALSE(reassembly.add({1, kFarEnd}, {1, 2}, ";")) << "the oldest had to go";

    fake::time += 3000ms;
    reassembly.dropStale();
    EXPECT_GT(reassembly.footprint(), 14u << 20);
    fake::time += 1ms;
    reassembly.dropStale();
    EXPECT_EQ(reassembly.footprint(), 0u);
}

TEST_F(MessageSock, ARepeatIsAcknowledgedButDeliveredOnlyOnce)
{
    arrive(datagram(5, 'R', "one;"));
    arrive(datagram(5, 'R', "one;"));
    fake::time += 11s;
    arrive(datagram(4, 'R', "two;"), {kFarEnd.ip, 9001}); // Its number and port have the same sum.
    arrive(datagram(5, 'R', "one;"));                     // Only the socket's own list still knows it.
    EXPECT_THAT(party->messages, ElementsAre("one;", "two;"));
    EXPECT_THAT(sent(), ElementsAre(5, 5, 4, 5));
}

TEST_F(MessageSock, ARepeatIsKnownForTenSecondsOrAmongTheLastTwentyOne)
{
    const auto isDelivered = [this](int32_t number) {
        arrive(datagram(number, 'R', "a;"));
        return !std::exchange(party->messages, {}).empty();
    };
    for (int32_t number = 1; number <= 22; ++number)
        EXPECT_TRUE(isDelivered(number));

    fake::time += 10s;
    EXPECT_TRUE(isDelivered(23));
    EXPECT_FALSE(isDelivered(1));

    fake::time += 1ms;
    EXPECT_TRUE(isDelivered(24));
    EXPECT_FALSE(isDelivered(4));
    EXPECT_TRUE(isDelivered(3));
}

TEST_F(MessageSock, DataPacketsAreRepeatedUntilTheirTriesOrTheirTimeRunOut)
{
    for (const auto& [tries, repeats] : {std::pair(3, 2), std::pair(1000, 39)}) {
        CBacklogDataMessage packet{{1, CBiDirectionString("data"), tries, FrameKind::Data}, kFarEnd.ipText(), 9000};
        packet.markSent(fake::time);
        party->socket.queueDataMsg(packet);
        for (int step = 0; step < 200; ++step, party->socket.ReTransmitDataMsg())
            fake::time += 10ms;
        EXPECT_EQ(std::exchange(wire, {}), std::vector(repeats, "data"s));
    }
}

TEST_F(MessageSock, TenThousandMessagesCrossABadLinkExactlyOnceAndACutIsReportedOnce)
{
    startCountingAt(999'995'000);
    party.emplace(1000);
    Party receiver(1000);
    ASSERT_EQ(receiver.port, 1001) << "the next port that is free";
    const Endpoint destination{fake::thisMachine, receiver.port};

    std::mt19937 chance(7);
    std::multimap<WallTime, fake::Datagram> underWay;
    bool isCut = false;
    fake::link = [&](const fake::Datagram& sent) {
        if (!isCut && chance() % 100 >= 20)
            for (int copies = chance() % 100 < 5 ? 2 : 1; copies > 0; --copies)
                underWay.emplace(fake::time + Millis(5 + chance() % 60), sent);
    };
    const auto runWhile = [&](const auto& condition) {
        for (const WallTime end = fake::time + 3h; condition() && fake::time < end; fake::time += 10ms) {
            while (!underWay.empty() && underWay.begin()->first <= fake::time) {
                fake::deliver(underWay.extract(underWay.begin()).mapped());
                party->socket.rxCallback();
                receiver.socket.rxCallback();
            }
            party->socket.ReTransmitReliableMsg();
        }
    };

    std::vector<std::string> expected;
    for (int number = 0; number < 10'000; ++number) {
        expected.push_back(formatText("%05d", number) + std::string(number % 1295, 'x') + ';');
        party->send(expected.back(), 'R', destination);
    }
    runWhile([&] { return receiver.messages.size() < expected.size(); });
    const WallTime later = fake::time + 1min;
    runWhile([&] { return fake::time < later; });
    std::sort(receiver.messages.begin(), receiver.messages.end());
    EXPECT_TRUE(receiver.messages == expected) << receiver.messages.size() << " arrived";
    EXPECT_THAT(party->failures, IsEmpty());

    isCut = true;
    party->send("a;", 'R', destination);
    party->send("b;", 'R', destination);
    runWhile([&] { return fake::time < later + 5min; });
    EXPECT_THAT(party->failures, ElementsAre(destination));
}
