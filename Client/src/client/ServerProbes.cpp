// CStunClient: the probes by which an index query measures relay servers, through this client's socket.
#include "client/CStunClient.h"

std::string CStunClient::GetNextMsgId()
{
    return formatText("%x", m_nextMsgId++);
}

int CStunClient::AttachIPLinkMaps(IPLinkMaps& table)
{
    const std::lock_guard guard(m_lock);
    if (m_attachedTable)
        return -1;
    m_attachedTable = &table;
    return 0;
}

void CStunClient::DetachIPLinkMaps()
{
    const std::lock_guard guard(m_lock);
    m_attachedTable = nullptr;
}

void CStunClient::SendServerLinkPkt(CLinkTestRecord& record, const std::string& ip, uint16_t port)
{
    const std::lock_guard guard(m_lock);
    if (ip.empty() || port == 0)
        return;
    DebugLog("Now enter CStunClient::SendServerLinkPkt to %s:%u\n", ip.c_str(), port);
    const std::string msgId = GetNextMsgId();
    record.probes.try_emplace(msgId); // One that cannot be sent counts as unanswered.
    sendTo(CMessageBuilder("NetRTTTest", {"1", msgId, ip, probeFiller()}), kUnreliable, ip, port);
    DebugLog("Now out CStunClient::SendServerLinkPkt\n");
}

void CStunClient::RxNetRTTTestAck(std::string_view msgId, std::string_view serverIP)
{
    if (!m_attachedTable)
        return;
    const auto candidate = m_attachedTable->candidates.find(serverIP);
    if (candidate == m_attachedTable->candidates.end())
        return;
    if (CLinkProbe* probe = candidate->second.find(msgId))
        probe->roundTrip = static_cast<uint16_t>(age(probe->sendTime).count());
}
