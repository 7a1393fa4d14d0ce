#include "crash/HostRestart.h"

#include "base/Text.h"
#include "crash/ModulePath.h"

#include <algorithm>

namespace {

constexpr char kDefaultRegistryPath[] = "SOFTWARE\\zorva\\QELClient";
constexpr char kNoClientId[] = "000000000";

/// Whether a program finds the text on its command line as one argument, and not as an option.
bool isPlainArgument(std::string_view text)
{
    return !text.empty() && !text.starts_with('-') && !text.starts_with('/') &&
           std::ranges::all_of(text, [](char byte) { return isPrintable(byte) && byte != ' ' && byte != '"'; });
}

} // namespace

// The settings helpers are no use here: they allocate, and they log under a lock.
CrashClientId GetCrashClientId()
{
    char path[1024] = {};
    GetPrivateProfileStringA("Registry", "RegistryPath", kDefaultRegistryPath, path, sizeof path,
                             ModulePath::ofHost().sibling("Language.ini").data());
    HKEY key = nullptr;
    if (!*path || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};

    CrashClientId id{};
    DWORD size = sizeof id;
    DWORD type = REG_NONE;
    const LSTATUS status =
        RegQueryValueExA(key, "ZoClientId", nullptr, &type, reinterpret_cast<BYTE*>(id.data()), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ && id.back() == '\0' ? id : CrashClientId{};
}

void StartHostInCrashReportMode()
{
    const ModulePath host = ModulePath::ofHost();
    if (!host)
        return;

    const CrashClientId id = GetCrashClientId();
    char commandLine[1025]; // The most that wsprintf writes.
    wsprintfA(commandLine, "\"%s\" -CrashReport %s QEL.log ", host.full(),
              isPlainArgument(id.data()) ? id.data() : kNoClientId);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (CreateProcessA(host.full(), commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}
