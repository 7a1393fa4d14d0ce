#pragma once

#include "transport/Duplicates.h"
#include "transport/Frame.h"

#include <list>
#include <span>
#include <vector>

/// One message whose slices are coming in.
class CSlicedPacket {
public:
    explicit CSlicedPacket(size_t count);

    /// Returns 0, or -1 for a slice that does not belong to a message of this shape.
    int store(SliceHeader slice, std::string_view piece);

    bool isComplete() const { return m_missing == 0; }

    /// Of a complete message, with a closing NUL.
    std::span<char> payload() const { return {m_data.get(), m_length + 1}; }

    WallTime created() const { return m_created; }
    size_t footprint() const;

    /// Whether a sender could have made this slice: all pieces but the last are full.
    static bool isWellFormed(SliceHeader slice, std::string_view piece);

private:
    std::vector<bool> m_received;
    size_t m_missing;
    size_t m_length = 0;
    WallTime m_created = platform::now();
    std::unique_ptr<char[]> m_data;
};

/// The unfinished messages of all senders. Anybody can start one, so their memory is bounded.
class Reassembly {
public:
    static constexpr size_t kMemoryLimit = 16 << 20;

    /// Returns the message that the slice completes, if it does.
    std::optional<CSlicedPacket> add(MessageKey datagram, SliceHeader slice, std::string_view piece);

    void dropStale();

    size_t footprint() const { return m_footprint; }

private:
    struct Entry {
        MessageKey firstSlice;
        CSlicedPacket packet;
    };
    using Position = std::list<Entry>::iterator;

    Position findOrStart(MessageKey firstSlice, size_t count);
    CSlicedPacket take(Position entry);

    std::list<Entry> m_oldestFirst;
    std::map<MessageKey, Position> m_index;
    size_t m_footprint = 0;
};
