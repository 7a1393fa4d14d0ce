#pragma once

#include "platform/Clock.h"

#include <memory>
#include <mutex>
#include <optional>

namespace platform {

/// A critical section. The standard library's locks are avoided: MinGW's leak a handle once contended.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();

    void lock();
    void unlock();

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

/// A counting semaphore that starts at 0.
class Semaphore {
public:
    Semaphore();
    ~Semaphore();

    void release();

    /// Takes one release; false when none came within the time.
    bool acquire(std::optional<Millis> timeout = std::nullopt);

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

/// A value that can be reached only with its lock held.
template <typename T>
class Guarded {
public:
    class Access {
    public:
        Access(RecursiveLock& lock, T& value) : m_guard(lock), m_value(value) {}
        T* operator->() const { return &m_value; }
        T& operator*() const { return m_value; }

    private:
        std::lock_guard<RecursiveLock> m_guard;
        T& m_value;
    };

    Access lock() { return {m_lock, m_value}; }

private:
    RecursiveLock m_lock;
    T m_value{};
};

} // namespace platform
