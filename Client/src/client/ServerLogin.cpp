// CStunClient: the session with the relay server, from "Register" to "UserQuit".
#include "base/Language.h"
#include "base/SharedMemory.h"
#include "client/CStunClient.h"
#include "upnp/PortMapping.h"

#include <utility>

namespace {

// A reliable heartbeat is how the client notices that its server is gone.
constexpr uint32_t kReliableHeartbeatEvery = 3;
constexpr uint32_t kRefreshHeartbeatEvery = 30;
constexpr Millis kRefreshAfterKickAttempt = 15s;

std::atomic<bool> g_firstLogin{true};

/// After any other code, another server is worth a try.
bool isRefusal(std::string_view code)
{
    return code == "01" || code == "02" || code == "05";
}

void showLoginOutcome(const std::string& headline, const LoginAnswer& answer)
{
    // Codes from "50" up are the server's own business.
    const bool concernsUser = answer.code > "00" && answer.code < "50";
    const std::string codeText = GetLoginResultText(answer.code);
    showMessage(headline + '\n' + (concernsUser ? codeText : "") + "\n\n" +
                (answer.resultText.empty() ? "" : answer.resultText + '\n'));
}

} // namespace

void markFirstLogin()
{
    g_firstLogin = true;
}

int CStunClient::SendMsgToSrv(const CMessageBuilder& message, FrameKind kind, bool force)
{
    const std::string& ip = m_settings->serverIP;
    if ((!force && !maySend()) || ip.empty() || ip == kUnsetAddress)
        return -1;
    DebugLog("Now send message to server: %s:%u\n", ip.c_str(), m_settings->serverPort);
    return sendTo(message, kind, ip, m_settings->serverPort) < 0 ? -1 : 0;
}

std::string CStunClient::serverAddressText() const
{
    return addressText(m_settings->serverIP, m_settings->serverPort);
}

bool CStunClient::isServerIP(Ipv4 ip) const
{
    return ip != 0 && parseIpv4(m_settings->serverIP) == ip;
}

bool CStunClient::isServer(Endpoint address) const
{
    return address.port == m_settings->serverPort && isServerIP(address.ip);
}

void CStunClient::ReLoginThread()
{
    DebugLog("Calling SendLoginMsgToSrv %s\n", describe().c_str());
    SendLoginMsgToSrv();
}

void CStunClient::SendLoginMsgToSrv()
{
    if (!changeStatusOrLog(TX_LOGIN_EVENT))
        return;
    m_socket->clearReliableMsgMap(); // Nothing of an earlier session may hold the login up.

    const CMessageBuilder message("Register", {groupName(), userName(), m_settings->password + m_settings->keyValue,
                                               g_firstLogin.exchange(false) ? "1" : "0", m_settings->getMachineId(),
                                               m_settings->language, kCoreVersion});
    SendMsgToSrv(message, kReliable, true);

    deleteLoginTimer();
    const auto onTimeout = [this] { LoginTimeout(); };
    m_loginTimer = m_timers.add_Timer(m_settings->loginTimeout, onTimeout, TimerMode::OneShot);
    DebugLog("Now added login timer %d %s\n", *m_loginTimer, describe().c_str());
}

void CStunClient::deleteLoginTimer(Place where)
{
    if (const auto timer = std::exchange(m_loginTimer, std::nullopt)) {
        m_timers.delete_Timer(*timer);
        DebugLog("Now delete timer %d %s\n", *timer, describe(where).c_str());
    }
}

void CStunClient::LoginTimeout()
{
    ErrorLog("Current status: %d\n", status());
    m_loginTimer.reset();
    if (change_status(RX_AUTH_TIMEOUT_EVENT) != 0) {
        DebugLog("change_status failed in LoginTimeout");
        DebugLog("Current status: %d\n", status());
        return;
    }
    ErrorLog("Received RX_AUTH_TIMEOUT_EVENT, calling change_status %s\n", describe().c_str());
    ErrorLog("Login time out. Current server may be down!\n");
}

void CStunClient::AuthResult(const LoginAnswer& answer)
{
    if (!isFromServer())
        return;
    SetMyPublicIPPort(answer.publicIP, answer.publicPort);

    if (answer.result == "Success") {
        // A host that sees the new status asks for the address at once, so that has to be there first.
        if (m_status == REGISTERING_STATUS)
            *m_virtualIPForHost.lock() = answer.virtualAddress.ip();
        if (changeStatusOrLog(RX_AUTH_SUCCESS_EVENT))
            beginSession(answer);
    } else if (!isRefusal(answer.code)) {
        change_status(RX_AUTH_TRY_OTHER_EVENT);
        DebugLog("Received RX_AUTH_TRY_OTHER_EVENT, calling change_status %s\n", describe().c_str());
    } else if (changeStatusOrLog(RX_AUTH_REFUSED_EVENT)) {
        VerboseLog("Login failed(%s,%s)!\n", GetLoginResultText(answer.code).c_str(), answer.code.c_str());
        showLoginOutcome(GetMessageText("LoginFailed", "Login failed!"), answer);
    }
}

void CStunClient::beginSession(const LoginAnswer& answer)
{
    m_virtualAddress = answer.virtualAddress;
    m_currentServer = {m_settings->serverIP, m_settings->serverPort};
    m_heartbeatCount = 0;
    if (const auto log = statusLog())
        copyText(log->text(kCurrentServerSlot), m_currentServer.text());
    if (answer.MyRank)
        MyRank = static_cast<uint8_t>(decimalValue(*answer.MyRank));
    if (answer.MyMaxPktRate)
        MyMaxPktRate = decimalValue(*answer.MyMaxPktRate);

    if (!std::exchange(m_loggedInBefore, true))
        showLoginOutcome(GetMessageText("LoginSucc", "Login Success!"), answer);
    resetReloginCount();
    forgetAllPeers();
    RequestPortMapping();
    runMonitor().set(kRunMonitorLoggedIn);
    MyRegSrvID.clear();
    SendRequestPeerInfoByName(kReliable);

    if (answer.heartbeatInterval < 1)
        DebugLog("ERROR: The heartbeat interval server given to us is wrong!\n");
    if (!answer.ISPIdentityCode.empty()) {
        ISPIdentityCode = answer.ISPIdentityCode;
        DebugLog("My ISPIdentityCode: %s\n", ISPIdentityCode.c_str());
    }
}

void CStunClient::SetMyPublicIPPort(const std::string& ip, const std::string& port)
{
    if (ip.empty() || port.empty())
        return;
    m_publicIP = ip;
    m_publicPort = portValue(port);
}

void CStunClient::RequestPortMapping()
{
    if (m_publicPort == 0 || !m_settings->enablePortMapping)
        return;
    uint32_t gateway = 0;
    const std::string& address = m_settings->GetLocalAddress(&gateway);
    if (PortMappingCmd_Add("Quillmar_" + address, address, m_publicPort, m_settings->localPort, "UDP", gateway))
        m_mappedPorts.insert(m_publicPort);
}

void CStunClient::SendHeartBeatMsg()
{
    const auto interval = std::chrono::duration_cast<std::chrono::seconds>(m_settings->heartbeatInterval);
    if (changeStatusOrLog(CHECK_ONLINE_EVENT) && platform::now() - interval > m_lastHeartbeat) {
        VerboseLog("Now Send heartbeat to TS Server\n");
        ++m_heartbeatCount;
        sendHeartbeat(m_heartbeatCount % kReliableHeartbeatEvery == 0 ? kReliable : kUnreliable,
                      m_heartbeatCount % kRefreshHeartbeatEvery == 0);
    }
    SendHeartBeatToPeers();
}

void CStunClient::SendRefreshHeartBeatMsg()
{
    if (change_status(CHECK_ONLINE_EVENT) != 0)
        return;
    DebugLog("Now Send refresh heartbeat to TS Server\n");
    sendHeartbeat(kReliable, true);
}

void CStunClient::sendHeartbeat(FrameKind kind, bool refresh)
{
    if (SendMsgToSrv(CMessageBuilder("HearBeat", {groupName(), userName(), refresh ? "1" : "0"}), kind) == 0)
        m_lastHeartbeat = platform::now();
}

void CStunClient::RxServerKickMeOut(const KickRequest& request)
{
    if (!isFromServer() || !isMe(request.member))
        return;

    if (request.kickFlag == "1") {
        DebugLog("Someone(%s:%s) from %s kickout me\n", request.party1.c_str(), request.party2.c_str(),
                 request.partyFrom.c_str());
        if (changeStatusOrLog(RX_KICKOUT_EVENT))
            SendUserQuitToPeers();
        return;
    }

    if (request.kickFlag == "0") {
        DebugLog("Someone(%s:%s) from %s trying to kickout me\n", request.party1.c_str(), request.party2.c_str(),
                 request.partyFrom.c_str());
        if (change_status(CHECK_ONLINE_EVENT) != 0)
            return;
        SendMsgToSrv(CMessageBuilder("KickOutUsr", {request.member.group, request.member.user, request.partyFrom}),
                     kReliable);
    }
    const auto refresh = [this] { SendRefreshHeartBeatMsg(); };
    m_timers.add_Timer(kRefreshAfterKickAttempt, refresh, TimerMode::OneShot);
}

void CStunClient::SendUserQuitMsgToSrv()
{
    SendMsgToSrv(CMessageBuilder("UserQuit", {groupName(), userName()}), kReliable);
    changeStatusOrLog(TX_USER_QUIT_EVENT);
}
