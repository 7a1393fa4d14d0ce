#include "transport/Frame.h"

#include "base/Log.h"

namespace {

constexpr std::string_view kMagic = "STUN";

/// A number of fixed width with leading zeros, followed by ';'.
struct NumberField {
    size_t offset;
    size_t digits;

    void appendTo(std::string& header, size_t value) const
    {
        const std::string text = std::to_string(value);
        header.append(digits - text.size(), '0').append(text).append(1, ';');
    }

    std::optional<int32_t> read(std::string_view datagram) const
    {
        const size_t end = offset + digits;
        if (datagram.find_first_not_of("0123456789", offset) != end || datagram[end] != ';')
            return std::nullopt;
        return decimalValue(datagram.substr(offset, digits));
    }
};

constexpr NumberField kSequence{5, 9};
constexpr size_t kKindOffset = 15;
constexpr NumberField kSliceIndex{17, 3};
constexpr NumberField kSliceCount{21, 3};

unsigned code(char byte)
{
    return static_cast<unsigned char>(byte);
}

} // namespace

std::string frameHeader(int32_t sequence, FrameKind kind)
{
    std::string header = std::string(kMagic) + ';';
    kSequence.appendTo(header, sequence);
    return header + static_cast<char>(kind) + ';';
}

std::string sliceHeader(int32_t sequence, SliceHeader slice)
{
    std::string header = frameHeader(sequence, FrameKind::Slice);
    kSliceIndex.appendTo(header, slice.index);
    kSliceCount.appendTo(header, slice.count);
    return header;
}

bool IsValidStunPacket(std::string_view datagram)
{
    DebugLog("Received packet length: %u\n", static_cast<unsigned>(datagram.size()));
    if (datagram.size() < kFrameHeaderSize) {
        DebugLog("Warning Packet not long enough!\n");
        return false;
    }

    const char afterMagic = datagram[kMagic.size()];
    const char last = datagram.back();
    const char beforeLast = datagram[datagram.size() - 2];
    if (afterMagic != ';')
        DebugLog("Warning dataBuf[end]!=;, its value:%c(%.2X)\n", afterMagic, code(afterMagic));
    else if (!datagram.starts_with(kMagic))
        DebugLog("Warning Packet with wrong header:%s\n", printable(datagram.substr(0, kMagic.size())).c_str());
    else if (last != '\0')
        DebugLog("Warning dataBuf[DataLen-1] is not %.2X(%.2X)!\n", 0, code(last));
    else if (beforeLast != ';')
        DebugLog("Warning dataBuf[DataLen-2] is not %c(%c ==> %.2X)!\n", ';', beforeLast, code(beforeLast));
    else
        return true;
    return false;
}

FrameKind frameKind(std::string_view datagram)
{
    return datagram[kKindOffset + 1] == ';' ? FrameKind{datagram[kKindOffset]} : FrameKind::None;
}

std::optional<int32_t> ParseSeqNumber(std::string_view datagram)
{
    return kSequence.read(datagram);
}

std::optional<SliceHeader> ParseSliceHeader(std::string_view datagram)
{
    const auto index = kSliceIndex.read(datagram);
    const auto count = kSliceCount.read(datagram);
    if (!index || !count)
        return std::nullopt;
    return SliceHeader{static_cast<size_t>(*index), static_cast<size_t>(*count)};
}
