#include "fakes/FakeClock.h"
#include "transport/CStringTokenizer.h"
#include "transport/CTapWriteQueue.h"
#include "transport/CTimerList.h"
#include "transport/MessageFields.h"

#include <gmock/gmock.h>

using namespace std::string_literals;
using testing::ElementsAre;

TEST(PacketBuffer, GrowsAtBothEndsUpToItsLimits)
{
    CBiDirectionString buffer;
    buffer.push_end(std::string(2001, 'x'));
    buffer.push_begin(std::string(2000, 'x'));
    EXPECT_EQ(buffer.getLength(), 0);

    buffer.push_end(std::string(2000, 'e'));
    buffer.push_begin_string("ab");
    buffer.push_begin(std::string(1997, 'b'));
    buffer.push_end_char('x');
    buffer.push_begin_char('x');
    EXPECT_EQ(buffer.view(), std::string(1997, 'b') + "ab" + std::string(2000, 'e'));

    EXPECT_EQ(buffer.push_begin_index(4000), -1);
    EXPECT_EQ(buffer.push_end_index(-4000), -1);
    EXPECT_EQ(buffer.push_end_index(INT32_MAX), -1);
    EXPECT_EQ(buffer.push_begin_index(1997), 0);
    EXPECT_EQ(buffer.push_end_index(-1999), 0);
    EXPECT_EQ(CBiDirectionString(buffer).view(), "abe");
}

TEST(Tokenizer, KeepsEmptyTokensExceptAtTheEnd)
{
    EXPECT_THAT(CStringTokenizer(";a;;b;", ';').remainingTokens(), ElementsAre("", "a", "", "b"));
    EXPECT_FALSE(CStringTokenizer("", ';').nextToken());
}

TEST(Fields, ComeBackAsTheyWentIn)
{
    CMessageBuilder builder("Name", {"\\;", "", ",a\\"});
    builder.addRawField("r;\0\\"s);
    std::string payload(builder.buffer().view());
    EXPECT_EQ(payload, R"(Name;\\\;;;\,a\\;r;)"s + '\0' + "\\;");

    payload += '\0';
    CMessageParser parser(payload);
    EXPECT_EQ(parser.firstField(), "Name");
    for (const char* field : {"\\;", "", ",a\\"})
        EXPECT_EQ(parser.nextField(), field);
    EXPECT_EQ(parser.restOfMessage(), "r;\0\\;\0"s);
    EXPECT_FALSE(parser.restOfMessage());
    EXPECT_FALSE(parser.nextField());
}

TEST(Fields, APayloadThatIsNotClosedHasNone)
{
    for (std::string payload : {"\0"s, "a;"s, "a;b\0"s, "a\\;\0"s, "a\0b;\0"s})
        EXPECT_FALSE(CMessageParser(payload).firstField()) << payload;
}

TEST(Fields, OneThatDoesNotFitIsLeftEmptyAndRemembered)
{
    EXPECT_FALSE(CMessageBuilder("N", {std::string(1997, 'x')}).overflowed());
    EXPECT_TRUE(CMessageBuilder("N", {std::string(1998, 'x')}).overflowed());
    const CMessageBuilder builder("N", {std::string(1999, 'x'), "next"});
    EXPECT_TRUE(builder.overflowed());
    EXPECT_EQ(builder.buffer().view(), "N;;next;");
}

class Timers : public testing::Test {
protected:
    int32_t add(
        char name, TimerMode mode, const std::function<void()>& also = [] {})
    {
        return timers.add_Timer(
            1000ms,
            [=, this] {
                fired += name;
                also();
            },
            mode);
    }

    std::string after(Millis time)
    {
        fake::time += time;
        fired.clear();
        overBudget = timers.run_Timers();
        return fired;
    }

    CTimerList timers;
    std::string fired;
    bool overBudget = false;
};

TEST_F(Timers, FireOnceTheirPeriodIsOverOrTheClockIsSetBack)
{
    EXPECT_EQ(timers.add_Timer(
                  0ms, [] {}, TimerMode::Periodic),
              -1);
    EXPECT_EQ(add('p', TimerMode::Periodic), 1);
    add('o', TimerMode::OneShot);
    EXPECT_EQ(after(1000ms), "");
    EXPECT_EQ(after(1ms), "po");
    EXPECT_EQ(after(1001ms), "p");
    EXPECT_EQ(after(-5ms), "p");
}

TEST_F(Timers, ACallbackMayAddAndDeleteTimers)
{
    add('a', TimerMode::Periodic, [&] {
        timers.delete_Timer(1);
        timers.delete_Timer(2);
        add('n', TimerMode::OneShot);
    });
    add('b', TimerMode::Periodic);
    add('c', TimerMode::Periodic);
    EXPECT_EQ(after(1001ms), "ac");
    EXPECT_EQ(after(1001ms), "cn");
}

TEST_F(Timers, APassGivesUpAfterTwentyMilliseconds)
{
    for (const char name : {'a', 'b', 'c'})
        add(name, TimerMode::OneShot, [] { fake::time += 15ms; });
    EXPECT_EQ(after(1001ms), "ab");
    EXPECT_TRUE(overBudget);
    EXPECT_EQ(after(0ms), "c");
    EXPECT_FALSE(overBudget);
}

TEST(WriteQueue, KeepsFramesInOrderUntilItIsClosed)
{
    CTapWriteQueue queue;
    for (const char* frame : {"one", "", "two"})
        queue.Enqueue(PacketPtr(new CBiDirectionString(frame)));
    queue.Close();
    queue.Enqueue(PacketPtr(new CBiDirectionString("late")));
    EXPECT_EQ(queue.Dequeue()->view(), "one");
    EXPECT_EQ(queue.Dequeue()->view(), "two");
    EXPECT_FALSE(queue.Dequeue());
}
