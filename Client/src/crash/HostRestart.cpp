#include "crash/HostRestart.h"

#include "crash/ModulePath.h"

#include <algorithm>

namespace {

constexpr char kDefaultRegistryPath[] = "SOFTWARE\\zorva\\QELClient";
constexpr char kNoClientId[] = "000000000";

} // namespace

bool couldChangeHostArguments(std::string_view id)
{
    const auto isSeparating = [](char byte) {
        return byte == ' ' || byte == '"' || static_cast<unsigned char>(byte) < 0x20 || byte == '\x7F';
    };
    return id.empty() || id.starts_with('-') || id.starts_with('/') || std::ranges::any_of(id, isSeparating);
}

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
              couldChangeHostArguments(id.data()) ? kNoClientId : id.data());

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (CreateProcessA(host.full(), commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}
