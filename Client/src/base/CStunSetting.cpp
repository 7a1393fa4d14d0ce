#include "base/CStunSetting.h"

#include "base/Language.h"
#include "base/Log.h"
#include "base/SettingsKey.h"

#include <array>

namespace {

/// Turns the digits, '.', ':' and ';' of an address list into the letters 'a' to 'n'.
constexpr int kShift = 'a' - '.';

constexpr size_t kValueBufferSize = 1024;
constexpr size_t kLongestServerIP = 19;

/// Keeps a text from showing in the binary. It is no secret.
template <size_t Size>
consteval std::array<char, Size> scrambled(const char (&text)[Size])
{
    std::array<char, Size> bytes{};
    for (size_t i = 0; i + 1 < Size; ++i)
        bytes[i] = static_cast<char>(text[i] + kShift);
    return bytes;
}

constexpr auto kIndexHost1 = scrambled(TARN_INDEX_HOST_1);
constexpr auto kIndexHost2 = scrambled(TARN_INDEX_HOST_2);

} // namespace

CStunSetting::CStunSetting(const std::string& keyPath) : CConfigFile(keyPath)
{
    if (keyPath.empty())
        return;
    load();

    localPort = getLocalPort();
    lifeCheckInterval = Millis(getInt("lifeValueCheckInterval", 10000));
    maxLifeValue = getInt("maxLifeValue", 31536000);
    m_shiftedRelayList = getString("UserKey1", "");
    serverIP = kUnsetAddress;
    groupName = getString("groupname", "");
    userName = getString("username", "");
    password = getString("passwd", "");
    vendor = getString("vendor", "zorva");
    baseDir = getString("base_dir", "");
    languageFilePath = GetLanguageFilePath();
    indexHost1 = ShiftStringBytes(kIndexHost1.data(), -kShift);
    indexHost2 = ShiftStringBytes(kIndexHost2.data(), -kShift);
    m_shiftedIndexAddress = getString("UserKey3", "");
    indexTimeout = getInt("IndexSrvTimerOut", 5);
    heartbeatInterval = Millis(getInt("heartBeatTxInterval", 10000));
    peerHeartbeatInterval = Millis(getInt("heartBeatToPeersTxInterval", 10000));
    loginTimeout = Millis(getInt("loginTimerout", 10000));
    enableEncrypt = getInt("enable_encrypt", 0);
    useDhcpForce = getInt("USE_DHCP_FORCE", 1);
    showDebugMsg = getInt("ShowDebugMsg", 0);
    forceForward = getInt("ForceForward", 0);
    keyValue = getString("IKeyValue", "");
    enableStaticIP = getInt("EnableStaticIP", 0);
    enablePortMapping = getInt("EnableUPNPAutoPortMapping", 1);
    enableRouteDetection = getInt("EnableRouteAutoDetect", 1);
    enablePathSelection = getInt("EnablePathAutoSelection", 1);
    mappingPort = getInt("MappingPort", 0);
    serverVirtualIP = getString("ServerVirtualIP", "");

    DebugLog("EnableStaticIP: %d\n", enableStaticIP);
    DebugLog("EnableUPNPAutoPortMapping: %d\n", enablePortMapping);
    DebugLog("EnableRouteAutoDetect: %d\n", enableRouteDetection);
    DebugLog("EnablePathAutoSelection: %d\n", enablePathSelection);
    DebugLog("ServerVirIP: %s\n", serverVirtualIP.c_str());

    languageFile = getString("GUILanguageCfgFile", "Language.ini");
    language = getString("GUILanguage", "Chinese");
}

CStunSetting::~CStunSetting()
{
    saveAllSetting();
}

void CStunSetting::load()
{
    if (m_path.empty())
        return;
    if (open_registry(m_path) != 0) {
        m_incomplete = true;
        return;
    }
    for (const platform::RegistryValue& value : m_key.values()) {
        if (value.name.size() >= kValueBufferSize || value.bytes.size() > kValueBufferSize)
            m_notWrittenBack.insert(lowerCased(value.name)); // Its default serves instead, but must not replace it.
        else if (value.isText && !value.name.empty() && !value.text().empty())
            m_entries[std::string(TrimRight(value.name))] = value.text();
    }
    close_registry();
}

void CStunSetting::saveAllSetting()
{
    if (m_path.empty())
        return;
    if (open_registry(m_path) != 0) {
        DebugLog("open_registry failed in saveAllSetting!\n");
        return;
    }
    for (const auto& [name, value] : m_entries)
        if (!value.empty() && !m_notWrittenBack.contains(lowerCased(name)))
            writeOrLog(name, value);
    close_registry();
}

void CStunSetting::saveSetting(const std::string& name, const std::string& value)
{
    if (m_path.empty())
        return;
    if (open_registry(m_path) != 0) {
        ErrorLog("open_registry failed in saveAllSetting!\n");
        return;
    }
    writeOrLog(name, value);
    close_registry();
}

void CStunSetting::writeOrLog(const std::string& name, const std::string& value)
{
    if (set_registry_value(name, value) == 0)
        return;
    const std::string key = lowerCased(name); // The registry ignores case.
    const bool secret = key == "passwd" || key == "ikeyvalue";
    ErrorLog("Save %s:%s to registry failed!\n", name.c_str(), secret ? "***" : value.c_str());
}

int CStunSetting::open_registry(const std::string& path)
{
    bool created = false;
    if (!openKeyOrComplain(m_key, path, &created))
        return -1;
    if (created)
        DebugLog("Created new registry entry...\n");
    else
        DebugLog("Opened existing registry entry...\n");
    return 0;
}

int CStunSetting::close_registry()
{
    if (const platform::SystemError error = m_key.close()) {
        showError(GetMessageText("ErrorMsgCloseRegFail", "Unable to open registry") + platform::errorText(error));
        return -1;
    }
    DebugLog("Closed registry entry...\n");
    return 0;
}

int CStunSetting::set_registry_value(const std::string& name, const std::string& value)
{
    if (name.empty() || value.empty())
        return -1;
    if (const platform::SystemError error = m_key.writeText(name, value)) {
        showError(GetMessageText("ErrorMsgSaveSettingFail", "Unable to save setting") + ' ' + name + ':' +
                  platform::errorText(error));
        return -1;
    }
    return 0;
}

void CStunSetting::disownCredentials()
{
    m_notWrittenBack.insert({"groupname", "username", "passwd"});
}

void CStunSetting::store(const std::string& name, const std::string& value)
{
    m_entries[name] = value;
    saveSetting(name, value);
}

std::string CStunSetting::getUserKey1() const
{
    return ShiftStringBytes(m_shiftedRelayList, -kShift);
}

void CStunSetting::setUserKey1(const std::string& servers)
{
    if (servers.empty() || servers == getUserKey1())
        return;
    m_shiftedRelayList = ShiftStringBytes(servers, kShift);
    store("UserKey1", m_shiftedRelayList);
}

std::string CStunSetting::getUserKey3() const
{
    return ShiftStringBytes(m_shiftedIndexAddress, -kShift);
}

void CStunSetting::setUserKey3(const std::string& address)
{
    if (address.empty())
        return;
    m_shiftedIndexAddress = ShiftStringBytes(address, kShift);
    store("UserKey3", m_shiftedIndexAddress);
}

void CStunSetting::SetServerIP(std::string_view ip)
{
    if (!ip.empty())
        serverIP = ip.substr(0, kLongestServerIP);
}

void CStunSetting::SetServerPort(uint16_t port)
{
    serverPort = port;
    store("UserKey2", std::to_string(port));
}
