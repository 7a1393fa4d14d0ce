// CMessageSock: from a datagram to the sink.
#include "base/Log.h"
#include "transport/CMessageSock.h"

#include <algorithm>

namespace {

constexpr size_t kDeliveredKeysKept = 21;

/// The start and the end of a datagram, for the log.
std::string outline(std::string_view datagram)
{
    constexpr size_t kHead = 40;
    constexpr size_t kTail = 3;
    if (datagram.size() <= kHead + kTail)
        return printable(datagram);
    return printable(datagram.substr(0, kHead)) + " . . . " + printable(datagram.substr(datagram.size() - kTail));
}

} // namespace

void CMessageSock::rxCallback()
{
    PacketPtr packet(new CBiDirectionStringEx);
    char* const bytes = packet->getBuffer();
    int length = m_socket.receive({bytes, CBiDirectionString::kCapacity}, m_lastSender);
    if (length <= 0)
        return;
    if (bytes[length - 1] == ';')
        bytes[length++] = '\0';

    const std::string_view datagram(bytes, length);
    DebugLog("Received a message!\n%s\n", outline(datagram).c_str());
    if (!IsValidStunPacket(datagram)) {
        DebugLog("Is not a valid stun packet!\n");
    } else if (packet->push_end_index(length) != 0) {
        DebugLog("pUDPRxBiDirectBuf->push_end_index failed!\n");
    } else if (frameKind(datagram) == FrameKind::Data) {
        DebugLog("Received a data message!\n");
        packet->push_begin_index(kFrameHeaderSize);
        m_sink.onDataFrame(std::move(packet), m_lastSender);
    } else if (const auto sequence = ParseSeqNumber(datagram)) {
        rxNumbered(*packet, {*sequence, m_lastSender});
    } else {
        DebugLog("Invalid sequence number!\n");
    }
}

void CMessageSock::rxNumbered(CBiDirectionString& packet, MessageKey key)
{
    const std::span<char> payload = packet.window().subspan(kFrameHeaderSize);
    switch (frameKind(packet.view())) {
    case FrameKind::Ack:
        rxAck(key.sender, key.sequence);
        m_sink.onAck(key.sender, key.sequence);
        break;
    case FrameKind::Reliable:
        if (acknowledgeIsNew(key) && !isDelivered(key)) {
            m_sink.onMessage(payload);
            rememberDelivered(key);
        }
        break;
    case FrameKind::Slice:
        if (acknowledgeIsNew(key))
            rxSlice(key, packet.view());
        break;
    case FrameKind::Unreliable:
        m_sink.onMessage(payload);
        break;
    default:
        break;
    }
}

/// A repeat is acknowledged too: it means that the first acknowledgement was lost.
bool CMessageSock::acknowledgeIsNew(MessageKey key)
{
    sendAck(key.sender, key.sequence);
    CMsgDupChecker& duplicates = CMsgDupChecker::instance();
    if (duplicates.check(key))
        return false;
    duplicates.expire();
    return true;
}

void CMessageSock::rxSlice(MessageKey key, std::string_view datagram)
{
    const auto slice = ParseSliceHeader(datagram);
    if (!slice)
        return;
    DebugLog("SlicedPkt ID: %d, Num: %d\n", static_cast<int>(slice->index), static_cast<int>(slice->count));
    if (datagram.size() < kSliceHeaderSize + kTrailerSize)
        return;

    datagram.remove_suffix(kTrailerSize);
    if (const auto message = m_reassembly.add(key, *slice, datagram.substr(kSliceHeaderSize)))
        m_sink.onMessage(message->payload());
}

bool CMessageSock::isDelivered(MessageKey key) const
{
    return std::find(m_delivered.begin(), m_delivered.end(), key) != m_delivered.end();
}

void CMessageSock::rememberDelivered(MessageKey key)
{
    if (m_delivered.size() == kDeliveredKeysKept)
        m_delivered.pop_front();
    m_delivered.push_back(key);
}
