// A library whose guarded threads fault in the way that the host names.
#include "crash/FaultFrames.h"
#include "crash/GuardedEntry.h"
#include "platform/Thread.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>

namespace {

volatile uintptr_t badAddress = 0x10;

void writeBadAddress()
{
    *reinterpret_cast<volatile int*>(badAddress) = 1;
}

/// The stack runs out inside the allocator, which then holds the heap's lock.
size_t recurse(size_t depth)
{
    const std::string text(100, 'x');
    return badAddress ? recurse(depth + 1) + text.find('y') : depth;
}

[[gnu::noipa]] void throwError()
{
    throw std::runtime_error("nobody catches this");
}

struct NeverUnwound {
    ~NeverUnwound() { TerminateProcess(GetCurrentProcess(), 1); }
};

void throwUncaught()
{
    const NeverUnwound evidence;
    throwError();
}

void throwIntoNoexcept() noexcept
{
    throwError();
}

void faultWithAnotherThread()
{
    static std::atomic<int> arrived;
    for (++arrived; arrived < 2;)
        Sleep(0);
    writeBadAddress();
}

void handleOwnFaults()
{
    attempt(&writeBadAddress);
    IsBadReadPtr(reinterpret_cast<void*>(badAddress), 1);
    try {
        throwError();
    } catch (const std::runtime_error&) {
    }
}

const std::map<std::string, void (*)()> kFaults = {
    {"write", writeBadAddress},
    {"jump", [] { reinterpret_cast<void (*)()>(badAddress)(); }},
    {"overflow", [] { badAddress = recurse(0); }},
    {"throw", throwUncaught},
    {"noexcept", throwIntoNoexcept},
    {"together", faultWithAnotherThread},
    {"handled", handleOwnFaults},
};

} // namespace

/// Runs the host's callback if there is one, else the named fault. Answers what the guarded entry did.
extern "C" __declspec(dllexport) uint32_t runFault(const char* name, void (*callback)())
{
    const auto fault = callback ? callback : kFaults.at(name);
    std::atomic<uint32_t> result = 0;
    const auto procedure = [&] {
        return result = runGuarded("FaultingLibrary - Thread", [&] {
                   fault();
                   return 7;
               });
    };

    const platform::Thread thread = platform::Thread::start(procedure);
    if (fault == faultWithAnotherThread)
        platform::Thread::start(procedure);
    thread.join();
    return result;
}
