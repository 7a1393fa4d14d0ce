// CStunClient: its life and its main loop.
#include "client/CStunClient.h"

#include "base/Language.h"
#include "base/SharedMemory.h"
#include "client/CMsgDispatcher.h"
#include "upnp/PortMapping.h"

#include <utility>

namespace {

constexpr Millis kIdleWait = 100ms;
constexpr Millis kBusyWait = 10ms;

/// How long a step goes on receiving before the timers and the resends get their turn.
constexpr Millis kReceivePhase = 50ms;

void advanceRunMonitor()
{
    constexpr uint32_t kWrapAt = 0xFFFFFFF0;
    const uint32_t turns = runMonitor().get();
    runMonitor().set(turns < kWrapAt ? turns + 1 : kRunMonitorLoggedIn);
}

} // namespace

CStunClient::CStunClient(const std::string& keyPath) : CStunBase(keyPath)
{
    const std::lock_guard guard(m_lock); // The index thread starts before this returns.
    InitClientState();
    loadLanguageStore(m_settings->languageFilePath);

    m_events = makeEventHandler();
    m_dispatcher = std::make_unique<CMsgDispatcher>(*this);
    uint16_t port = m_settings->localPort;
    m_socket = std::make_unique<CMessageSock>(port, *m_events, *m_dispatcher,
                                              [this](Endpoint destination) { msg_tx_error_dealer(destination); });
    m_settings->localPort = port;
    startTimers();
    m_staticAddress = m_settings->enableStaticIP == 1;

    DebugLog("Server address is empty, so change status to ServerQuit to contact Index server!\n");
    change_status(RX_AUTH_NO_SVRADDR_EVENT);
    DebugLog("Received RX_AUTH_NO_SVRADDR_EVENT, calling change_status %s\n", describe().c_str());
}

void CStunClient::InitClientState()
{
    m_me = {lowerCased(groupName()), lowerCased(userName())};
    *m_virtualIPForHost.lock() = m_virtualAddress.ip();
    AddGroup(groupName());
    m_ownGroup = &m_groups.at(groupName());

    if (const auto log = statusLog()) {
        m_slots = {log, log->clearedText(kStatusHistorySlot), log->clearedText(kFailedServersSlot),
                   log->clearedText(kIntroStateSlot)};
        log->clearedText(kIndexResultSlot);
        if (uint8_t* failures = log->byte(kIndexFailuresSlot))
            *failures = 0;
        publishStatus();
    }
}

void CStunClient::startTimers()
{
    const auto every = [this](Millis period, void (CStunClient::*work)()) {
        m_timers.add_Timer(period, std::bind_front(work, this), TimerMode::Periodic);
    };
    every(5s, &CStunClient::DumpStatus);
    if (m_settings->forceForward == 0)
        every(1s, &CStunClient::RunPathTests);
    every(60s, &CStunClient::RefreshRoutes);
    every(5s, &CStunClient::SendHeartBeatMsg);
}

CStunClient::~CStunClient()
{
    DebugLog("Enter CStunClient::~CStunClient\n");
    {
        const std::lock_guard guard(m_lock); // The index thread may still be at work.
        m_slots.failedServers = {};
        m_slots.introState = {};
        if (m_status == ONLINE_STATUS) {
            SendUserQuitMsgToSrv();
            SendUserQuitToPeers();
        }
    }
    m_routes.RemoveRoute(kDefaultDestination);
    if (!m_mappedPorts.empty())
        PortMappingCmd_Delete(m_mappedPorts, "UDP");
    m_indexClient.reset();

    RemoveGroup(groupName());
    m_routes.waitForThread();
    m_routes.Clear();
    m_socket.reset();
    m_dispatcher.reset();
    m_writeQueue.reset();
    m_events.reset();
    ClearPathTestStats();
    DebugLog("Out CStunClient::~CStunClient\n");
}

void CStunClient::RunEventLoop()
{
    while (!m_stop) {
        advanceRunMonitor();
        RunEventOnce();
    }
}

void CStunClient::RunEventOnce()
{
    // The lock is given up between the phases, so that the host's calls never wait for a whole step.
    const auto runPass = [this](auto pass) {
        const std::lock_guard guard(m_lock);
        m_workLeft |= pass() != 0;
    };
    runPass([this] { return m_socket->ReTransmitDataMsg(); });
    waitForEvents();
    runPass([this] { return m_socket->ReTransmitReliableMsg(); });
    runPass([this] { return m_timers.run_Timers(); });

    const std::lock_guard guard(m_lock);
    m_localAddrList.reset();
    if (IsStopped())
        m_stop = true;
}

void CStunClient::waitForEvents()
{
    if (std::exchange(m_workLeft, false)) {
        m_events->handleEvents(m_lock, kBusyWait);
        return;
    }
    const WallTime start = platform::now();
    for (Millis wait = kIdleWait; wait > 0ms; wait = kReceivePhase - age(start))
        m_events->handleEvents(m_lock, wait);
}

void CStunClient::RefreshRoutes()
{
    if (m_status == ONLINE_STATUS)
        m_routes.ModifyAllRoutes();
}

void CStunClient::SetDebugLevel(int level)
{
    switchDebugLog(level > 0);
    m_settings->showDebugMsg = level > 1;
}
