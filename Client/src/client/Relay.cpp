// CStunClient: received "PathTest" messages, which carry both the peers' probes and the hosts' data.
//
// A host's data first goes to the client's own port, under its even socket id. From there the main loop sends it on
// to the peer under the next, odd, id, and the peer's client hands it to its host's socket of the even one.
#include "client/CStunClient.h"
#include "transport/CStringTokenizer.h"

namespace {

constexpr size_t kLongestServerAddress = 99;
constexpr size_t kLongestForwardPart = 30;

constexpr size_t kFlagIndex = 15;
constexpr int kFlagBit = 0x20;

/// Flagged data is worth sending over two paths at once.
bool isFlagged(std::string_view data)
{
    return data.size() > kFlagIndex && (data[kFlagIndex] & kFlagBit);
}

/// Where the server that forwarded a probe saw it come from.
std::optional<HostAndPort> forwardedFrom(const PathTest& probe)
{
    const auto address = completeAddress(probe.fwdAddr.value_or(""));
    if (!address)
        return std::nullopt;
    return HostAndPort{address->host.substr(0, kLongestForwardPart), address->port.substr(0, kLongestForwardPart)};
}

} // namespace

void CStunClient::ProcessPathTest(const PathTest& message)
{
    DebugLog("This is in CStunClient::ProcessPathTest from: %s to: %s Pathid: %s\n", message.sender.c_str(),
             message.target.c_str(), message.pathId.c_str());
    if (message.group != m_me.group)
        return;
    RefreshUserLife(groupName(), message.sender);

    const int32_t id = decimalValue(message.pathId);
    if (id < kFirstSocketId)
        answerProbe(message);
    else if (id % 2 != 0)
        deliverPeerData(message, id - 1);
    else if (sender().ip == kLoopback)
        relayLocalData(message, id + 1);
}

// ---- Probes

void CStunClient::answerProbe(const PathTest& probe)
{
    if (probe.srvAddr.empty())
        return;

    const CMessageBuilder answer("PathTestAck", {groupName(), probe.sender, userName(), probe.msgId, probe.pathId});
    if (pathFromText(probe.pathId) != PathId::PeerServer) {
        sendTo(answer, kUnreliable, sender());
    } else if (const auto prober = forwardedFrom(probe)) {
        DebugLog("Send back PathTestAck for pathid 2 to my server, Peer's Ext IPPort: %s\n",
                 probe.fwdAddr.value_or("").c_str());
        CMessageBuilder forward("FwdMsg", {"U", prober->host, prober->port});
        forward.addRawField(answer.buffer().view());
        sendTo(forward, kUnreliable, sender());
    } else if (const auto server = completeAddress(probe.srvAddr);
               server && !probe.fwdAddr && probe.srvAddr.size() <= kLongestServerAddress) {
        DebugLog("Send back PathTestAck for pathid 2 to peer's server\n");
        sendTo(answer, kUnreliable, server->host, portValue(server->port));
    }

    if (StunNode* peer = FindPeerByName(probe.sender))
        learnFromProbe(*peer, probe);
}

void CStunClient::learnFromProbe(StunNode& peer, const PathTest& probe)
{
    const PathId path = pathFromText(probe.pathId);
    if (path == PathId::Direct) {
        peer.lastHello = platform::now();
        peer.change_link_status(LinkEvent::DirectPacket);
    } else if (path == PathId::PeerServer) {
        // A peer with two uplinks may be reachable over the one that this side has not seen yet.
        DebugLog("Check peer's dual line\n");
        if (const auto other = forwardedFrom(probe); other && other->host != peer.externalIP) {
            const std::string address = probe.fwdAddr.value_or("");
            DebugLog("Peer's dual line found: one is %s, the other is %s\n",
                     addressText(peer.externalIP, peer.externalPort).c_str(), address.c_str());
            if (!m_socket->hasPendingTo(address))
                SendHello(other->host, portValue(other->port), {.sameLan = false, .reply = false});
        }
    }
    if (probe.srvAddr.size() <= kLongestServerAddress)
        peer.RegSrvInfo = probe.srvAddr;
}

// ---- The host's sockets

bool CStunClient::openHostSocket(int32_t id)
{
    const std::lock_guard guard(m_lock);
    return id >= kFirstSocketId && id % 2 == 0 && m_hostSockets.emplace(id, nullptr).second;
}

void CStunClient::setHostSocketReceiver(int32_t id, CZorvaSocket* receiver)
{
    const std::lock_guard guard(m_lock);
    m_hostSockets[id] = receiver;
}

void CStunClient::closeHostSocket(int32_t id)
{
    const std::lock_guard guard(m_lock);
    m_hostSockets.erase(id);
}

// ---- The host's data on its way out

CMessageBuilder CStunClient::hostDataMessage(int32_t id, std::string_view peer, std::string_view data) const
{
    CMessageBuilder message("PathTest", {groupName(), peer, userName(), "1", std::to_string(id)});
    message.addRawField(data);
    return message;
}

bool CStunClient::SendSocketPkt(int32_t id, std::string_view peer, std::string_view data)
{
    const CMessageBuilder message = hostDataMessage(id, peer, data);
    const std::lock_guard guard(m_lock);
    return !message.overflowed() && sendTo(message, kUnreliable, "127.0.0.1", m_settings->localPort) >= 0;
}

void CStunClient::relayLocalData(const PathTest& message, int32_t id)
{
    const CMessageBuilder relayed = hostDataMessage(id, message.target, message.data);
    if (relayed.overflowed())
        return;

    const StunNode* peer = FindPeerByName(message.target);
    if (!peer) {
        SendMsgToSrv(relayed, kUnreliable);
        DebugLog("####Relay local pkt through my server####\n");
        if (!message.target.empty())
            SendIntroduceReq(message.target, true);
        return;
    }

    const bool flagged = isFlagged(message.data);
    const bool hasChosenPath = MyRank >= kRankToChoosePaths && peer->CurrPathID != PathId::None;
    if (!hasChosenPath || !sendOnChosenPath(relayed, *peer, flagged))
        sendOnAnyPath(relayed, *peer, flagged);
}

/// False, with nothing sent, when that path is the direct one and has failed since it was chosen.
bool CStunClient::sendOnChosenPath(const CMessageBuilder& message, const StunNode& peer, bool flagged)
{
    if (flagged)
        DebugLog("TCP Flag value: %.2x\n", kFlagBit);

    const bool choseDirect = peer.CurrPathID == PathId::Direct;
    if (peer.isDirect() && (flagged || choseDirect)) {
        DebugLog("Send packet to peer directly by pathtest\n");
        sendTo(message, kUnreliable, peer);
    }
    if (choseDirect && !flagged)
        return peer.isDirect();

    if (peer.CurrPathID == PathId::OwnServer) {
        DebugLog("Send packet to my server by pathtest\n");
        SendMsgToSrv(message, kUnreliable);
    } else {
        DebugLog("Send packet to peer's server by pathtest\n");
        SendToPeerServer(message, kUnreliable, peer.RegSrvInfo);
    }
    return true;
}

void CStunClient::sendOnAnyPath(const CMessageBuilder& message, const StunNode& peer, bool flagged)
{
    const bool onlyDirect = peer.isDirect() && !flagged;
    if (onlyDirect)
        DebugLog("#####Send pathid pkt to peer directly#####\n");
    if ((onlyDirect || flagged) && sendTo(message, kUnreliable, peer) >= 0)
        DebugLog("#####Send pathid pkt to peer directly success#####\n");
    if (onlyDirect)
        return;

    if (peer.answersThroughItsServer()) {
        SendToPeerServer(message, kUnreliable, peer.RegSrvInfo);
        DebugLog("####Relay local pkt throgh peer's server####\n");
    } else {
        SendMsgToSrv(message, kUnreliable);
        DebugLog("####Relay local pkt throgh my server####\n");
    }
}

void CStunClient::SendToPeerServer(const CMessageBuilder& message, FrameKind kind, std::string_view RegSrvInfo)
{
    if (RegSrvInfo.empty()) {
        DebugLog("Dst Server Info is empty\n");
        SendMsgToSrv(message, kind);
    } else if (const auto server = completeAddress(RegSrvInfo)) {
        DebugLog("Now send message to peer's server: %s:%s\n", server->host.c_str(), server->port.c_str());
        sendTo(message, kind, server->host, portValue(server->port));
    }
}

// ---- A peer's data on its way in

void CStunClient::deliverPeerData(const PathTest& message, int32_t id)
{
    StunNode* peer = FindPeerByName(message.sender);
    if (message.target == m_me.user) {
        notePacketFrom(peer, message.sender, sender());

        // The receiver may open and close sockets, so the entry is not touched after the call.
        const auto socket = m_hostSockets.find(id);
        if (CZorvaSocket* receiver = socket == m_hostSockets.end() ? nullptr : socket->second) {
            const auto length = static_cast<int>(message.data.size());
            DumpPacket(false, message.sender.c_str(), message.data.data(), length);
            receiver->Send(message.sender.c_str(), message.data.data(), length, 0);
        }
    }
    if (!peer)
        SendIntroduceReq(message.sender, true);
}
