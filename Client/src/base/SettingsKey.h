// The registry key that holds the settings: its root, and single values under it. Safe from any thread.
#pragma once

#include "platform/Registry.h"

#include <optional>
#include <string_view>

/// The key of the client that was made last, by whichever thread.
void setSettingsKeyPath(std::string_view path);
std::string settingsKeyPath();

uint32_t GetOSMajorVersion();

/// The machine's hive, until CopyRegistryKeyToHKCU has succeeded once; from then on the user's.
platform::RegistryRoot GetRegistryRootKey();

/// Moves to the user's hive when the machine's key may not be written.
void CheckRegistryAccess(const std::string& path);
platform::SystemError CopyRegistryKeyToHKCU(const std::string& path);

std::optional<std::string> ReadRegistryValue(const std::string& name, const std::string& path = settingsKeyPath());
void WriteRegistryValue(const std::string& name, const std::string& text, const std::string& path = settingsKeyPath());

/// Opens or makes a key under the current root, with full access, and tells the user when that fails.
bool openKeyOrComplain(platform::RegistryKey& key, const std::string& path, bool* created = nullptr);

/// A value under any key; empty when it cannot be read, which is logged.
std::string loadSetting(const std::string& path, const std::string& name);
