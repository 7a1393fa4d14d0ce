// The exports that make, drive and end a client.
#include "base/Language.h"
#include "base/SettingsKey.h"
#include "base/SharedMemory.h"
#include "host/Boundary.h"
#include "host/LoginInput.h"
#include "host/Monitor.h"

#include <utility>

namespace {

constexpr std::pair<const char*, const char*> kRegistryDefaults[] = {
    {"GUILanguage", "Chinese"},
    {"GUILanguageCfgFile", "Language.ini"},
    {"heartBeatTxInterval", "10000"},
    {"IndexSrvTimerOut", "5"},
    {"lifeValueCheckInterval", "10000"},
    {"loginTimerout", "10000"},
    {"maxLifeValue", "31536000"},
    {"ShowDebugMsg", "0"},
    {"USE_DHCP_FORCE", "1"},
    {"base_dir", ".\\"},
    {"enable_encrypt", "0"},
    {"EnableStaticIP", "0"},
    {"vendor", "0"},
};

/// The last accepted password, in digest form. Under the library lock.
std::string g_rememberedPassword;

/// VPNLogIn_Async prepares the registry and the status log. LogInVPN leaves that to whoever installed the product.
enum class Preparation { Full, None };

const char* defaultKeyPath()
{
    const std::string executable = platform::executablePath();
    const auto isNamed = [&](const char* name) { return executable.find(name) != std::string::npos; };
    return isNamed("\\Teskari.exe") && !isNamed("\\Nuvamo.exe") ? R"(SOFTWARE\zorva\qel\Teskari\VpnClient)"
                                                                : R"(SOFTWARE\zorva\qel\Nuvamo\VpnClient)";
}

std::string loginKeyPath()
{
    char path[1024];
    GetLanguageString("KERNEL", "StunClientReg", path, defaultKeyPath());
    return path;
}

void writeRegistryDefaults(const std::string& keyPath)
{
    for (const auto& [name, value] : kRegistryDefaults)
        if (!ReadRegistryValue(name, keyPath))
            WriteRegistryValue(name, value, keyPath);
    WriteRegistryValue("rempasswd", "true", keyPath);
}

/// Replaces the current client by a running one for these credentials. Called with the library lock held.
std::optional<LoginId> logIn(const char* group, const char* user, const char* password, MessageBoxCallback callback,
                             Preparation preparation)
{
    // Named in every access below, since CreateInstance on another thread may set another key meanwhile.
    const std::string keyPath = loginKeyPath();
    setSettingsKeyPath(keyPath);
    if (preparation == Preparation::Full)
        CheckRegistryAccess(keyPath);
    if (!group || !user || (!password && g_rememberedPassword.empty()))
        return std::nullopt;

    runMonitor().set(0);
    setMessageBoxCallback(callback);
    if (preparation == Preparation::Full)
        writeRegistryDefaults(keyPath);
    const Credentials input{group, user, password ? password : g_rememberedPassword};
    if (!acceptLoginInput(input))
        return std::nullopt;
    g_rememberedPassword = digestForm(input.password);

    removeCurrentClient(); // First, since it writes its own credentials back.
    WriteRegistryValue("groupname", input.group, keyPath);
    WriteRegistryValue("username", input.user, keyPath);
    WriteRegistryValue("passwd", g_rememberedPassword, keyPath);
    markFirstLogin();
    // Again, since CreateInstance takes no lock and may have stored its own meanwhile.
    setMessageBoxCallback(callback);
    if (preparation == Preparation::Full)
        holdStatusLog();
    return startCurrentClient(keyPath);
}

} // namespace

int CreateInstance(const char* keyPath, CStunClient** client, MessageBoxCallback callback)
{
    setMessageBoxCallback(callback);
    if (!keyPath || !client)
        return 0;
    return atBoundary(0, [&] {
        runMonitor().set(0);
        ReleaseInstance(client);
        setSettingsKeyPath(keyPath);
        CheckRegistryAccess(keyPath);
        *client = new CStunClient(keyPath);
        return 1;
    });
}

int ReleaseInstance(CStunClient** client)
{
    if (!client || !*client)
        return 0;
    delete std::exchange(*client, nullptr);
    return 1;
}

int RunStunClientEventOnce(CStunClient* client)
{
    return client && atBoundary(0, [&] {
               client->RunEventOnce();
               return 1;
           });
}

int VPNLogIn_Async(const char* group, const char* user, const char* password, MessageBoxCallback callback,
                   HWND__* hNotifyWin)
{
    return atBoundary(0, [&] {
        const std::lock_guard guard(libraryLock());
        const auto login = logIn(group, user, password, callback, Preparation::Full);
        return login && (hNotifyWin ? startMonitorThread(hNotifyWin, *login) : MonitorThreadProc(nullptr, *login));
    });
}

int VPNLogIn(const char* group, const char* user, const char* password, MessageBoxCallback callback)
{
    return VPNLogIn_Async(group, user, password, callback, nullptr);
}

int LogInVPN(const char* group, const char* user, const char* password, CStunClient** client,
             MessageBoxCallback callback)
{
    return atBoundary(0, [&] {
        const std::lock_guard guard(libraryLock());
        const auto login = logIn(group, user, password, callback, Preparation::None);
        if (login && client)
            *client = useCurrentClient().get();
        return login.has_value();
    });
}

int VPNLogOut()
{
    const std::lock_guard guard(libraryLock());
    removeCurrentClient();
    releaseStatusLog();
    return 1;
}

int LogOutVPN(const unsigned int* timeoutMs)
{
    const std::lock_guard guard(libraryLock());
    removeCurrentClient(timeoutMs ? std::optional(Millis(*timeoutMs)) : std::nullopt);
    return 1;
}
