#include "crash/CFileVersionInfo.h"

#include "base/Text.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct Translation {
    WORD language;
    WORD codePage;
};

/// Empty when the resource has no such value.
std::span<const char> valueAt(char* resource, const char* path)
{
    void* value = nullptr;
    UINT size = 0;
    if (!resource || !VerQueryValueA(resource, path, &value, &size))
        return {};
    return {static_cast<const char*>(value), size};
}

template <typename Record>
bool readRecord(char* resource, const char* path, Record& out)
{
    const std::span<const char> value = valueAt(resource, path);
    if (value.size() < sizeof out)
        return false;
    std::memcpy(&out, value.data(), sizeof out);
    return true;
}

CFileVersionInfo::Version splitVersion(DWORD mostSignificant, DWORD leastSignificant)
{
    return {HIWORD(mostSignificant), LOWORD(mostSignificant), HIWORD(leastSignificant), LOWORD(leastSignificant)};
}

bool handOut(const char* text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    std::fill_n(buffer, size, '\0');
    copyText({buffer, size - 1}, text);
    return true;
}

} // namespace

CFileVersionInfo::CFileVersionInfo(const char* path)
{
    copyText(m_path, orEmpty(path));
    load();
}

bool CFileVersionInfo::getCompanyName(char* buffer, size_t size) const
{
    return handOut(m_companyName.data(), buffer, size);
}

bool CFileVersionInfo::getProductName(char* buffer, size_t size) const
{
    return handOut(m_productName.data(), buffer, size);
}

bool CFileVersionInfo::getFileDescription(char* buffer, size_t size) const
{
    return handOut(m_fileDescription.data(), buffer, size);
}

bool CFileVersionInfo::load()
{
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(m_path.data(), &unused);
    if (size == 0)
        return false;

    m_data.reset(new (std::nothrow) char[size + 1]());
    VS_FIXEDFILEINFO fixed;
    if (!m_data || !GetFileVersionInfoA(m_path.data(), 0, size, m_data.get()) || !queryFixedInfo(fixed))
        return false;

    m_fileVersion = splitVersion(fixed.dwFileVersionMS, fixed.dwFileVersionLS);
    m_productVersion = splitVersion(fixed.dwProductVersionMS, fixed.dwProductVersionLS);
    queryString("CompanyName", m_companyName);
    queryString("FileDescription", m_fileDescription);
    queryString("ProductName", m_productName);
    return true;
}

bool CFileVersionInfo::queryFixedInfo(VS_FIXEDFILEINFO& out) const
{
    return readRecord(m_data.get(), "\\", out);
}

bool CFileVersionInfo::queryString(const char* name, Text& out) const
{
    out = {};
    Translation first;
    if (!name || !readRecord(m_data.get(), "\\VarFileInfo\\Translation", first))
        return false;

    char path[1025]; // The most that wsprintf writes.
    wsprintfA(path, "\\StringFileInfo\\%04x%04x\\%s", first.language, first.codePage, name);
    const std::span<const char> value = valueAt(m_data.get(), path);
    copyText(out, textIn(value));
    return !value.empty();
}
