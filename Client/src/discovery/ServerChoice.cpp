// CIndexClient: probing the relay servers that the index service named, and choosing among them.
#include "base/Log.h"
#include "base/MemoryLog.h"
#include "discovery/CIndexClient.h"
#include "discovery/IndexProtocol.h"
#include "platform/Endpoint.h"
#include "transport/CStringTokenizer.h"

namespace {

constexpr uint32_t kProbeRounds = 3;
constexpr Millis kStep = 300ms;
constexpr int kStepsPerRound = 3;
constexpr int kStepsForLateAnswers = 10;
constexpr size_t kMergedListLimit = 1000;
constexpr size_t kLongestSlotEntry = 31;

void logBoth(const std::string& line)
{
    ErrorLog("%s", line.c_str());
    DebugLog("%s", line.c_str());
}

std::vector<std::string> entriesOf(const std::string& list)
{
    return CStringTokenizer(list, ';').remainingTokens();
}

const char* firstOrNull(const std::vector<std::string>& entries)
{
    return entries.empty() ? "NULL" : entries.front().c_str();
}

/// False when the entry is not "address:port". An address that is in the table already keeps its first port.
bool addCandidate(IPLinkMaps& table, const std::string& entry)
{
    const auto server = splitHostAndPort(entry);
    if (!server)
        return false;
    logBoth(formatText("Adding TS: %s:%s\n", server->host.c_str(), server->port.c_str()));
    table.candidates.try_emplace(server->host, CLinkTestRecord{.probes = {}, .port = portValue(server->port)});
    return true;
}

/// The candidates that answered. The figures of all go to the log and to the status slot.
ServerRanking rank(const IPLinkMaps& table)
{
    const auto log = statusLog();
    const std::span<char> slot = log ? log->clearedText(kIndexResultSlot) : std::span<char>();

    ServerRanking ranking;
    for (const auto& [address, record] : table.candidates) {
        logBoth(formatText("RTT result(%s): %d\n", address.c_str(), record.sum()));
        const std::string server = addressText(address, record.port);
        if (!record.probes.empty())
            appendToSlot(slot, formatText("%s:%u,", server.c_str(), record.average()).substr(0, kLongestSlotEntry));
        if (record.anyAnswered()) {
            uint32_t key = record.sum();
            while (ranking.contains(key))
                ++key;
            ranking[key] = server;
        }
    }
    return ranking;
}

} // namespace

CIndexClient::Outcome CIndexClient::testStoredList(const std::string& previousList)
{
    const std::vector<std::string> entries = entriesOf(m_owner.settings().getUserKey1());
    progress(16);
    ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 17, pIP_Port=%s\n", firstOrNull(entries));
    IPLinkMaps table;
    for (const std::string& entry : entries)
        if (!addCandidate(table, entry))
            break;
    progress(18);

    for (const bool isSecondPass : {false, true}) {
        if (isSecondPass && !mergePreviousList(table, previousList))
            break;
        if (!probe(table))
            return std::nullopt;
        if (auto result = rankAndPick(table))
            return result;
    }

    serverCache()->ServerNumSuffix = "&ServerNum=6";
    m_owner.RefreshLocalListenPort();
    return Result{};
}

/// Fills the table with the servers that only the previous list has; false when there are none.
bool CIndexClient::mergePreviousList(IPLinkMaps& table, const std::string& previousList)
{
    if (previousList.empty())
        return false;

    std::string list = m_owner.settings().getUserKey1();
    if (previousList.size() + list.size() < kMergedListLimit) {
        const std::vector<std::string> entries = entriesOf(previousList);
        ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 27, pIP_Port=%s\n", firstOrNull(entries));
        for (const std::string& entry : entries) {
            if (list.find(entry) != std::string::npos)
                continue;
            list += entry + ';';
            if (!addCandidate(table, entry))
                break;
        }
        progress(28);
    }
    progress(29);

    if (table.candidates.empty()) {
        progress(30);
        return false;
    }
    m_owner.settings().setUserKey1(list);
    return true;
}

/// False when the search was called off.
bool CIndexClient::probe(IPLinkMaps& table)
{
    DebugLog("Now begin to test the TS servers\n");
    progress(19);
    do {
        if (!pause(1, kStep))
            return false;
    } while (m_owner.AttachIPLinkMaps(table) != 0);

    const bool finished = sendProbeRounds(table);
    m_owner.DetachIPLinkMaps();
    if (finished) {
        DebugLog("End of testing the TS servers\n");
        progress(24);
    }
    return finished;
}

bool CIndexClient::sendProbeRounds(IPLinkMaps& table)
{
    progress(20);
    DebugLog("Now begin to test the TS servers1\n");
    table.LinkTestCounter = kProbeRounds;
    ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 21, IPLinkMaps.LinkTestCounter=%u\n", table.LinkTestCounter);

    for (; table.LinkTestCounter > 0; --table.LinkTestCounter) {
        for (auto& [address, record] : table.candidates) {
            m_owner.SendServerLinkPkt(record, address, record.port);
            if (!m_runFlag)
                return false;
        }
        if (!pause(kStepsPerRound, kStep))
            return false;
    }

    progress(22);
    if (!pause(kStepsForLateAnswers, kStep))
        return false;
    progress(23);
    return true;
}

/// Empties the table into the cache, and takes the best server out again. None when no candidate answered.
std::optional<CIndexClient::Result> CIndexClient::rankAndPick(IPLinkMaps& table)
{
    ServerRanking ranking = rank(table);
    progress(25);
    table.Clear();
    progress(26);

    // Held up to the pick, so that a query never ends with a server that another client has just tested.
    const auto cache = serverCache();
    if (ranking.empty()) {
        cache->NoMoreCacheSuffix = "&NoMoreCache=true";
        return std::nullopt;
    }
    *cache = {std::move(ranking), platform::now(), "", ""};
    progress(31);
    DebugLog("End of comparing the TS servers\n");
    return pick();
}

/// Takes the best server out of the cache. None when the cache is empty.
std::optional<CIndexClient::Result> CIndexClient::pick()
{
    const auto entry = serverCache()->takeBest();
    const auto server = entry ? splitHostAndPort(*entry) : std::nullopt;
    if (!server)
        return std::nullopt;
    ErrorLog("IndexSrv_Query_Thread_Proc_Orig: 34, pIP=%s, pPort=%s\n", server->host.c_str(), server->port.c_str());
    DebugLog("Now using new Server: %s:%s\n", server->host.c_str(), server->port.c_str());
    progress(35);
    return Result{std::string(kIndexSuccess), server->host, server->port};
}
