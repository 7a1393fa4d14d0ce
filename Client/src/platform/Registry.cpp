#include "platform/Registry.h"

#include <utility>

#include <windows.h>

namespace platform {
namespace {

HKEY rootKey(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

REGSAM rights(RegistryAccess access)
{
    if (access == RegistryAccess::Full)
        return KEY_ALL_ACCESS;
    return access == RegistryAccess::Read ? KEY_READ : KEY_WRITE;
}

HKEY native(void* key)
{
    return static_cast<HKEY>(key);
}

} // namespace

SystemError RegistryKey::open(RegistryRoot root, const std::string& path, RegistryAccess access)
{
    close();
    HKEY key = nullptr;
    const SystemError error = RegOpenKeyExA(rootKey(root), path.c_str(), 0, rights(access), &key);
    m_key = error ? nullptr : key;
    return error;
}

SystemError RegistryKey::create(RegistryRoot root, const std::string& path, RegistryAccess access, bool* created)
{
    close();
    HKEY key = nullptr;
    DWORD disposition = 0;
    const SystemError error = RegCreateKeyExA(rootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              rights(access), nullptr, &key, &disposition);
    m_key = error ? nullptr : key;
    if (created)
        *created = disposition == REG_CREATED_NEW_KEY;
    return error;
}

SystemError RegistryKey::close()
{
    return m_key ? RegCloseKey(native(std::exchange(m_key, nullptr))) : 0;
}

SystemError RegistryKey::sizeOf(const std::string& name, size_t& size) const
{
    DWORD bytes = 0;
    const SystemError error = RegQueryValueExA(native(m_key), name.c_str(), nullptr, nullptr, nullptr, &bytes);
    size = bytes;
    return error;
}

SystemError RegistryKey::read(const std::string& name, size_t capacity, RegistryValue& value) const
{
    std::string bytes(capacity, '\0');
    auto size = static_cast<DWORD>(capacity);
    DWORD type = 0;
    if (const SystemError error =
            RegQueryValueExA(native(m_key), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size))
        return error;
    bytes.resize(size);
    value = {name, std::move(bytes), type == REG_SZ};
    return 0;
}

SystemError RegistryKey::writeText(const std::string& name, const std::string& text) const
{
    return RegSetValueExA(native(m_key), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

std::vector<RegistryValue> RegistryKey::values() const
{
    constexpr DWORD kLongestName = 32767;

    DWORD count = 0;
    RegQueryInfoKeyA(native(m_key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                     nullptr, nullptr);

    std::vector<RegistryValue> all;
    std::string name(kLongestName, '\0');
    for (DWORD index = 0; index < count; ++index) {
        DWORD length = kLongestName;
        DWORD size = 0;
        RegistryValue value;
        if (!RegEnumValueA(native(m_key), index, name.data(), &length, nullptr, nullptr, nullptr, &size) &&
            !read(name.substr(0, length), size, value))
            all.push_back(std::move(value));
    }
    return all;
}

} // namespace platform
