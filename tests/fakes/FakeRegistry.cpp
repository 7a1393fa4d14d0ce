#include "fakes/FakeRegistry.h"

namespace platform {
namespace {

constexpr SystemError kNotFound = 2;
constexpr SystemError kDenied = 5;
constexpr SystemError kTooLarge = 234;

fake::Key& keyAt(void* key)
{
    return *static_cast<fake::Key*>(key);
}

} // namespace

SystemError RegistryKey::open(RegistryRoot root, const std::string& path, RegistryAccess access)
{
    return fake::registry.contains({root, path}) ? create(root, path, access) : kNotFound;
}

SystemError RegistryKey::create(RegistryRoot root, const std::string& path, RegistryAccess access, bool* created)
{
    const auto [entry, isNew] = fake::registry.try_emplace({root, path});
    if (created)
        *created = isNew;
    if (entry->second.readOnly && access != RegistryAccess::Read)
        return kDenied;
    m_key = &entry->second;
    return 0;
}

SystemError RegistryKey::close()
{
    m_key = nullptr;
    return 0;
}

SystemError RegistryKey::sizeOf(const std::string& name, size_t& size) const
{
    if (!keyAt(m_key).values.contains(name))
        return kNotFound;
    size = keyAt(m_key).values[name].size() + 1;
    return 0;
}

SystemError RegistryKey::read(const std::string& name, size_t capacity, RegistryValue& value) const
{
    size_t size = 0;
    if (const SystemError error = sizeOf(name, size))
        return error;
    if (size > capacity)
        return kTooLarge;
    value = {name, keyAt(m_key).values[name] + '\0'};
    return 0;
}

SystemError RegistryKey::writeText(const std::string& name, const std::string& text) const
{
    if (keyAt(m_key).full)
        return kDenied;
    keyAt(m_key).values[name] = text;
    return 0;
}

std::vector<RegistryValue> RegistryKey::values() const
{
    std::vector<RegistryValue> all;
    for (const auto& [name, text] : keyAt(m_key).values)
        all.push_back({name, text + '\0'});
    return all;
}

} // namespace platform
