// Kernel objects that other processes find by name.
#pragma once

#include "platform/Clock.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

/// Owns a named block of the paging file and a view of it.
class NamedMapping {
public:
    enum class Access { Read, ReadWrite };

    /// Both give none when the mapping cannot be had; lastError() then says why.
    static std::optional<NamedMapping> open(const std::string& name, size_t size, Access access = Access::ReadWrite);

    /// Processes of any user and any session may open the result.
    static std::optional<NamedMapping> create(const std::string& name, size_t size, Access access = Access::ReadWrite);

    /// Null when the view could not be mapped.
    void* view() const { return m_view.get(); }

private:
    static std::optional<NamedMapping> map(void* mapping, size_t size, Access access);

    std::shared_ptr<void> m_mapping;
    std::shared_ptr<void> m_view;
};

/// Owns a named auto-reset event, which is made, not signalled, when it does not exist.
class NamedEvent {
public:
    explicit NamedEvent(const std::string& name);

    bool wait(std::optional<Millis> timeout) const;

private:
    std::shared_ptr<void> m_event;
};

} // namespace platform
