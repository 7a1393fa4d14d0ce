#include "base/SettingsKey.h"

#include "base/Language.h"
#include "base/Log.h"
#include "platform/Locks.h"

#include <atomic>

using platform::RegistryAccess;
using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;
using platform::SystemError;

namespace {

// The registry calls answer a system error code, which is 0 on success: read as a truth value, it says the opposite.
constexpr SystemError kSuccess = 0;
constexpr SystemError kAccessDenied = 5;
constexpr SystemError kInvalidParameter = 87;
constexpr size_t kLongestPath = 1023;
constexpr size_t kCopyBufferSize = 256;
constexpr size_t kReadBufferSize = 512;

platform::Guarded<std::string> g_keyPath;
std::atomic<RegistryRoot> g_root{RegistryRoot::LocalMachine};

bool succeeded(SystemError error)
{
    return error == kSuccess;
}

bool failed(SystemError error)
{
    return error != kSuccess;
}

} // namespace

void setSettingsKeyPath(std::string_view path)
{
    *g_keyPath.lock() = path.substr(0, kLongestPath);
}

std::string settingsKeyPath()
{
    return *g_keyPath.lock();
}

uint32_t GetOSMajorVersion()
{
    return platform::windowsVersion().major;
}

RegistryRoot GetRegistryRootKey()
{
    return g_root;
}

void CheckRegistryAccess(const std::string& path)
{
    if (path.empty() || GetOSMajorVersion() <= 5)
        return;
    // Full access, as the settings record asks for it. The key is closed again at once: only whether it opened counts.
    if (succeeded(RegistryKey().open(RegistryRoot::LocalMachine, path, RegistryAccess::Full)))
        return;
    CopyRegistryKeyToHKCU(path);
}

SystemError CopyRegistryKeyToHKCU(const std::string& path)
{
    if (path.empty())
        return kInvalidParameter;

    RegistryKey from;
    RegistryKey to;
    if (failed(from.open(RegistryRoot::LocalMachine, path, RegistryAccess::Read)) ||
        failed(to.create(RegistryRoot::CurrentUser, path, RegistryAccess::Full)))
        return kAccessDenied;

    for (const RegistryValue& value : from.values())
        if (!value.name.empty() && value.name.size() < kCopyBufferSize && value.bytes.size() <= kCopyBufferSize)
            to.writeText(value.name, value.text());
    g_root = RegistryRoot::CurrentUser;
    return kSuccess;
}

std::optional<std::string> ReadRegistryValue(const std::string& name, const std::string& path)
{
    RegistryKey key;
    RegistryValue value;
    if (name.empty() || failed(key.open(g_root, path, RegistryAccess::Read)) ||
        failed(key.read(name, kReadBufferSize, value)))
        return std::nullopt;
    return value.text();
}

void WriteRegistryValue(const std::string& name, const std::string& text, const std::string& path)
{
    RegistryKey key;
    if (succeeded(key.create(g_root, path, RegistryAccess::Write)))
        key.writeText(name, text);
}

bool openKeyOrComplain(RegistryKey& key, const std::string& path, bool* created)
{
    const SystemError error = key.create(g_root, path, RegistryAccess::Full, created);
    if (failed(error))
        showError(GetMessageText("ErrorMsgOpenRegFail", "Unable to open registry") + platform::errorText(error));
    return succeeded(error);
}

std::string loadSetting(const std::string& path, const std::string& name)
{
    RegistryKey key;
    if (!openKeyOrComplain(key, path))
        return {};

    size_t size = 0;
    RegistryValue value;
    if (const SystemError noSize = key.sizeOf(name, size); failed(noSize))
        DebugLog("Unable to load setting: %s\n", platform::errorText(noSize).c_str());
    else if (const SystemError noValue = key.read(name, size, value); failed(noValue))
        DebugLog("Unable to load setting %s: %s\n", name.c_str(), platform::errorText(noValue).c_str());

    if (const SystemError error = key.close(); failed(error))
        showMessageBox("Error", "Unable to close registry" + platform::errorText(error));
    return value.text();
}
