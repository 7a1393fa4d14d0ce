#include "fakes/FakeThread.h"

#include "platform/Thread.h"

#include <list>
#include <utility>

using platform::Thread;

namespace {

std::list<std::shared_ptr<Thread::Body>> g_waiting;

void run(const std::shared_ptr<Thread::Body>& thread)
{
    g_waiting.remove(thread);
    if (const Thread::Body body = std::exchange(*thread, nullptr))
        body();
}

} // namespace

int fake::runThreads()
{
    int count = 0;
    for (; !g_waiting.empty(); ++count)
        run(std::shared_ptr(g_waiting.front()));
    return count;
}

Thread Thread::start(Body body, Priority)
{
    Thread thread;
    if (!fake::threadsFail)
        thread.m_handle = g_waiting.emplace_back(std::make_shared<Body>(std::move(body)));
    return thread;
}

bool Thread::join(std::optional<Millis> timeout) const
{
    const auto body = std::static_pointer_cast<Body>(m_handle);
    if (!body || !*body)
        return true;
    if (fake::threadsAreSlow && timeout) {
        sleepFor(*timeout);
        return false;
    }
    run(body);
    return true;
}
