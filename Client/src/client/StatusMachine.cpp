// CStunClient: the login status, and the one operation that changes it.
#include "client/StatusMachine.h"

#include "base/BaseDll.h"
#include "client/CStunClient.h"

namespace {

constexpr int no = -1;

// clang-format off
constexpr int kTransitions[14][7] = {
    //                               0 ready, 1 registering, 2 online, 3 refused, 4 no server, 5 reserved, 6 kicked out
    /* TX_USER_QUIT_EVENT       */ { no,      0,             0,        no,        no,          no,         no },
    /* TX_LOGIN_EVENT           */ { 1,       no,            no,       no,        no,          no,         no },
    /* CHECK_ONLINE_EVENT       */ { no,      no,            2,        no,        no,          no,         no },
    /* RX_AUTH_SUCCESS_EVENT    */ { no,      2,             no,       no,        no,          no,         no },
    /* RX_AUTH_REFUSED_EVENT    */ { no,      3,             no,       no,        3,           no,         no },
    /* RX_AUTH_TRY_OTHER_EVENT  */ { no,      4,             no,       no,        4,           no,         no },
    /* RX_AUTH_NO_SVRADDR_EVENT */ { 4,       no,            no,       no,        4,           no,         no },
    /* RX_AUTH_TIMEOUT_EVENT    */ { no,      4,             no,       no,        4,           no,         no },
    /* RX_SERVER_QUIT_EVENT     */ { 4,       4,             4,        4,         4,           no,         no },
    /* RX_INDEX_SUCCESS_EVENT   */ { no,      no,            no,       no,        0,           no,         no },
    /* RX_INDEX_FAIL_EVENT      */ { no,      no,            no,       no,        0,           no,         no },
    /* CHECK_SEND_EVENT         */ { no,      no,            2,        no,        no,          no,         no },
    /* RESERVED_EVENT           */ { 5,       5,             5,        5,         5,           no,         no },
    /* RX_KICKOUT_EVENT         */ { 6,       6,             6,        6,         6,           6,          6  },
};
// clang-format on

} // namespace

std::optional<StunClientStatus> nextStatus(StunClientStatus status, StatusAction action)
{
    if (action < TX_USER_QUIT_EVENT || action > RX_KICKOUT_EVENT || status < READY_STATUS || status > KICKOUT_STATUS)
        return std::nullopt;
    const int next = kTransitions[action][status];
    return next == no ? std::nullopt : std::optional(StunClientStatus{next});
}

int CStunClient::change_status(StatusAction action, bool searchIsUnderWay)
{
    const StunClientStatus old = m_status;
    const auto next = nextStatus(old, action);
    if (!next) {
        DebugLog("change_status failed current status:%d action: %d\n", old, action);
        return -1;
    }

    if (*next != old) {
        m_status = *next;
        publishStatus();
        if (old == ONLINE_STATUS)
            publishFailedServer();
        m_statusChanged.release();
    }
    if (*next == SVRQUIT_STATUS && !searchIsUnderWay) {
        ErrorLog("Client's status changed to SVRQUIT_STATUS\n");
        ServerQuit();
    }
    return 0;
}

bool CStunClient::changeStatusOrLog(StatusAction action, Place where)
{
    const bool accepted = change_status(action) == 0;
    if (!accepted)
        logStatusFailure(where);
    return accepted;
}

void CStunClient::logStatusFailure(Place where) const
{
    DebugLog("change_status failed %s\n", describe(where).c_str());
}

std::string CStunClient::describe(Place where) const
{
    return formatText("in function CStunClient::%s(line:%u) of file CStunClient (current status:%d)", where.function,
                      where.line, status());
}

void CStunClient::publishStatus()
{
    if (!m_slots.statusHistory.empty())
        baseDll().AddItemToCircularStringBuffer(m_status, m_slots.statusHistory.data(), kStatusHistorySlot.size);
}

void CStunClient::publishFailedServer()
{
    if (m_currentServer.ip.empty() || m_currentServer.port == 0)
        return;
    const std::string entry = m_currentServer.text() + ';';
    if (textIn(m_slots.failedServers).find(entry) == std::string_view::npos)
        appendToSlot(m_slots.failedServers, entry);
}

int CStunClient::IsStopped()
{
    return m_status == REFUSED_STATUS || m_status == KICKOUT_STATUS ? -1 : 0;
}

void CStunClient::waitForStatusChange(Millis timeout)
{
    // Once the waits are to end, each that wakes passes the release on to the next.
    if (m_statusChanged.acquire(timeout) && m_waitsEnded)
        m_statusChanged.release();
}

void CStunClient::endStatusWaits()
{
    m_waitsEnded = true;
    m_statusChanged.release();
}
