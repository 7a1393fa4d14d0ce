#include "client/PeerTable.h"

#include "base/Log.h"

namespace {

constexpr std::optional<LinkStatus> kInvalid;

// clang-format off
constexpr std::optional<LinkStatus> kNextLinkStatus[3][3] = {
    //                    undetermined  direct           not direct
    /* HelloReceived */ { LINK_DIRECT,  LINK_DIRECT,     LINK_DIRECT },
    /* DirectPacket  */ { LINK_DIRECT,  LINK_DIRECT,     LINK_DIRECT },
    /* SendFailed    */ { kInvalid,     LINK_NOT_DIRECT, kInvalid    },
};
// clang-format on

} // namespace

StunNode::StunNode(PeerDescription description, int32_t life, bool withCrypt)
    : PeerDescription(std::move(description)), Life(life)
{
    if (!userName.empty()) {
        m_log = std::make_shared<MemoryLog>(userName.c_str());
        m_linkStatusSlot = m_log->byte(kLinkStatusSlot);
        publishLinkStatus();
    }
    if (withCrypt)
        crypt.emplace(true);
}

StunNode::~StunNode()
{
    if (DirectReach != LINK_UNDETERMINED)
        DebugLog("Des of StunNode\n");
}

void StunNode::Reset()
{
    DirectReach = LINK_UNDETERMINED;
    CurrPathID = PathId::None;
    IsPath2Reachable = false;
    SameLan = false;
    Version.clear();
    mappingPort = 0;
    crypt.reset();
    m_linkStatusSlot = nullptr;
    m_log.reset();
}

int StunNode::change_link_status(LinkEvent event)
{
    const auto next = kNextLinkStatus[static_cast<int>(event)][DirectReach];
    if (!next)
        return -1;
    DirectReach = *next;
    publishLinkStatus();
    return 0;
}

void StunNode::publishLinkStatus() const
{
    if (m_linkStatusSlot)
        *m_linkStatusSlot = DirectReach;
}

StunNode* CUserGroup::AddNode(const StunNode& node)
{
    if (node.userName.empty())
        return nullptr;
    RemoveNode(FindNodeByName(node.userName));
    StunNode* added = &m_users.emplace(node.userName, node).first->second;
    if (!added->internalIP.empty())
        m_byInternalIP[added->internalIP] = added;
    return added;
}

StunNode* CUserGroup::FindNodeByName(std::string_view name)
{
    const auto entry = m_users.find(name);
    return entry == m_users.end() ? nullptr : &entry->second;
}

StunNode* CUserGroup::FindNodeByIP(std::string_view internalIP)
{
    const auto entry = m_byInternalIP.find(internalIP);
    return entry == m_byInternalIP.end() ? nullptr : entry->second;
}

void CUserGroup::RemoveNode(const StunNode* node)
{
    if (node)
        RemoveEntry(m_users.find(node->userName));
}

void CUserGroup::RemoveEntry(Users::iterator entry)
{
    // The address may have passed to another member since.
    const StunNode& node = entry->second;
    if (FindNodeByIP(node.internalIP) == &node)
        m_byInternalIP.erase(node.internalIP);
    m_users.erase(entry);
}

void CUserGroup::removeAll()
{
    m_byInternalIP.clear();
    m_users.clear();
}
