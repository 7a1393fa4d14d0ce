#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

/// Texts by key, read from an INI file. A lookup enters the default of a key that is missing, so the store ends up
/// holding every value that was used. It has no lock.
class CConfigFile {
public:
    /// The default of getInt that makes a key required.
    static constexpr int32_t kRequired = -1;

    explicit CConfigFile(std::string path);
    virtual ~CConfigFile() = default;

    virtual void load();

    /// A null default makes the key required. A required key that is missing is reported to the user.
    std::string getString(std::string_view name, const char* fallback, std::string_view section = {});
    int32_t getInt(std::string_view name, int32_t fallback, std::string_view section = {});

    /// Whether the source could not be read, or lacked a required key.
    bool isIncomplete() const { return m_incomplete; }

protected:
    std::map<std::string, std::string, std::less<>> m_entries;
    bool m_incomplete;
    std::string m_path;

private:
    void parseLine(std::string_view line, std::string& section);
};
