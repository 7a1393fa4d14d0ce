#pragma once

#include "base/CStunSetting.h"
#include "discovery/LinkTest.h"
#include "discovery/ServerCache.h"
#include "platform/Thread.h"

/// What a query needs of the client that it works for. All calls come on the query's thread.
class IndexQueryOwner {
public:
    virtual platform::RecursiveLock& clientLock() = 0;
    virtual CStunSetting& settings() = 0;

    /// While a table is attached, the owner writes the answers to its probes into it. -1 while another one is.
    virtual int AttachIPLinkMaps(IPLinkMaps& table) = 0;
    virtual void DetachIPLinkMaps() = 0;
    virtual void SendServerLinkPkt(CLinkTestRecord& record, const std::string& ip, uint16_t port) = 0;

    /// No server has answered, which may be the local port's fault.
    virtual void RefreshLocalListenPort() = 0;

    /// "00" and a server; another code of the index service; or three empty texts when nothing could be reached.
    virtual void IndexServerContactResult(const std::string& code, const std::string& server,
                                          const std::string& port) = 0;

protected:
    ~IndexQueryOwner() = default;
};

/// One search for a relay server, on a thread of its own: from the cache, or else by asking the index service and
/// probing the servers that it names.
class CIndexClient {
public:
    CIndexClient(IndexQueryOwner& owner, std::string host1, std::string host2, int32_t timeout);

    /// Calls the search off and waits for the thread, which does not interrupt an HTTP request. While isRunning, this
    /// must not be done under the client's lock.
    ~CIndexClient();

    /// Returns 0 or -1.
    int StartQueryThread();

    /// Ends under the client's lock, together with the report.
    bool isRunning() const { return m_runFlag; }

private:
    struct Result {
        std::string code;
        std::string server;
        std::string port;
    };

    /// None when the search was called off.
    using Outcome = std::optional<Result>;

    // The query (CIndexClient.cpp)
    uint32_t IndexSrv_Query_Thread_Proc();
    void IndexSrv_Query_Thread_Proc_Orig();
    Outcome findServer();
    Outcome askIndexService();
    std::string requestServerList();
    void report(const Outcome& outcome);
    bool pause(int steps, Millis step) const;
    static void progress(int mark);

    // The candidates (ServerChoice.cpp)
    Outcome testStoredList(const std::string& previousList);
    bool mergePreviousList(IPLinkMaps& table, const std::string& previousList);
    bool probe(IPLinkMaps& table);
    bool sendProbeRounds(IPLinkMaps& table);
    static std::optional<Result> rankAndPick(IPLinkMaps& table);
    static std::optional<Result> pick();

    IndexQueryOwner& m_owner;
    std::string m_host1;
    std::string m_host2;
    [[maybe_unused]] int32_t m_timeout; ///< The setting IndexSrvTimerOut. Requests have a fixed time-out.
    std::atomic<bool> m_runFlag{false};
    platform::Thread m_thread;
};
