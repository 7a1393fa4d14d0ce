#include "transport/CMessageSock.h"

#include "base/CStunSetting.h"
#include "base/Log.h"

#include <utility>

namespace {

constexpr int kUnreliableSliceTries = 3;

/// Taken from the clock, so that a restarted client's numbers are not mistaken for repeats.
int32_t firstSequenceNumber()
{
    return static_cast<int32_t>(age(WallTime()).count() % (kSequenceCount - 1));
}

} // namespace

CMessageSock::CMessageSock(uint16_t& port, EventHandler& events, CMsgHandler& sink, FailureCallback onFailure)
    : m_events(events), m_sink(sink), m_onFailure(std::move(onFailure)), m_nextSequence(firstSequenceNumber())
{
    while (!m_socket.open(port) && port < kLastLocalPort)
        ++port;
    registerSocket();
}

CMessageSock::~CMessageSock()
{
    m_events.removeHandle(m_socket.handle());
}

/// Also for a socket that did not open: the refusal is how the error log hears of that.
void CMessageSock::registerSocket()
{
    const auto onRead = [this](CBiDirectionString*) { rxCallback(); };
    m_events.registerHandle(m_socket.handle(), onRead, nullptr, EventHandler::kRead);
}

bool CMessageSock::reopenSocket(uint16_t port)
{
    m_events.removeHandle(m_socket.handle());
    const bool opened = m_socket.open(port);
    registerSocket();
    return opened;
}

int32_t CMessageSock::takeSequenceNumber()
{
    return std::exchange(m_nextSequence, (m_nextSequence + 1) % kSequenceCount);
}

int32_t CMessageSock::sendMessage(CBiDirectionString& payload, FrameKind kind, std::string_view ip, uint16_t port,
                                  int tries)
{
    const auto to = Endpoint::parse(ip, port);
    if (!to || m_sink.isVirtualAddress(to->ip))
        return -1;
    if (kind != FrameKind::Reliable && kind != FrameKind::Unreliable && kind != FrameKind::Ack)
        return -1;
    if (payload.view().size() > kSliceSize)
        return sendSlicedMessage(*to, payload.view(), kind, tries);

    const int32_t sequence = takeSequenceNumber();
    payload.push_begin(frameHeader(sequence, kind));
    payload.push_end_char('\0');
    return kind == FrameKind::Reliable ? sendReliableMessage(*to, sequence, payload, tries) : send(payload.view(), *to);
}

int32_t CMessageSock::sendSlicedMessage(Endpoint to, std::string_view payload, FrameKind kind, int tries)
{
    CReliableMsgList& queue = m_reliable[to];
    const int sliceTries = kind == FrameKind::Reliable ? tries : kUnreliableSliceTries;
    const size_t count = (payload.size() + kSliceSize - 1) / kSliceSize;

    int32_t sequence = -1;
    for (size_t index = 0; index < count; ++index) {
        sequence = takeSequenceNumber();
        CBiDirectionString slice(payload.substr(index * kSliceSize, kSliceSize));
        slice.push_begin(sliceHeader(sequence, {index, count}));
        slice.push_end({";\0", kTrailerSize});

        // Slices do not wait in line: the receiver gives a message only a few seconds to become whole.
        if (sliceTries > 1)
            transmit(queue.add({sequence, slice, sliceTries, kind}), to);
        else
            send(slice.view(), to);
    }
    return sequence;
}

int CMessageSock::send(std::string_view datagram, Endpoint to)
{
    if (m_socket.send(datagram, to))
        return 0;
    const platform::SystemError error = platform::lastError();
    DebugLog("ACE_SOCK_Dgram::send failed, error: %d\n", error);
    return -1;
}

int CMessageSock::sendAck(Endpoint to, int32_t sequence)
{
    return send(frameHeader(sequence, FrameKind::Ack) + '\0', to);
}
