#pragma once

#include "base/Language.h"

#include <gmock/gmock.h>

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
