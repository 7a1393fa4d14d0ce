// CMessageSock: data packets, repeated on a fixed fast timer and never acknowledged.
#include "base/Log.h"
#include "transport/CMessageSock.h"
#include "transport/CTimerList.h"

namespace {

constexpr Millis kResendInterval = 10ms;
constexpr Millis kLifetime = 800ms;

} // namespace

int CMessageSock::ReTransmitDataMsg()
{
    const WallTime start = platform::now();
    for (auto packet = m_dataPackets.begin(); packet != m_dataPackets.end();) {
        if (age(start) >= kPassBudget)
            return 1;
        packet = resendDataPacket(*packet) ? std::next(packet) : m_dataPackets.erase(packet);
    }
    return 0;
}

/// False when the packet is done with.
bool CMessageSock::resendDataPacket(CBacklogDataMessage& packet)
{
    const WallTime now = platform::now();
    if (!packet.isExhausted() && age(packet.lastSend, now) > kResendInterval) {
        if (age(packet.firstSend, now) >= kLifetime)
            return false;
        DebugLog("Retransmite data packet to: %s:%u\n", packet.ip.c_str(), packet.port);
        if (const auto to = Endpoint::parse(packet.ip, packet.port))
            m_socket.send(packet.frame.view(), *to);
        packet.markSent(now);
    }
    return !packet.isExhausted();
}
