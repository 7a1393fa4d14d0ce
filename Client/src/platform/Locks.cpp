#include "platform/Locks.h"

#include <ace/OS_NS_sys_time.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Thread_Semaphore.h>

namespace platform {

struct RecursiveLock::Native : ACE_Recursive_Thread_Mutex {};

RecursiveLock::RecursiveLock() : m_native(std::make_unique<Native>()) {}

RecursiveLock::~RecursiveLock() = default;

void RecursiveLock::lock()
{
    m_native->acquire();
}

void RecursiveLock::unlock()
{
    m_native->release();
}

struct Semaphore::Native : ACE_Thread_Semaphore {
    Native() : ACE_Thread_Semaphore(0) {}
};

Semaphore::Semaphore() : m_native(std::make_unique<Native>()) {}

Semaphore::~Semaphore() = default;

void Semaphore::release()
{
    m_native->release();
}

bool Semaphore::acquire(std::optional<Millis> timeout)
{
    if (!timeout)
        return m_native->acquire() == 0;
    ACE_Time_Value deadline = ACE_OS::gettimeofday() + ACE_Time_Value(*timeout);
    return m_native->acquire(deadline) == 0;
}

} // namespace platform
