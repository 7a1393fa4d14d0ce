// The status slots: named items of shared memory in which the client publishes its state to other processes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

struct TextSlot {
    const char* name;
    int size;
};

struct ByteSlot {
    const char* name;
};

constexpr TextSlot kStatusHistorySlot{"VPN_STATUS", 128};
constexpr TextSlot kCurrentServerSlot{"VPN_CurrTS", 24};
constexpr TextSlot kFailedServersSlot{"VPN_FailedTS", 256};
constexpr TextSlot kIntroStateSlot{"VPN_IntroState", 256};
constexpr TextSlot kIndexResultSlot{"VPN_IndexRes", 256};
constexpr ByteSlot kIndexFailuresSlot{"VPN_IdxFailCnt"};
constexpr ByteSlot kLinkStatusSlot{"VPN_LINKSTATUS"};

/// Owns a memory log of QELBase.dll. Slots are valid while it lives, and empty or null when they cannot be had.
/// Other processes can write them too, so a slot's contents are never trusted.
class MemoryLog {
public:
    /// A null name means the client's own log.
    explicit MemoryLog(const char* name);
    MemoryLog(const MemoryLog&) = delete;
    MemoryLog& operator=(const MemoryLog&) = delete;
    ~MemoryLog();

    std::span<char> text(TextSlot slot) const;
    std::span<char> clearedText(TextSlot slot) const;
    uint8_t* byte(ByteSlot slot) const;

private:
    uint32_t m_handle;
};

/// Opens the client's log, or shares the open one. It closes when its last holder lets go.
std::shared_ptr<MemoryLog> openStatusLog();

/// The client's log while somebody holds it open, else null.
std::shared_ptr<MemoryLog> statusLog();

/// Appends as much as the slot holds.
void appendToSlot(std::span<char> slot, std::string_view text);
