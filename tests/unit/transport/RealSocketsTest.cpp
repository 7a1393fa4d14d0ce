// The transport on real UDP, real events and a real pipe.
#include "fakes/FakeProcess.h"
#include "platform/Handle.h"
#include "platform/Thread.h"
#include "transport/WinEventHandler.h"
#include "unit/transport/Party.h"

#include <gmock/gmock.h>

#include <atomic>

#include <winsock2.h>

using namespace std::string_literals;
using testing::ElementsAre;

class RealSockets : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WSADATA winsock;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    }

    bool runUntil(const std::vector<EventHandler*>& handlers, const std::function<bool()>& condition)
    {
        for (const WallTime start = platform::now(); !condition() && age(start) < 60s;)
            for (EventHandler* handler : handlers)
                handler->handleEvents(lock, 10ms);
        return condition();
    }

    platform::RecursiveLock lock;
};

TEST_F(RealSockets, TwoMessageSocketsTalk)
{
    Party one(20000);
    Party other(20000);
    ASSERT_EQ(other.port, 20001);
    const std::string large = std::string(1999, '\0') + ';';
    one.send("first;", 'R', {kLoopback, other.port});
    one.send("second;", 'R', {kLoopback, other.port});
    other.send(large, 'U', {kLoopback, one.port});
    runUntil({one.events.get(), other.events.get()}, [&] { return one.messages.size() + other.messages.size() == 3; });
    EXPECT_THAT(other.messages, ElementsAre("first;", "second;"));
    EXPECT_THAT(one.messages, ElementsAre(large));
}

TEST_F(RealSockets, TheBytesOnTheWire)
{
    Party party(20010);
    platform::UdpSocket wire;
    ASSERT_TRUE(wire.open(20011));
    const auto next = [&] {
        char bytes[2000];
        Endpoint from;
        return std::string(bytes, std::max(wire.receive(bytes, from), 0));
    };

    const int32_t number = party.send("Hello;a\\;b;", 'R', {kLoopback, 20011});
    EXPECT_EQ(next(), datagram(number, 'R', "Hello;a\\;b;"));
    party.send(std::string(1299, 'x') + ';', 'U', {kLoopback, 20011});
    EXPECT_EQ(next(), datagram(number + 1, 'U', std::string(1299, 'x') + ';'));
    party.send(std::string(1300, 'x') + ';', 'U', {kLoopback, 20011});
    EXPECT_EQ(next(), datagram(number + 2, 'S', "000;002;" + std::string(1300, 'x') + ';'));
    EXPECT_EQ(next(), datagram(number + 3, 'S', "001;002;;;"));

    for (const std::string& bytes :
         {"STUN;000000001;U;" + std::string(2000, ';'), "STUN;000000042;R;Ping;\0"s, "STUN;000000000;D;bob;P;1;x;\0"s})
        wire.send(bytes, {kLoopback, party.port});
    ASSERT_TRUE(runUntil({party.events.get()}, [&] { return party.messages.size() == 2; }));
    EXPECT_THAT(party.messages, ElementsAre("Ping;", "D bob;P;1;x;\0"s));
    EXPECT_EQ(next(), "STUN;000000042;A;\0"s);
}

TEST_F(RealSockets, ASocketThatFindsNoPortSaysSoInTheErrorLog)
{
    Party last(60000);
    fake::takeLog();
    Party party(60000);
    EXPECT_EQ(party.port, 60000);
    EXPECT_THAT(fake::takeLog(), testing::HasSubstr("WSAEventSelect failed, errno="));
    EXPECT_EQ(party.send("a;", 'U', {kLoopback, last.port}), -1);

    ASSERT_TRUE(party.socket.reopenSocket(20015));
    last.send("a;", 'U', {kLoopback, 20015});
    EXPECT_TRUE(runUntil({party.events.get()}, [&] { return !party.messages.empty(); }));
}

TEST_F(RealSockets, AnotherThreadMayMoveTheSocketWhileTheLoopWaitsOnIt)
{
    Party party(20020);
    Party sender(20100);
    std::atomic<bool> done = false;
    const auto loop = platform::Thread::start([&] {
        while (!done)
            party.events->handleEvents(party.lock, 1h); // Only the move can end a wait on the old socket.
        return 0;
    });
    const auto received = [&] {
        const std::lock_guard guard(party.lock);
        return party.messages.size();
    };

    for (uint16_t move = 1; move <= 20; ++move) {
        {
            const std::lock_guard guard(party.lock);
            EXPECT_TRUE(party.socket.reopenSocket(20020 + move));
        }
        sender.send("a;", 'U', {kLoopback, static_cast<uint16_t>(20020 + move)});
        EXPECT_TRUE(runUntil({sender.events.get()}, [&] { return received() == move; }));
    }
    done = true;
    sender.send("a;", 'U', {kLoopback, 20040});
    loop.join();
}

TEST_F(RealSockets, TheDuplicateDetectorPassesEachKeyOnceWhicheverThreadAsks)
{
    std::atomic<int> passed = 0;
    const auto askAll = [&] {
        for (int32_t number = 0; number < 5000; ++number)
            passed += !CMsgDupChecker::instance().check({number, {1, 1}});
        return 0;
    };
    const auto rival = platform::Thread::start(askAll);
    askAll();
    rival.join();
    EXPECT_EQ(passed, 5000);
}

TEST_F(RealSockets, TwentyHandlesFitAndARemovedOneMakesRoom)
{
    std::array<platform::UdpSocket, 21> sockets;
    WinEventHandler events;
    std::vector<int> readable;
    const auto add = [&](int index) {
        const auto onRead = [&readable, index](CBiDirectionString*) { readable.push_back(index); };
        return events.registerHandle(sockets[index].handle(), onRead, nullptr, EventHandler::kRead);
    };
    for (int index = 0; index < 21; ++index) {
        ASSERT_TRUE(sockets[index].open(20200 + index));
        EXPECT_EQ(add(index), index < 20 ? 0 : -1);
    }
    events.removeHandle(sockets[0].handle());
    EXPECT_EQ(add(20), 0);

    for (const uint16_t port : {20200, 20219, 20220})
        sockets[1].send("x", {kLoopback, port});
    runUntil({&events}, [&] { return readable.size() >= 2; });
    EXPECT_THAT(readable, testing::UnorderedElementsAre(19, 20));
}

TEST_F(RealSockets, OverlappedFilesAreReadAndWritten)
{
    const char* const name = R"(\\.\pipe\tarn-test)";
    const auto reader =
        platform::adoptHandle(CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, nullptr));
    const auto writer = platform::adoptHandle(
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    ASSERT_TRUE(reader && writer);

    CBiDirectionString frames[] = {CBiDirectionString("one"), CBiDirectionString("three")};
    size_t written = 0;
    std::vector<std::string> read;
    WinEventHandler events; // Goes first, with a read still pending.
    const auto provide = [&](CBiDirectionString*& slot) {
        return written < 2 ? (slot = &frames[written])->getLength() : 0;
    };
    ASSERT_EQ(events.addHandle(
                  reinterpret_cast<platform::IoHandle>(reader.get()), WinEventHandler::Kind::File, EventHandler::kRead,
                  [&](CBiDirectionString* frame) { read.emplace_back(frame->view()); }, nullptr, nullptr),
              0);
    ASSERT_EQ(events.addHandle(
                  reinterpret_cast<platform::IoHandle>(writer.get()), WinEventHandler::Kind::File, EventHandler::kWrite,
                  nullptr, [&](CBiDirectionString*) { ++written; }, provide),
              0);
    runUntil({&events}, [&] { return read.size() == 2 && written == 2; });
    events.handleEvents(lock, 0ms);
    EXPECT_THAT(read, ElementsAre("one", "three"));
}

TEST_F(RealSockets, AWriteWaitsForRoomAndARemovedFileIsReadNoMore)
{
    const char* const name = R"(\\.\pipe\tarn-full)";
    const auto nearEnd = platform::adoptHandle(
        CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    const auto farEnd =
        platform::adoptHandle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(nearEnd && farEnd);
    const auto handle = reinterpret_cast<platform::IoHandle>(nearEnd.get());

    constexpr size_t kFrames = 10;
    constexpr size_t kLength = 1500;
    std::optional<CBiDirectionString> frame;
    std::string provided;
    size_t written = 0;
    const auto provide = [&](CBiDirectionString*& slot) {
        if (written == kFrames)
            return 0;
        slot = &frame.emplace(std::string(kLength, static_cast<char>('a' + written)));
        provided += slot->view();
        return slot->getLength();
    };
    const auto onWrite = [&](CBiDirectionString*) { ++written; };
    WinEventHandler events;
    events.addHandle(handle, WinEventHandler::Kind::File, EventHandler::kRead | EventHandler::kWrite, nullptr, onWrite,
                     provide);
    for (size_t pass = 0; pass < kFrames; ++pass)
        events.handleEvents(lock, 10ms);
    EXPECT_LT(written, kFrames);

    std::string arrived;
    DWORD length = 0;
    ASSERT_TRUE(runUntil({&events}, [&] {
        char bytes[kLength];
        if (PeekNamedPipe(farEnd.get(), nullptr, 0, nullptr, &length, nullptr) && length > 0 &&
            ReadFile(farEnd.get(), bytes, kLength, &length, nullptr))
            arrived.append(bytes, length);
        return written == kFrames && arrived.size() == kFrames * kLength;
    }));
    EXPECT_TRUE(arrived == provided);

    events.removeHandle(handle);
    WriteFile(farEnd.get(), "kept", 4, &length, nullptr);
    PeekNamedPipe(nearEnd.get(), nullptr, 0, nullptr, &length, nullptr);
    EXPECT_EQ(length, 4u) << "the read that was pending took it";
}
