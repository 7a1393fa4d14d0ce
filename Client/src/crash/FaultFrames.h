// Structured exception handling for a compiler that has no syntax for it. Nothing here allocates.
#pragma once

#include <cstddef>
#include <functional>

#include <windows.h>

/// A borrowed callable. Unlike a lambda, a reference to one is certain to be kept without the heap.
template <typename... Arguments>
class Borrowed : public std::function<void(Arguments...)> {
public:
    template <typename Callable>
    Borrowed(const Callable& callable) : std::function<void(Arguments...)>(std::cref(callable))
    {
    }
};

using Step = Borrowed<>;
using FaultFilter = Borrowed<EXCEPTION_POINTERS&>;

/// Runs `body`. A fault that nothing inside it handles is shown to `filter`, with the faulting frames still in place,
/// and then goes on to the handlers further out.
void callFiltered(const Step& body, const FaultFilter& filter);

/// Runs `step`; false when a fault cut it short. The destructors of its locals have then not run.
bool attempt(const Step& step);

/// A piece of the running thread's stack, set aside for the time when the rest is used up. Because it lies within the
/// thread's own stack, exception dispatch and the dump writer accept code that runs on it.
class SpareStack {
public:
    SpareStack();
    SpareStack(const SpareStack&) = delete;
    SpareStack& operator=(const SpareStack&) = delete;

    void run(const Step& step);

private:
    static constexpr size_t kSize = 128 * 1024;

    decltype(NT_TIB::ExceptionList) m_outerHandlers;
    alignas(16) std::byte m_room[kSize];
};

/// What the system knows of the running thread: the bounds of its stack and its chain of handlers.
NT_TIB& threadBlock();
