// CStunClient: the members of the own group, as they come, move and go.
#include "client/CStunClient.h"

StunNode* CStunClient::CreateStunNode(const PeerDescription& peer)
{
    if (m_settings->forceForward == 1)
        return nullptr;
    VerboseLog("Create new stunnode for :%s\n", peer.userName.c_str());

    const StunNode fresh(peer, m_settings->maxLifeValue, m_settings->enableEncrypt != 0);
    const StunNode* old = FindPeerByName(peer.userName);
    m_routes.MoveHostRoute(fresh.serverIP(), old ? old->serverIP() : "");
    m_routes.MoveHostRoute(fresh.externalIP, old ? old->externalIP : "");

    StunNode* node = m_ownGroup->AddNode(fresh);
    if (node && MyRank >= kRankToTestPaths)
        AddPathTestStat(peer.userName, !peer.RegSrvInfo.empty() && peer.RegSrvInfo != m_currentServer.text());
    return node;
}

void CStunClient::movePeer(StunNode& peer, Endpoint address)
{
    const std::string ip = address.ipText();
    m_routes.MoveHostRoute(ip, peer.externalIP);
    peer.externalIP = ip;
    peer.externalPort = address.port;
}

/// Data that did not come through the own server shows where its sender is, and that the way there is open.
void CStunClient::notePacketFrom(StunNode* peer, const std::string& name, Endpoint source)
{
    if (isServerIP(source.ip)) {
        DebugLog("Received a packet from %s, relayed by my TS server\n", name.c_str());
        return;
    }
    if (!peer)
        return;

    const bool pinned = peer->SameLan || peer->mappingPort != 0;
    if (!pinned && Endpoint::parse(peer->externalIP, peer->externalPort) != source) {
        m_socket->eraseReliableMsgMap(peer->externalIP, peer->externalPort);
        movePeer(*peer, source);
    }
    peer->change_link_status(LinkEvent::DirectPacket);
    peer->lastHello = platform::now();
}

void CStunClient::RemovePeer(const std::string& user)
{
    if (user.empty())
        return;
    RemovePathTestStat(user);
    if (const StunNode* peer = FindPeerByName(user)) {
        m_routes.MoveHostRoute("", peer->externalIP);
        m_routes.MoveHostRoute("", peer->serverIP());
    }
    KickOut(groupName(), user);
}

void CStunClient::forgetAllPeers()
{
    ClearPathTestStats();
    m_ownGroup->removeAll();
}

void CStunClient::SendUserQuitToPeers()
{
    const CMessageBuilder message("UserQuit", {userName()});
    for (const auto& [name, peer] : *m_ownGroup)
        sendTo(message, kReliable, peer);
}

std::vector<StunNode> CStunClient::CopyConnectedMembers()
{
    const std::lock_guard guard(m_lock);
    std::vector<StunNode> members;
    members.reserve(std::distance(m_ownGroup->begin(), m_ownGroup->end())); // Each copy that dies says so in the log.
    for (const auto& [name, peer] : *m_ownGroup)
        members.push_back(peer);
    return members;
}

std::map<std::string, std::string> CStunClient::CopyMemberIPMap()
{
    const std::lock_guard guard(m_lock);
    return m_memberIPs;
}

void CStunClient::addMemberIP(const std::string& internalIP, const std::string& user)
{
    const std::lock_guard guard(m_lock);
    m_memberIPs[internalIP] = lowerCased(user);
}
