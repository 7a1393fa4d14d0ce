#pragma once

#include "base/MemoryLog.h"
#include "client/CCryptogram.h"
#include "client/PathChoice.h"
#include "platform/Clock.h"

#include <map>

/// Whether a peer can be reached at its external address. Hosts see these numbers.
enum LinkStatus : uint8_t { LINK_UNDETERMINED = 0, LINK_DIRECT = 1, LINK_NOT_DIRECT = 2 };

enum class LinkEvent { HelloReceived, DirectPacket, SendFailed };

/// Who a member is and where it was seen.
struct PeerDescription {
    std::string userName; ///< In lower case.
    std::string internalIP;
    std::string externalIP;
    uint16_t externalPort = 0;
    uint16_t mappingPort = 0; ///< A port that its router forwards to it; it pins the external address.
    std::string RegSrvInfo;   ///< Its relay server, as "ip:port".
    std::string Version;
};

/// One member of a group.
class StunNode : public PeerDescription {
public:
    StunNode(PeerDescription description, int32_t life, bool withCrypt);
    StunNode(const StunNode&) = default;
    StunNode& operator=(const StunNode&) = default;
    ~StunNode();

    /// Forgets all that was learnt about the way to the member.
    void Reset();

    /// Returns 0, or -1 when the event means nothing in the present status.
    int change_link_status(LinkEvent event);

    bool isDirect() const { return DirectReach == LINK_DIRECT; }
    bool answersThroughItsServer() const { return IsPath2Reachable && !RegSrvInfo.empty(); }

    /// Empty when the member has named no server.
    std::string serverIP() const { return RegSrvInfo.substr(0, RegSrvInfo.find(':')); }

    WallTime lastHello = platform::now(); ///< Or any other sign that the direct path is open.
    int32_t Life;                         ///< Seconds left.
    PathId CurrPathID = PathId::None;
    LinkStatus DirectReach = LINK_UNDETERMINED;
    bool IsPath2Reachable = false;
    bool SameLan = false;
    std::optional<CCryptogram> crypt;

private:
    void publishLinkStatus() const;

    std::shared_ptr<MemoryLog> m_log;
    uint8_t* m_linkStatusSlot = nullptr;
};

/// The members of one group that the client has met. A node stays where it is until it is replaced or removed.
class CUserGroup {
public:
    using Users = std::map<std::string, StunNode, std::less<>>;

    CUserGroup() = default;
    CUserGroup(const CUserGroup&) = delete;
    CUserGroup& operator=(const CUserGroup&) = delete;

    /// Replaces a node of the same name. Null for a node without a name.
    StunNode* AddNode(const StunNode& node);

    StunNode* FindNodeByName(std::string_view name);

    /// Of several with one address, the one that was added last.
    StunNode* FindNodeByIP(std::string_view internalIP);

    void RemoveNode(const StunNode* node);
    void RemoveEntry(Users::iterator entry);
    void removeAll();

    Users::iterator begin() { return m_users.begin(); }
    Users::iterator end() { return m_users.end(); }

private:
    Users m_users;
    std::map<std::string, StunNode*, std::less<>> m_byInternalIP;
};
