// CStunClient: measuring the three paths to each peer, and keeping them alive between the measurements.
#include "client/CStunClient.h"
#include "transport/CStringTokenizer.h"

namespace {

/// A test is ten rounds over the paths, one slot a second.
constexpr PathId kSlotPaths[] = {PathId::OwnServer, PathId::PeerServer, PathId::Direct};
constexpr uint8_t kSlotsPerTest = 30;
constexpr auto kSlotInterval = 1s;
constexpr auto kWaitForLateAnswers = 3s;
constexpr auto kTestInterval = 216000s;

/// The seconds that a peer has to answer, when it is reached only through its server and has gone quiet.
constexpr int32_t kGraceLife = 30;

void recordAnswer(CLinkTestRecord& record, const PathTest& answer)
{
    DebugLog("This is in ProcessPathTestAck pathID: %s\n", answer.pathId.c_str());
    CLinkProbe* probe = record.find(answer.msgId);
    if (!probe) {
        DebugLog("Path test warning! msg id is wrong for %s : %s\n", answer.sender.c_str(), answer.pathId.c_str());
        return;
    }

    probe->answerTime = platform::now();
    if (probe->answerTime < probe->sendTime) {
        probe->roundTrip = 0;
        DebugLog("Path test warning! AckTime < SendTime\n");
        return;
    }
    probe->roundTrip = static_cast<uint16_t>(age(probe->sendTime, probe->answerTime).count());
    DebugLog("Path test RTT for %s : %s is: %u \n", answer.sender.c_str(), answer.pathId.c_str(), probe->roundTrip);
}

/// Reduces each path's probes to their average.
PathAverages closeRecords(CPathTestStat& test)
{
    for (auto& [path, record] : test.records) {
        record.result = record.average();
        record.probes.clear();
    }
    const CLinkTestRecord* peerServer = test.FindPathRecord(PathId::PeerServer);
    return {test.records[PathId::Direct].result, test.records[PathId::OwnServer].result,
            peerServer ? std::optional(peerServer->result) : std::nullopt};
}

/// The path that a rival has to beat.
PathId incumbentPath(const StunNode& peer, const PathAverages& averages)
{
    if (peer.CurrPathID != PathId::None)
        return peer.CurrPathID;
    if (peer.isDirect())
        return PathId::Direct;
    return averages.peerServer ? PathId::PeerServer : PathId::OwnServer;
}

} // namespace

CLinkTestRecord* CPathTestStat::FindPathRecord(PathId path)
{
    const auto record = records.find(path);
    return record == records.end() ? nullptr : &record->second;
}

void CStunClient::AddPathTestStat(const std::string& peer, bool withPeerServer)
{
    CPathTestStat& test = m_pathTests[peer] = {};
    for (const PathId path : kSlotPaths)
        if (path != PathId::PeerServer || withPeerServer)
            test.records.try_emplace(path);
}

CPathTestStat* CStunClient::FindPathTestStat(std::string_view peer)
{
    const auto test = m_pathTests.find(peer);
    return test == m_pathTests.end() ? nullptr : &test->second;
}

void CStunClient::RunPathTests()
{
    if (MyRank < kRankToTestPaths)
        return;
    const WallTime now = platform::now();
    for (auto entry = m_pathTests.begin(); entry != m_pathTests.end();) {
        StunNode* peer = FindPeerByName(entry->first);
        if (peer && !peer->SameLan) {
            advancePathTest(*peer, entry->second, now);
            ++entry;
            continue;
        }
        if (peer)
            peer->CurrPathID = PathId::Direct; // Nothing beats the LAN.
        entry = m_pathTests.erase(entry);
    }
}

void CStunClient::advancePathTest(StunNode& peer, CPathTestStat& test, WallTime now)
{
    const bool allSent = test.PathTestCounter >= kSlotsPerTest;
    if (now <= test.nextTest || now < test.lastProbe + (allSent ? kWaitForLateAnswers : kSlotInterval))
        return;

    if (allSent) {
        evaluatePathTest(peer, test);
        test.PathTestCounter = 0;
        test.nextTest = now + kTestInterval;
    } else {
        test.lastProbe = now;
        if (sendProbeSlot(peer, test))
            ++test.PathTestCounter;
    }
}

/// False when the slot has to be tried again.
bool CStunClient::sendProbeSlot(StunNode& peer, CPathTestStat& test)
{
    DebugLog("RTT test for %s, sending PathTest msg, PathTestCounter: %u\n", peer.userName.c_str(),
             test.PathTestCounter);
    const PathId path = kSlotPaths[test.PathTestCounter % std::size(kSlotPaths)];
    CLinkTestRecord* record = test.FindPathRecord(path);
    if (!record || (path == PathId::Direct && !peer.isDirect()))
        return true;
    if (path == PathId::PeerServer && !completeAddress(peer.RegSrvInfo))
        return false;

    const std::string msgId = GetNextMsgId();
    if (!sendProbe(peer, path, msgId, probeFiller()))
        return false;
    record->probes[msgId].id = std::to_string(test.PathTestCounter);
    if (path == PathId::Direct)
        peer.lastHello = platform::now();
    return true;
}

bool CStunClient::sendProbe(const StunNode& peer, PathId path, std::string_view msgId, std::string_view filler)
{
    const CMessageBuilder probe(
        "PathTest", {groupName(), peer.userName, userName(), msgId, pathText(path), m_currentServer.text(), filler});
    if (path == PathId::Direct)
        return sendTo(probe, kUnreliable, peer) >= 0;
    if (path == PathId::OwnServer)
        return sendTo(probe, kUnreliable, m_currentServer.ip, m_currentServer.port) >= 0;
    const auto server = completeAddress(peer.RegSrvInfo);
    return server && sendTo(probe, kUnreliable, server->host, portValue(server->port)) >= 0;
}

void CStunClient::evaluatePathTest(StunNode& peer, CPathTestStat& test)
{
    const PathAverages averages = closeRecords(test);
    DebugLog("RTT test result for Usr(%s) pathid(0): %u pathid(1): %u pathid(2): %u\n", peer.userName.c_str(),
             averages.direct, averages.ownServer, averages.peerServer ? *averages.peerServer : -1);
    if (MyRank >= kRankToChoosePaths && m_settings->enablePathSelection && averages.anyMeasured())
        peer.CurrPathID = choosePath(incumbentPath(peer, averages), averages);
}

void CStunClient::ProcessPathTestAck(const PathTest& answer)
{
    DebugLog("This is in ProcessPathTestAck groupName: %s fromUser: %s msgID: %s pathID: %s\n", answer.group.c_str(),
             answer.sender.c_str(), answer.msgId.c_str(), answer.pathId.c_str());
    if (answer.group != m_me.group)
        return;
    RefreshUserLife(groupName(), answer.sender);

    const PathId path = pathFromText(answer.pathId);
    CPathTestStat* test = FindPathTestStat(answer.sender);
    if (CLinkTestRecord* record = test ? test->FindPathRecord(path) : nullptr)
        recordAnswer(*record, answer);

    StunNode* peer = FindPeerByName(answer.sender);
    if (peer && path == PathId::Direct)
        peer->change_link_status(LinkEvent::DirectPacket);
    if (peer && path == PathId::PeerServer)
        peer->IsPath2Reachable = true;
}

void CStunClient::SendHeartBeatToPeers()
{
    const WallTime now = platform::now();
    const WallTime quietSince =
        now - std::chrono::duration_cast<std::chrono::seconds>(m_settings->peerHeartbeatInterval);
    for (auto& [name, peer] : *m_ownGroup) {
        if (peer.isDirect()) {
            if (peer.lastHello < quietSince &&
                SendHello(peer.externalIP, peer.externalPort, {.sameLan = peer.SameLan, .reply = false}) == 0)
                peer.lastHello = now;
        } else if (peer.answersThroughItsServer() && int64_t{peer.Life} + kGraceLife < m_settings->maxLifeValue) {
            peer.Life = std::min(peer.Life, kGraceLife); // Its answer gives it the full life back.
            if (completeAddress(peer.RegSrvInfo)) {
                DebugLog("Trying path 2 is reachable or not by sending PathTest ID 2\n");
                sendProbe(peer, PathId::PeerServer, "0", "aaaaaaaaaa");
            }
        }
    }
}
