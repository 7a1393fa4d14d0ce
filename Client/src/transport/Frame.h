// The datagram around a payload:
//
//     STUN;000001234;R;payload ending in ';' NUL
//     STUN;000001235;S;000;002;piece of a payload;NUL
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class FrameKind : char { Reliable = 'R', Unreliable = 'U', Ack = 'A', Slice = 'S', Data = 'D', None = '\0' };

constexpr size_t kFrameHeaderSize = 17;
constexpr size_t kSliceHeaderSize = 25;

/// The closing ';' and NUL.
constexpr size_t kTrailerSize = 2;

/// The most payload in one datagram.
constexpr size_t kSliceSize = 1300;

/// Sequence numbers run from 0 to one less than this, and then start again.
constexpr int32_t kSequenceCount = 999'999'999;

/// How far counting on from `from` has to go to reach `to`.
constexpr int32_t sequenceDistance(int32_t from, int32_t to)
{
    return (to - from + kSequenceCount) % kSequenceCount;
}

/// The order in which numbers were handed out, also across the wrap. It is a strict order for any set of numbers that
/// spans less than half the range, which no queue comes near.
struct SeqLess {
    bool operator()(int32_t x, int32_t y) const { return sequenceDistance(x, y) < sequenceDistance(y, x); }
};

struct SliceHeader {
    size_t index = 0;
    size_t count = 0;
};

std::string frameHeader(int32_t sequence, FrameKind kind);
std::string sliceHeader(int32_t sequence, SliceHeader slice);

/// Logs why not. The functions after it take only datagrams that have passed.
bool IsValidStunPacket(std::string_view datagram);

FrameKind frameKind(std::string_view datagram);
std::optional<int32_t> ParseSeqNumber(std::string_view datagram);
std::optional<SliceHeader> ParseSliceHeader(std::string_view datagram);
