#pragma once

#include "client/CStunBase.h"
#include "client/IntroState.h"
#include "client/Messages.h"
#include "client/StatusMachine.h"
#include "discovery/CIndexClient.h"
#include "transport/CTapWriteQueue.h"
#include "vnet/CRouteManager.h"

constexpr const char* kCoreVersion = TARN_VERSION;

/// Has the next "Register", of whichever client, say that it is the user's first.
void markFirstLogin();

/// The relay server that a client is logged in to.
struct CServerRecord {
    std::string ip;
    uint16_t port = 0;

    std::string text() const { return addressText(ip, port); }
};

/// The test of the paths to one peer.
struct CPathTestStat {
    CLinkTestRecord* FindPathRecord(PathId path);

    std::map<PathId, CLinkTestRecord> records;
    WallTime lastProbe{};
    WallTime nextTest = platform::now();
    uint8_t PathTestCounter = 0;
};

/// One user's presence in the virtual LAN: the login to a relay server, the peers, and the host's data.
///
/// It has no thread but that of an index query. Whoever drives it calls RunEventOnce again and again, and all else
/// happens inside those steps, under the client's lock. Each group of operations below has a source file of its own.
class CStunClient final : public CStunBase, public IndexQueryOwner {
public:
    /// Loads the settings, binds the socket and starts the search for a server.
    explicit CStunClient(const std::string& keyPath);

    /// No step may be running. Says goodbye, undoes routes and port mappings, and writes the settings back.
    ~CStunClient() override;

    // ---- For the host. Any thread may call these; those that need the lock take it.

    void RunEventOnce();
    void RunEventLoop();
    int IsStopped() override;

    StunClientStatus status() const { return m_status; }
    bool isIndexQueryRunning() const { return m_indexQueryRunning; }
    std::string virtualIP() { return *m_virtualIPForHost.lock(); }
    void waitForStatusChange(Millis timeout);
    void endStatusWaits();
    void SetDebugLevel(int level);

    std::vector<StunNode> CopyConnectedMembers();
    std::map<std::string, std::string> CopyMemberIPMap();

    /// False for an id that is odd, too small or taken.
    bool openHostSocket(int32_t id);
    void setHostSocketReceiver(int32_t id, CZorvaSocket* receiver);
    void closeHostSocket(int32_t id);

    /// False, with nothing sent, when the data does not fit or the socket refuses it.
    bool SendSocketPkt(int32_t id, std::string_view peer, std::string_view data);

    // Nothing in the library calls these two, so no frame reaches an adapter and the member IP map stays empty.
    void attachWriteQueue(std::unique_ptr<CTapWriteQueue> queue);
    void addMemberIP(const std::string& internalIP, const std::string& user);

    // ---- For the index query's thread. These take the lock.

    platform::RecursiveLock& clientLock() override { return m_lock; }
    CStunSetting& settings() override { return *m_settings; }
    int AttachIPLinkMaps(IPLinkMaps& table) override;
    void DetachIPLinkMaps() override;
    void SendServerLinkPkt(CLinkTestRecord& record, const std::string& ip, uint16_t port) override;
    void RefreshLocalListenPort() override;
    void IndexServerContactResult(const std::string& code, const std::string& server, const std::string& port) override;

private:
    friend class CMsgDispatcher;

    static constexpr FrameKind kReliable = FrameKind::Reliable;
    static constexpr FrameKind kUnreliable = FrameKind::Unreliable;

    // What the server allows a client, by the rank that it gives it.
    static constexpr uint8_t kRankToTestPaths = 2;
    static constexpr uint8_t kRankToChoosePaths = 3;

    /// Pads a probe, so that the round trips of servers and of paths compare.
    static std::string probeFiller() { return std::string(500, 'a'); }

    /// Where in the source a log line comes from; by default, the caller.
    struct Place {
        Place(const char* in = __builtin_FUNCTION(), unsigned at = __builtin_LINE()) : function(in), line(at) {}

        const char* function;
        unsigned line;
    };

    // CStunClient.cpp
    void InitClientState();
    void startTimers();
    void waitForEvents();
    void RefreshRoutes();
    const CIPAndNetmask& virtualAddress() const { return m_virtualAddress; }
    const std::string& groupName() const { return m_settings->groupName; }
    const std::string& userName() const { return m_settings->userName; }
    bool isMe(const MemberName& member) const { return member.group == m_me.group && member.user == m_me.user; }

    /// Breaks the tie whenever only one of two members should take the lead.
    bool outranks(std::string_view peer) const { return m_me.user > peer; }

    // StatusMachine.cpp

    /// Returns 0, or -1 when the action is refused. Landing on SVRQUIT_STATUS starts the search for a server.
    int change_status(StatusAction action, bool searchIsUnderWay = false);
    bool changeStatusOrLog(StatusAction action, Place where = {});
    bool maySend() { return change_status(CHECK_SEND_EVENT) == 0; }
    void logStatusFailure(Place where = {}) const;
    std::string describe(Place where = {}) const;
    void publishStatus();
    void publishFailedServer();

    // ServerLogin.cpp
    int SendMsgToSrv(const CMessageBuilder& message, FrameKind kind, bool force = false);
    std::string serverAddressText() const;
    bool isServerIP(Ipv4 ip) const;
    bool isServer(Endpoint address) const;
    bool isFromServer() const { return isServer(sender()); }
    void ReLoginThread();
    void SendLoginMsgToSrv();
    void deleteLoginTimer(Place where = {});
    void LoginTimeout();
    void AuthResult(const LoginAnswer& answer);
    void beginSession(const LoginAnswer& answer);
    void SetMyPublicIPPort(const std::string& ip, const std::string& port);
    void RequestPortMapping();
    void SendHeartBeatMsg();
    void SendRefreshHeartBeatMsg();
    void sendHeartbeat(FrameKind kind, bool refresh);
    void RxServerHearBeat() {}
    void RxServerKickMeOut(const KickRequest& request);
    void SendUserQuitMsgToSrv();

    // ServerLoss.cpp
    void RxServerQuit();
    void ServerQuit();
    void ContactIndexServer();
    void scheduleRelogin(Millis delay);
    static void resetReloginCount();
    void msg_tx_error_dealer(Endpoint destination);

    // ServerProbes.cpp
    std::string GetNextMsgId();
    void RxNetRTTTestAck(std::string_view msgId, std::string_view serverIP);

    // PeerInfo.cpp
    void SendRequestPeerInfoByName(FrameKind kind);
    void ProcessRequestPeerInfoByName(const MemberName& member);
    void RxRequestPeerInfoByNameAck(const MemberName& member, const std::string& serverId);
    void RxUpdateYourIPPort(const AddressUpdate& update);

    // Peers.cpp
    bool HasGroup(std::string_view name) const { return m_groups.contains(name); }
    void AddGroup(const std::string& name) { m_groups.try_emplace(name); }
    void RemoveGroup(const std::string& name) { m_groups.erase(name); }
    StunNode* FindPeerByName(std::string_view user) { return m_ownGroup->FindNodeByName(user); }
    StunNode* FindPeerByIP(std::string_view internalIP) { return m_ownGroup->FindNodeByIP(internalIP); }
    StunNode* CreateStunNode(const PeerDescription& peer);
    void movePeer(StunNode& peer, Endpoint address);
    void notePacketFrom(StunNode* peer, const std::string& name, Endpoint source);
    void RemovePeer(const std::string& user);
    void forgetAllPeers();
    void RxUserQuit(const std::string& user) { RemovePeer(user); }
    void SendUserQuitToPeers();

    // Introductions.cpp
    void SendIntroduceReq(const std::string& target, bool byName);
    void RxContactReq(const Introduction& request);
    std::optional<CCryptogram> SendContactAckNak(const Introduction& request, bool agree);
    void RxIntroduceAck(const Introduction& answer);
    void RxIntroduceNak(const IntroductionRefusal& refusal);
    void meet(const Introduction& introduction, std::optional<CCryptogram> context);
    std::string mappingPortField() const;
    void armReIntroduction(Endpoint unreachable);
    void ReIntroduceTimer(const std::string& user);
    void pruneIntroductionTimes();
    void SetIntroState(std::string_view id, IntroState state) { writeIntroState(m_slots.introState, id, state); }

    // Hellos.cpp
    struct HelloFlags {
        bool sameLan;
        bool reply;
    };
    int SendHello(const std::string& ip, uint16_t port, HelloFlags flags, FrameKind kind = kReliable);
    void SendHelloToAddrList(const std::string& externalIP, uint16_t port, std::string localAddrs);
    void RxHello(const Hello& hello);
    void refreshGreeter(StunNode& peer, const Hello& hello);
    void admitGreeter(const Hello& hello);
    const std::string& localAddrList();
    static bool IsPrivateAddress(Ipv4 address);

    // KeyAgreement.cpp
    std::string answerCryptField(const Introduction& request, std::optional<CCryptogram>& context);
    std::optional<CCryptogram> launchKeyAgreement(const Introduction& answer);
    void RxCryptParaMsg(const CryptPara& message);
    void leadKeyAgreement(const CryptPara& message, const StunNode& peer, CCryptogram& context);
    void followKeyAgreement(const CryptPara& message, const StunNode& peer, CCryptogram& context);
    CMessageBuilder cryptParaMessage(const std::string& peer, const std::vector<std::string>& values) const;
    void sendCryptPara(const StunNode& peer, const std::vector<std::string>& values);

    // PathTests.cpp
    void AddPathTestStat(const std::string& peer, bool withPeerServer);
    void RemovePathTestStat(const std::string& peer) { m_pathTests.erase(peer); }
    void ClearPathTestStats() { m_pathTests.clear(); }
    CPathTestStat* FindPathTestStat(std::string_view peer);
    void RunPathTests();
    void advancePathTest(StunNode& peer, CPathTestStat& test, WallTime now);
    bool sendProbeSlot(StunNode& peer, CPathTestStat& test);
    bool sendProbe(const StunNode& peer, PathId path, std::string_view msgId, std::string_view filler);
    void evaluatePathTest(StunNode& peer, CPathTestStat& test);
    void ProcessPathTestAck(const PathTest& answer);
    void SendHeartBeatToPeers();

    // Relay.cpp
    void ProcessPathTest(const PathTest& message);
    void answerProbe(const PathTest& probe);
    void learnFromProbe(StunNode& peer, const PathTest& probe);
    CMessageBuilder hostDataMessage(int32_t id, std::string_view peer, std::string_view data) const;
    void relayLocalData(const PathTest& message, int32_t id);
    bool sendOnChosenPath(const CMessageBuilder& message, const StunNode& peer, bool flagged);
    void sendOnAnyPath(const CMessageBuilder& message, const StunNode& peer, bool flagged);
    void SendToPeerServer(const CMessageBuilder& message, FrameKind kind, std::string_view RegSrvInfo);
    void deliverPeerData(const PathTest& message, int32_t id);

    // DataFrames.cpp
    void RxDataMsg(PacketPtr frame, Endpoint source) override;

    // StatusDump.cpp
    void DumpStatus();

    // Read without the lock
    std::atomic<StunClientStatus> m_status{READY_STATUS};
    std::atomic<bool> m_indexQueryRunning{false};
    std::atomic<bool> m_waitsEnded{false};
    platform::Semaphore m_statusChanged;
    platform::Guarded<std::string> m_virtualIPForHost; ///< Apart, so that an open message box does not block it.

    MemberName m_me; ///< In lower case, to compare with. Messages carry the names as they were typed.
    bool m_staticAddress = false;

    // The step
    bool m_workLeft = false;
    std::optional<std::string> m_localAddrList; ///< Asking the system is slow, so one answer serves a whole step.

    // The server
    std::unique_ptr<CIndexClient> m_indexClient;
    IPLinkMaps* m_attachedTable = nullptr;
    CServerRecord m_currentServer;
    std::optional<int32_t> m_loginTimer;
    bool m_loggedInBefore = false;
    uint32_t m_heartbeatCount = 0;
    WallTime m_lastHeartbeat{};

    // What the server has told this client
    CIPAndNetmask m_virtualAddress;
    std::string m_publicIP;
    uint16_t m_publicPort = 0;
    std::string ISPIdentityCode = "0";
    std::string MyRegSrvID;
    uint8_t MyRank = 2;
    int32_t MyMaxPktRate = 0;

    // The peers, by name in lower case
    CUserGroup* m_ownGroup = nullptr;
    std::map<std::string, WallTime> m_introductionTimes;
    std::map<std::string, int32_t> ReIntroduceTimers;
    std::map<std::string, CPathTestStat, std::less<>> m_pathTests;
    std::map<std::string, std::string> m_memberIPs; ///< Names by internal IP.

    // The host and the machine
    std::map<int32_t, CZorvaSocket*> m_hostSockets; ///< The receiving object, or null, of each open socket.
    std::unique_ptr<CTapWriteQueue> m_writeQueue;
    CRouteManager m_routes;
    std::set<uint16_t> m_mappedPorts;
    struct {
        std::shared_ptr<MemoryLog> log;
        std::span<char> statusHistory;
        std::span<char> failedServers;
        std::span<char> introState;
    } m_slots;
};
