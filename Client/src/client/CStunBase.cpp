#include "client/CStunBase.h"

namespace {

/// How often a reliable message is sent before its destination counts as lost.
constexpr int kTries = 30;

} // namespace

CStunBase::CStunBase(const std::string& keyPath)
    : m_settings(std::make_unique<CStunSetting>(keyPath)), m_stop(m_settings->isIncomplete())
{
    const auto checkLife = [this] { CheckUserLife(); };
    m_timers.add_Timer(m_settings->lifeCheckInterval, checkLife, TimerMode::Periodic);
}

int32_t CStunBase::sendTo(const CMessageBuilder& message, FrameKind kind, std::string_view ip, uint16_t port)
{
    // The socket frames in place, and some messages go out twice.
    CBiDirectionString payload(message.buffer());
    return m_socket->sendMessage(payload, kind, ip, port, kTries);
}

int32_t CStunBase::sendTo(const CMessageBuilder& message, FrameKind kind, const PeerDescription& peer)
{
    return sendTo(message, kind, peer.externalIP, peer.externalPort);
}

int32_t CStunBase::sendTo(const CMessageBuilder& message, FrameKind kind, Endpoint to)
{
    return sendTo(message, kind, to.ipText(), to.port);
}

void CStunBase::SendMsgToPeer(const char* payload, char kind, const char* group, const char* user)
{
    StunNode* peer = nullptr;
    CBiDirectionString buffer;
    buffer.push_end_string(payload);
    if (buffer.getLength() > 0 && group && user && FindUserEntry(group, lowerCased(user), &peer))
        m_socket->sendMessage(buffer, FrameKind{kind}, peer->externalIP, peer->externalPort, kTries);
}

bool CStunBase::FindUserEntry(std::string_view group, std::string_view user, StunNode** node)
{
    StunNode* found = FindUserNode(group, user);
    if (found && node)
        *node = found;
    return found != nullptr;
}

StunNode* CStunBase::FindUserNode(std::string_view group, std::string_view user)
{
    const auto entry = m_groups.find(group);
    return entry == m_groups.end() ? nullptr : entry->second.FindNodeByName(user);
}

void CStunBase::RefreshUserLife(std::string_view group, std::string_view user)
{
    if (StunNode* node = FindUserNode(group, user))
        node->Life = m_settings->maxLifeValue;
}

void CStunBase::CheckUserLife()
{
    const auto secondsPassed = static_cast<int32_t>(m_settings->lifeCheckInterval / 1s);
    for (auto& [groupName, group] : m_groups) {
        std::vector<std::string> expired;
        for (auto& [userName, node] : group) {
            if (node.Life > 0)
                node.Life -= secondsPassed;
            else
                expired.push_back(userName);
        }
        for (const std::string& userName : expired)
            KickOut(groupName, userName);
    }
}

void CStunBase::KickOut(std::string_view group, const std::string& user)
{
    VerboseLog("KickOut \"%s\"\n", user.c_str());
    DeleteUser(m_groups.find(group), user);
}

void CStunBase::DeleteUser(Groups::iterator group, const std::string& user)
{
    if (group == m_groups.end())
        return;
    DebugLog("Now delete user:%s\n", user.c_str());
    group->second.RemoveNode(group->second.FindNodeByName(user));
}
