#include "transport/Reassembly.h"

namespace {

constexpr Millis kPatience = 3000ms;

/// A generous guess at what the containers and the allocator add to a message's data.
constexpr size_t kBookkeeping = 512;

} // namespace

// The data is left uninitialised: all that a complete message hands up has been written by its slices.
CSlicedPacket::CSlicedPacket(size_t count)
    : m_received(count), m_missing(count), m_data(std::make_unique_for_overwrite<char[]>(count * kSliceSize + 1))
{
}

bool CSlicedPacket::isWellFormed(SliceHeader slice, std::string_view piece)
{
    const bool isLast = slice.index + 1 == slice.count;
    return slice.index < slice.count && (isLast ? piece.size() <= kSliceSize : piece.size() == kSliceSize);
}

int CSlicedPacket::store(SliceHeader slice, std::string_view piece)
{
    if (slice.count != m_received.size() || !isWellFormed(slice, piece))
        return -1;
    if (m_received[slice.index])
        return 0;

    const size_t offset = slice.index * kSliceSize;
    piece.copy(&m_data[offset], piece.size());
    m_received[slice.index] = true;
    --m_missing;
    if (slice.index + 1 == slice.count) {
        m_length = offset + piece.size();
        m_data[m_length] = '\0';
    }
    return 0;
}

size_t CSlicedPacket::footprint() const
{
    return m_received.size() * kSliceSize + kBookkeeping;
}

std::optional<CSlicedPacket> Reassembly::add(MessageKey datagram, SliceHeader slice, std::string_view piece)
{
    if (!CSlicedPacket::isWellFormed(slice, piece))
        return std::nullopt;

    // Counting back from a slice's number may cross the wrap.
    const int32_t firstNumber = sequenceDistance(static_cast<int32_t>(slice.index), datagram.sequence);
    const auto entry = findOrStart({firstNumber, datagram.sender}, slice.count);
    entry->packet.store(slice, piece);
    return entry->packet.isComplete() ? std::optional(take(entry)) : std::nullopt;
}

Reassembly::Position Reassembly::findOrStart(MessageKey firstSlice, size_t count)
{
    if (const auto known = m_index.find(firstSlice); known != m_index.end())
        return known->second;

    CSlicedPacket packet(count);
    m_footprint += packet.footprint();
    while (m_footprint > kMemoryLimit)
        take(m_oldestFirst.begin());
    return m_index[firstSlice] = m_oldestFirst.insert(m_oldestFirst.end(), {firstSlice, std::move(packet)});
}

void Reassembly::dropStale()
{
    while (!m_oldestFirst.empty() && age(m_oldestFirst.front().packet.created()) > kPatience)
        take(m_oldestFirst.begin());
}

CSlicedPacket Reassembly::take(Position entry)
{
    CSlicedPacket packet = std::move(entry->packet);
    m_footprint -= packet.footprint();
    m_index.erase(entry->firstSlice);
    m_oldestFirst.erase(entry);
    return packet;
}
