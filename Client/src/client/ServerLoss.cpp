// CStunClient: noticing that the server is gone, and getting to the next one.
#include "base/Language.h"
#include "client/CStunClient.h"
#include "discovery/IndexProtocol.h"
#include "platform/Resolver.h"

namespace {

constexpr Millis kNewServerDelay = 10ms;
constexpr Millis kRetryDelay = 10s;

// Every fourth attempt since the last login that succeeded waits longer.
constexpr uint32_t kLongDelayEvery = 4;
constexpr Millis kLongDelayWithServer = 30s;
constexpr Millis kLongDelayWithoutServer = 40s;

/// Of the whole process, so that a host which keeps making new clients backs off too.
std::atomic<uint32_t> g_reloginCount{0};

Millis countAttempt(Millis usualDelay, Millis longDelay)
{
    return ++g_reloginCount % kLongDelayEvery == 0 ? longDelay : usualDelay;
}

std::string ResolveHostName(const std::string& name)
{
    if (name.empty())
        return kUnsetAddress;
    const char first = lowerCased(name).front();
    return first >= 'a' && first <= 'z' ? platform::lookUpHost(name).value_or(kUnsetAddress) : name;
}

} // namespace

void CStunClient::resetReloginCount()
{
    g_reloginCount = 0;
}

void CStunClient::RxServerQuit()
{
    DebugLog("ServerQuit received from: %s:%u\n", sender().ipText().c_str(), sender().port);
    if (!isFromServer())
        return;
    DebugLog("Calling ServerQuit to relogin\n");
    ServerQuit();
}

void CStunClient::msg_tx_error_dealer(Endpoint destination)
{
    DebugLog("Message send to %s:%d failed\n", destination.ipText().c_str(), destination.port);

    // A login that gets no answer is left to its own time-out.
    if (!isServer(destination) || m_status == REGISTERING_STATUS) {
        armReIntroduction(destination);
        return;
    }
    DebugLog("Message send to server failed, server may crash!\n");
    change_status(RX_SERVER_QUIT_EVENT);
    DebugLog("Received RX_SERVER_QUIT_EVENT, calling change_status %s\n", describe().c_str());
}

void CStunClient::ServerQuit()
{
    DebugLog("Entering CStunClient::ServerQuit to contact index server\n");
    if (change_status(RX_SERVER_QUIT_EVENT, true) != 0) {
        logStatusFailure();
        return;
    }
    DebugLog("Received RX_SERVER_QUIT_EVENT, calling change_status %s\n", describe().c_str());
    ContactIndexServer();
}

void CStunClient::ContactIndexServer()
{
    if (m_indexClient && m_indexClient->isRunning()) {
        DebugLog("Contacting index server is in progress!\n");
        return;
    }
    DebugLog("Try to contact index server to get a new server address!\n");
    m_indexClient.reset();
    deleteLoginTimer();

    m_indexClient =
        std::make_unique<CIndexClient>(*this, m_settings->indexHost1, m_settings->indexHost2, m_settings->indexTimeout);
    m_indexQueryRunning = true;
    m_routes.RemoveRoute(kDefaultDestination);
    if (m_indexClient->StartQueryThread() == 0)
        return;

    DebugLog("add_Timer for ReLoginThread\n");
    m_indexQueryRunning = false;
    changeStatusOrLog(RX_INDEX_FAIL_EVENT);
    scheduleRelogin(kRetryDelay);
}

void CStunClient::IndexServerContactResult(const std::string& code, const std::string& server, const std::string& port)
{
    const std::lock_guard guard(m_lock);
    m_indexQueryRunning = false;

    if (!code.empty() && code != kIndexSuccess) {
        change_status(code == "01" ? RX_AUTH_REFUSED_EVENT : RX_INDEX_FAIL_EVENT);
        showError(GetIndexResultText(code));
        return;
    }

    Millis delay{};
    if (code == kIndexSuccess && !server.empty() && !port.empty()) {
        changeStatusOrLog(RX_INDEX_SUCCESS_EVENT);
        delay = countAttempt(server == m_settings->serverIP ? kRetryDelay : kNewServerDelay, kLongDelayWithServer);
        DebugLog("Now try to login to the new server: %s:%s!\n", server.c_str(), port.c_str());
        m_settings->SetServerIP(ResolveHostName(server));
        m_settings->SetServerPort(portValue(port));
    } else {
        change_status(RX_INDEX_FAIL_EVENT);
        if (!m_loggedInBefore)
            showError(GetMessageText("LoginTimeoutNetError", "Login timeout, there may be problem with network!"));
        DebugLog("Contact current login server and index server failed!\n");
        delay = countAttempt(kRetryDelay, kLongDelayWithoutServer);
    }
    DebugLog("Adding timer(%d) for CStunClient::ReLoginThread %s\n", static_cast<int>(delay.count()),
             describe().c_str());
    scheduleRelogin(delay);
}

void CStunClient::scheduleRelogin(Millis delay)
{
    const auto logIn = [this] { ReLoginThread(); };
    m_timers.add_Timer(delay, logIn, TimerMode::OneShot);
}

void CStunClient::RefreshLocalListenPort()
{
    ErrorLog("Entering RefreshLocalListenPort\n");
    std::unique_lock guard(m_lock);

    // While a peer may still reach this port, the port is not what is wrong.
    const auto mayReachUs = [](const auto& entry) { return entry.second.DirectReach != LINK_NOT_DIRECT; };
    if (std::none_of(m_ownGroup->begin(), m_ownGroup->end(), mayReachUs)) {
        ErrorLog("LocalListenPort refreshed\n");
        const uint16_t old = m_settings->localPort;
        uint16_t port = old;
        do
            ++port;
        while ((port == 0 || !m_socket->reopenSocket(port)) && port != old);
        m_settings->localPort = port;
        m_localAddrList.reset(); // It begins with the port.
    }
    guard.unlock();
    ErrorLog("Exiting RefreshLocalListenPort\n");
}
