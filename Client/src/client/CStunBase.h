#pragma once

#include "base/CStunSetting.h"
#include "base/Log.h"
#include "client/PeerTable.h"
#include "transport/CMessageSock.h"
#include "transport/CTimerList.h"
#include "transport/MessageFields.h"

/// A debug line that also needs the setting ShowDebugMsg. For use inside the client's members.
#define VerboseLog(...) (m_settings->showDebugMsg ? DebugLog(__VA_ARGS__) : void())

/// The message and peer machinery of a client, without the login.
class CStunBase {
public:
    // The order of the virtual operations is part of the handle that hosts hold.

    /// Non-zero when the client has reached a final status.
    virtual int IsStopped() { return 0; }

    /// Sends a payload, fields and all, to a member's external address. It takes no lock: no step may be running.
    virtual void SendMsgToPeer(const char* payload, char kind, const char* group, const char* user);

    virtual void EmptyHook() {}
    virtual ~CStunBase() = default;
    virtual void RxDataMsg(PacketPtr frame, Endpoint sender) = 0;

    // Any thread may call these two.
    void requestStop() { m_stop = true; }
    bool isStopRequested() const { return m_stop; }

    /// Where the message that is being handled came from.
    Endpoint sender() const { return m_socket->lastSender(); }

protected:
    using Groups = std::map<std::string, CUserGroup, std::less<>>;

    explicit CStunBase(const std::string& keyPath);

    /// Returns a negative number when the socket refuses the message.
    int32_t sendTo(const CMessageBuilder& message, FrameKind kind, std::string_view ip, uint16_t port);
    int32_t sendTo(const CMessageBuilder& message, FrameKind kind, const PeerDescription& peer);
    int32_t sendTo(const CMessageBuilder& message, FrameKind kind, Endpoint to);

    bool FindUserEntry(std::string_view group, std::string_view user, StunNode** node);
    StunNode* FindUserNode(std::string_view group, std::string_view user);
    void RefreshUserLife(std::string_view group, std::string_view user);
    void CheckUserLife();
    void KickOut(std::string_view group, const std::string& user);
    void DeleteUser(Groups::iterator group, const std::string& user);

    Groups m_groups;
    platform::RecursiveLock m_lock;
    std::unique_ptr<CStunSetting> m_settings;
    std::unique_ptr<EventHandler> m_events;
    std::unique_ptr<CMsgHandler> m_dispatcher;
    std::unique_ptr<CMessageSock> m_socket;
    CTimerList m_timers;
    uint32_t m_nextMsgId = 0;
    std::atomic<bool> m_stop;
};
