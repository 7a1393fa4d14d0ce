// A demultiplexer for the sockets of the fake network. A pass with nothing to read sleeps its whole time-out.
#include "fakes/FakeNetwork.h"
#include "transport/EventHandler.h"

#include <map>

namespace {

class FakeEventHandler final : public EventHandler {
public:
    int registerHandle(platform::IoHandle handle, Callback onRead, Callback, unsigned) override
    {
        m_readers[handle] = std::move(onRead);
        return 0;
    }

    void removeHandle(platform::IoHandle handle) override { m_readers.erase(handle); }
    void reset() override { m_readers.clear(); }

    void handleEvents(platform::RecursiveLock& lock, Millis timeout) override
    {
        bool idle = true;
        for (const auto& [handle, onRead] : std::map(m_readers)) {
            if (fake::hasDatagram(handle)) {
                const std::lock_guard guard(lock);
                onRead(nullptr);
                idle = false;
            }
        }
        if (idle)
            platform::sleepFor(timeout);
    }

private:
    std::map<platform::IoHandle, Callback> m_readers;
};

} // namespace

std::unique_ptr<EventHandler> makeEventHandler()
{
    return std::make_unique<FakeEventHandler>();
}
