#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <windows.h>

/// What an executable file's version resource says. Whatever the resource lacks is zero or empty.
class CFileVersionInfo {
public:
    using Version = std::array<uint16_t, 4>; ///< Major, minor, build, revision.

    explicit CFileVersionInfo(const char* path);

    void getFileVersion(Version& out) const { out = m_fileVersion; }
    void getProductVersion(Version& out) const { out = m_productVersion; }

    /// Each clears the buffer and gives at most `size` - 2 characters of the first translation's text.
    bool getCompanyName(char* buffer, size_t size) const;
    bool getProductName(char* buffer, size_t size) const;
    bool getFileDescription(char* buffer, size_t size) const;

private:
    using Text = std::array<char, 520>;

    bool load();
    bool queryFixedInfo(VS_FIXEDFILEINFO& out) const;
    bool queryString(const char* name, Text& out) const;

    std::unique_ptr<char[]> m_data;
    Version m_fileVersion{};
    Version m_productVersion{};
    Text m_path{};
    Text m_companyName{};
    Text m_productName{};
    Text m_fileDescription{};
};
