#pragma once

#include "base/CConfigFile.h"
#include "platform/Adapters.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include <atomic>
#include <optional>
#include <set>

constexpr uint16_t kFirstLocalPort = 18800;
constexpr uint16_t kLastLocalPort = 60000;

/// What stands in an address text for "none".
constexpr const char* kUnsetAddress = "0.0.0.0";

/// A client's settings, read from the values of a registry key and all written back when the record is destroyed.
/// It has no lock: the client's lock guards what changes, and only the index thread stores the UserKey values.
class CStunSetting final : public CConfigFile {
public:
    explicit CStunSetting(const std::string& keyPath);
    ~CStunSetting() override;

    // The registry (CStunSetting.cpp)
    void load() override;
    void saveAllSetting();
    void saveSetting(const std::string& name, const std::string& value);
    int open_registry(const std::string& path);
    int close_registry();
    int set_registry_value(const std::string& name, const std::string& value);

    /// Keeps the write-back off the group, the user name and the password, which a later login may have replaced.
    void disownCredentials();

    const std::string& getGroupName() const { return groupName; }
    const std::string& getUserName() const { return userName; }

    /// The relay servers of the last index answer, as "ip:port;" each.
    std::string getUserKey1() const;
    void setUserKey1(const std::string& servers);

    /// The address of the index server that answered last.
    std::string getUserKey3() const;
    void setUserKey3(const std::string& address);

    void SetServerIP(std::string_view ip);
    void SetServerPort(uint16_t port);

    // This machine's place in the network (LocalNetwork.cpp)
    uint16_t getLocalPort();
    static std::string getDefaultGateway(const std::vector<platform::Adapter>& adapters);
    static std::string getLocalAddrOnSubnet(const std::vector<platform::Adapter>& adapters, const std::string& gateway);

    /// The local address on the default gateway's subnet. It and the gateway are in network byte order, 0 for none.
    static uint32_t getLocalAddr(uint32_t* gateway);
    const std::string& GetLocalAddress(uint32_t* gateway);

    /// "port,address,address,": where a member on the same LAN reaches this client.
    std::optional<std::string> getLocalAddrList();

    // (MachineIdentity.cpp)
    const std::string& getMachineId();

    // Read from the registry
    std::string groupName;
    std::string userName;
    std::string password;
    std::string keyValue;
    std::string vendor;
    std::string baseDir;
    std::string serverVirtualIP;
    std::string language;
    std::string languageFile;
    Millis lifeCheckInterval{};
    Millis heartbeatInterval{};
    Millis peerHeartbeatInterval{};
    Millis loginTimeout{};
    int32_t maxLifeValue = 0;
    int32_t indexTimeout = 0;
    int32_t enableEncrypt = 0;
    int32_t useDhcpForce = 0;
    int32_t enableStaticIP = 0;
    int32_t enablePortMapping = 0;
    int32_t enableRouteDetection = 0;
    int32_t enablePathSelection = 0;
    int32_t mappingPort = 0;
    int32_t forceForward = 0;
    std::atomic<int32_t> showDebugMsg{0};

    // Built in, or worked out while the client runs
    std::string indexHost1;
    std::string indexHost2;
    std::string languageFilePath;
    std::string serverIP;
    uint16_t serverPort = 0;
    std::atomic<uint16_t> localPort{0};
    std::string localAddress;
    std::string localAddrList;
    std::string machineId;

private:
    void store(const std::string& name, const std::string& value);
    void writeOrLog(const std::string& name, const std::string& value);

    std::string m_shiftedRelayList;
    std::string m_shiftedIndexAddress;
    std::set<std::string> m_notWrittenBack; ///< In lower case, since the registry ignores case.
    platform::RegistryKey m_key;
};
