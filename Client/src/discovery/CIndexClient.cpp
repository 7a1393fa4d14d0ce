#include "discovery/CIndexClient.h"

#include "base/Log.h"
#include "base/MemoryLog.h"
#include "crash/GuardedEntry.h"
#include "discovery/IndexProtocol.h"
#include "discovery/RobustHTTPClient.h"

namespace {

constexpr Millis kRequestTimeout = 10s;
constexpr uint16_t kHttpPort = 80;

// The pause before a cached server is handed out: two seconds.
constexpr int kCachedWaitSteps = 10;
constexpr Millis kCachedWaitStep = 200ms;

void countFailure()
{
    const auto log = statusLog();
    if (uint8_t* failures = log ? log->byte(kIndexFailuresSlot) : nullptr)
        ++*failures;
}

} // namespace

CIndexClient::CIndexClient(IndexQueryOwner& owner, std::string host1, std::string host2, int32_t timeout)
    : m_owner(owner), m_host1(std::move(host1)), m_host2(std::move(host2)), m_timeout(timeout)
{
}

CIndexClient::~CIndexClient()
{
    m_runFlag = false;
    m_thread.join();
}

int CIndexClient::StartQueryThread()
{
    DebugLog("Now start query thread to contact index server!\n");
    m_runFlag = true;
    m_thread = platform::Thread::start([this] { return IndexSrv_Query_Thread_Proc(); });
    if (m_thread)
        return 0;
    ErrorLog("Create IndexSrv_Query_Thread_Proc failed!\n");
    m_runFlag = false;
    return -1;
}

uint32_t CIndexClient::IndexSrv_Query_Thread_Proc()
{
    return runGuarded("CIndexClient - IndexSrv_Query_Thread_Proc", [this] {
        IndexSrv_Query_Thread_Proc_Orig();
        return 0;
    });
}

void CIndexClient::IndexSrv_Query_Thread_Proc_Orig()
{
    progress(1);
    report(findServer());
}

CIndexClient::Outcome CIndexClient::findServer()
{
    progress(2);
    progress(3);
    serverCache()->dropIfExpired();
    progress(4);

    if (!serverCache()->RankedServerCache.empty()) {
        progress(32);
        if (!pause(kCachedWaitSteps, kCachedWaitStep))
            return std::nullopt;
        progress(33);
        // Another client may have taken the last one meanwhile.
        if (auto result = pick())
            return result;
    }
    return m_runFlag ? askIndexService() : std::nullopt;
}

CIndexClient::Outcome CIndexClient::askIndexService()
{
    serverCache()->RankedServerCacheTime = platform::now() - 1800s;
    progress(5);
    DebugLog("Now begin to connect index server to acquire the TSs\n");

    const std::string response = requestServerList();
    const IndexAnswer answer = IndexAnswer::parse(response);
    if (response.empty()) {
        countFailure();
    } else {
        ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 9, sResponse=%s\n", response.c_str());
        ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 10, header=%s, resultCode=%s\n",
                 answer.header.value_or("NULL").c_str(), answer.code.value_or("NULL").c_str());
    }
    if (answer.code != kIndexSuccess) {
        progress(13);
        progress(14);
        return Result{answer.code.value_or(""), "", ""};
    }

    ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 11, tmpIPPort=%s\n", answer.servers.c_str());
    const std::string previousList = m_owner.settings().getUserKey1();
    m_owner.settings().setUserKey1(answer.servers);
    progress(12);
    progress(15);
    return testStoredList(previousList);
}

/// The first valid answer of the index servers, or the empty text.
std::string CIndexClient::requestServerList()
{
    CStunSetting& settings = m_owner.settings();
    RobustHTTPClient http(IsIndexAnswerValid, kRequestTimeout);
    http.AddServer(m_host1, kHttpPort, m_host1);
    http.AddServer(m_host2, kHttpPort, m_host2);
    // The address that answered last serves when name resolution is what has failed.
    if (const std::string lastAddress = settings.getUserKey3(); IsValidIPv4String(lastAddress))
        http.AddServer(lastAddress, kHttpPort, m_host1);
    progress(6);

    IndexQuery query{settings.groupName, settings.userName, "", settings.vendor, ""};
    {
        const auto cache = serverCache();
        query.suffixes = cache->NoMoreCacheSuffix + cache->ServerNumSuffix;
    }
    progress(7);
    DebugLog("RobustHTTPClient : %s\n", query.path().c_str());
    query.password = settings.password; // Only now, to keep it out of the log.

    std::string response = http.Request(query.path());
    ErrorLog("RobustHTTPClient return size: %d\n", static_cast<int>(response.size()));
    progress(8);
    if (!response.empty()) {
        DebugLog("Succeeded in connecting index server: %s\n", response.c_str());
        settings.setUserKey3(ResolveHostToIP(http.GetCurrentServerHost()));
    }
    return response;
}

void CIndexClient::report(const Outcome& outcome)
{
    // Were the flag cleared after the lock is released, a server lost in between would start no new query.
    const std::lock_guard guard(m_owner.clientLock());
    if (!outcome || !m_runFlag) {
        DebugLog("Return due to the RunFlag\n");
        return;
    }
    ErrorLog("Now out CIndexClient::IndexSrv_Query_Thread_Proc\n");
    m_owner.IndexServerContactResult(outcome->code, outcome->server, outcome->port);
    m_runFlag = false;
}

/// Sleeps in steps; false as soon as the search has been called off.
bool CIndexClient::pause(int steps, Millis step) const
{
    for (int i = 0; i < steps && m_runFlag; ++i)
        platform::sleepFor(step);
    return m_runFlag;
}

/// Leaves a trail in the log by which a query that hangs can be placed.
void CIndexClient::progress(int mark)
{
    ErrorLog("IndexSrv_Query_Thread_Proc_Orig: %d\n", mark);
}
