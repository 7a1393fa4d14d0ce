#pragma once

#include "platform/Clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

/// A thread that keeps this library loaded until it has ended. Dropping the object leaves the thread running.
class Thread {
public:
    enum class Priority { Normal, Highest };
    using Body = std::function<uint32_t()>;

    /// The body's result is the exit code. The thread is empty when the system could not start it.
    static Thread start(Body body, Priority priority = Priority::Normal);

    explicit operator bool() const { return m_handle != nullptr; }

    /// Waits for the end; false when the time ran out first. An empty thread has ended.
    bool join(std::optional<Millis> timeout = std::nullopt) const;

private:
    std::shared_ptr<void> m_handle;
};

} // namespace platform
