#pragma once

#include "platform/Process.h"

#include <string>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };
enum class RegistryAccess { Read, Write, Full };

struct RegistryValue {
    std::string name;
    std::string bytes; ///< As stored: a terminating NUL may or may not be there.
    bool isText = true;

    std::string text() const { return bytes.substr(0, bytes.find('\0')); }
};

/// Owns an open registry key.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { close(); }

    SystemError open(RegistryRoot root, const std::string& path, RegistryAccess access);

    /// Opens the key, and makes it when it is missing.
    SystemError create(RegistryRoot root, const std::string& path, RegistryAccess access, bool* created = nullptr);

    SystemError close();

    SystemError sizeOf(const std::string& name, size_t& size) const;

    /// Fails when the value is larger than `capacity` bytes.
    SystemError read(const std::string& name, size_t capacity, RegistryValue& value) const;

    SystemError writeText(const std::string& name, const std::string& text) const;

    /// Every value that can be read, whatever its size.
    std::vector<RegistryValue> values() const;

private:
    void* m_key = nullptr;
};

} // namespace platform
