// The exports that read the state of the library and of a client, and the few that set a value.
#include "base/BaseDll.h"
#include "base/SettingsKey.h"
#include "base/SharedMemory.h"
#include "host/Boundary.h"
#include "host/CurrentClient.h"
#include "upnp/PortMapping.h"

#include <cstdlib>

namespace {

std::atomic<uint32_t> g_lastRunCount{0};

/// For a buffer whose size is the host's promise.
void storeText(char* out, std::string_view text)
{
    copyText({out, text.size() + 1}, text);
}

/// Returns `size` when the list fits, and else, writing nothing, the size that it needs.
int storeList(char* out, int size, const std::string& list)
{
    if (list.size() >= static_cast<size_t>(size))
        return static_cast<int>(list.size()) + 1;
    storeText(out, list);
    return size;
}

std::string memberEntry(const StunNode& member)
{
    return formatText("%s;%s;%s:%u;%s;%d;%d;%s;", member.userName.c_str(), member.internalIP.c_str(),
                      member.externalIP.c_str(), member.externalPort, pathText(member.CurrPathID).c_str(),
                      member.DirectReach, member.SameLan, member.Version.c_str());
}

} // namespace

int GetStunClientStatus(CStunClient* client)
{
    return client ? client->status() : 0;
}

int GetVPNStatus(int waitMs)
{
    const ClientUse client = useCurrentClient();
    if (!client)
        return 0;
    if (waitMs > 0)
        client->waitForStatusChange(Millis(waitMs));
    const StunClientStatus status = client->status();
    const bool searching = client->isIndexQueryRunning() && (status == READY_STATUS || status == SVRQUIT_STATUS);
    return searching ? INDEX_QUERY_STATUS : status;
}

int GetVPNRunFlag()
{
    return atBoundary(0, [] {
        const uint32_t count = runMonitor().get();
        const bool turned = g_lastRunCount.exchange(count) != count;
        if (!turned)
            ErrorLog("The greak loop paused\n");
        return turned;
    });
}

int GetCoreVersion(char* version)
{
    if (!version)
        return 0;
    storeText(version, kCoreVersion);
    return 1;
}

int GetPopStatus(int* status)
{
    if (!status)
        return 0;
    *status = 1;
    return 1;
}

int GetStunClientIPAndNetmask(CStunClient* client, char* address, int size)
{
    if (!client || !address || size <= 0)
        return 0;
    return atBoundary(0, [&] {
        copyText(std::span(address, size), client->virtualIP());
        return 1;
    });
}

void GetLocalListenPort(const char* keyPath, int* serverPort, int* localPort)
{
    if (orEmpty(keyPath).empty() || !serverPort || !localPort)
        return;
    *serverPort = atBoundary(0, [&] { return decimalValue(loadSetting(keyPath, "UserKey2")); });
    const ClientUse client = useCurrentClient();
    *localPort = client ? client->settings().localPort.load() : kFirstLocalPort;
}

int GetAllMemInfo(char* list, int size)
{
    const ClientUse client = useCurrentClient();
    if (!client || !list || size <= 0)
        return -1;
    return atBoundary(-1, [&] {
        std::string text;
        for (const auto& [internalIP, name] : client->CopyMemberIPMap())
            text += formatText("%s;%s;", name.c_str(), internalIP.c_str());
        if (text.empty())
            return -1;
        const int result = storeList(list, size, text);
        if (result == size)
            std::fill(list + text.size(), list + size, '\0');
        return result;
    });
}

int GetConnectedMemsInfo(char* list, int size)
{
    const ClientUse client = useCurrentClient();
    if (!client || !list || size <= 0)
        return -1;
    return atBoundary(-1, [&] {
        std::string text;
        for (const StunNode& member : client->CopyConnectedMembers())
            text += memberEntry(member);
        return text.empty() ? 0 : storeList(list, size, text);
    });
}

int GetUPNPPortMapping(UPnPMappingResult* result)
{
    return atBoundary(0, [&] { return PortMappingCmd_Get(result, "udp"); });
}

int GetEncryptPair(const char* first, const char* second, char* challenge, char* response)
{
    if (!first || !second || !challenge || !response)
        return 0;
    return atBoundary(0, [&] {
        constexpr size_t kLongestInput = 127;
        const auto digest = [](const std::string& text) { return baseDll().MD5Sum(text.substr(0, kLongestInput)); };
        const std::string stamped =
            digest(first + std::to_string(std::rand())) + std::to_string(platform::now().time_since_epoch() / 1s);
        const std::string answer = digest(stamped + second);
        storeText(challenge, stamped);
        storeText(response, answer);
        return 1;
    });
}

void SetVPNDebugLevel(int level)
{
    atBoundary(0, [&] {
        setDebugLevel(level);
        return 1;
    });
}

void SetFirstLoginFlag()
{
    markFirstLogin();
}
