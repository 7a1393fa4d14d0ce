// Words that other processes read and set while the host runs.
#pragma once

#include "platform/NamedObjects.h"

#include <string_view>

/// A named block, with a magic word ahead of its data by which its first user knows to zero it.
class CSharedMemory {
public:
    enum class Kind { Global, Local, Either };

    /// The name is lower-cased. A block that cannot be had has no data.
    CSharedMemory(Kind kind, std::string_view name, size_t size, bool withEvent);

    static std::string localName(std::string_view name);
    static std::string globalName(std::string_view name);

    void open(Kind kind, std::string_view name, size_t size);
    void close();

    void* data() const;

    /// What a reader does first: waits for the block's event, when it has one.
    bool waitForWriter(std::optional<Millis> timeout = std::nullopt) const;

private:
    std::optional<platform::NamedMapping> m_mapping;
    std::optional<platform::NamedEvent> m_event;
    bool m_withEvent;
};

/// One 32-bit word in the global namespace. Without a mapping it reads as 0 and ignores writes.
class CGlobalSharedDword {
public:
    using Access = platform::NamedMapping::Access;

    CGlobalSharedDword(std::string_view name, Access access) { open(name, access); }

    void open(std::string_view name, Access access);

    uint32_t get() const;
    void set(uint32_t value);

private:
    volatile uint32_t* word() const;

    std::optional<platform::NamedMapping> m_mapping;
};

/// The counter that the worker loop advances, by which anybody can tell a running loop from a stuck one.
CGlobalSharedDword& runMonitor();

/// Where that counter goes on from after a login, and after it has run through its range.
constexpr uint32_t kRunMonitorLoggedIn = 0xFFFF;
