#pragma once

#include "base/Language.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>
#include <thread>

/// Collects what the user is shown, as "title|text".
struct MessageBoxes {
    MessageBoxes()
    {
        shown.clear();
        setMessageBoxCallback(
            [](const char* title, const char* text) { shown.push_back(std::string(title) + '|' + text); });
    }
    ~MessageBoxes() { setMessageBoxCallback(nullptr); }

    static inline std::vector<std::string> shown;
};

/// Runs `body(number)` on that many threads at once.
template <typename Body>
void onThreads(int count, Body body)
{
    std::vector<std::jthread> threads;
    for (int number = 0; number < count; ++number)
        threads.emplace_back(body, number);
}

/// Holds each thread that arrives until the last one has. std::latch is not used: MinGW's standard library checks
/// for its wake-up outside the lock that the wake-up takes, so a waiter can miss it and wait for ever.
class Latch {
public:
    explicit Latch(int count) : m_left(count) {}

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_left == 0)
            m_allHaveArrived.notify_all();
        else
            m_allHaveArrived.wait(lock, [this] { return m_left == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_allHaveArrived;
    int m_left;
};

[[noreturn]] inline void exitWithVerdict()
{
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result.total_part_count(); ++i)
        std::cerr << result.GetTestPartResult(i);
    std::exit(result.Failed());
}

/// For what a process does only once: runs the checks in a new one.
inline void inNewProcess(void (*checks)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((checks(), exitWithVerdict()), testing::ExitedWithCode(0), "");
}
