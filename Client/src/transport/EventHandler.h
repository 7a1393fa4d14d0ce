#pragma once

#include "platform/Locks.h"
#include "platform/UdpSocket.h"

#include <functional>

class CBiDirectionString;

/// What the main loop waits in. Everything but handleEvents is called with the loop's lock held, from any thread.
class EventHandler {
public:
    static constexpr unsigned kRead = 1;
    static constexpr unsigned kWrite = 2;

    /// Gets null for a socket, and the buffer that was read or written for a file.
    using Callback = std::function<void(CBiDirectionString*)>;

    virtual ~EventHandler() = default;

    /// Registers a socket. Returns 0, or -1 with nothing left behind.
    virtual int registerHandle(platform::IoHandle handle, Callback onRead, Callback onWrite, unsigned flags) = 0;
    virtual void removeHandle(platform::IoHandle handle) = 0;
    virtual void reset() = 0;

    /// Waits once, without the lock, and then calls the callbacks of what is ready, with it.
    virtual void handleEvents(platform::RecursiveLock& lock, Millis timeout) = 0;
};

/// The system's own kind.
std::unique_ptr<EventHandler> makeEventHandler();
