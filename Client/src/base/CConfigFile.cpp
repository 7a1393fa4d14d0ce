#include "base/CConfigFile.h"

#include "base/File.h"
#include "base/Language.h"
#include "base/Text.h"

namespace {

constexpr int kLineBufferSize = 1024;
constexpr size_t kLongestMessage = 99;

std::string mapKey(std::string_view section, std::string_view name)
{
    return std::string(section).append(name);
}

} // namespace

CConfigFile::CConfigFile(std::string path) : m_incomplete(path.empty()), m_path(std::move(path)) {}

void CConfigFile::load()
{
    if (m_path.empty())
        return;

    const File file = openFile(m_path, "r");
    if (!file) {
        m_incomplete = true;
        const std::string text = GetMessageText("ErrorMsgOpenConfigFileFail", "Can not open config file");
        showError((text + ": " + m_path).substr(0, kLongestMessage));
        return;
    }

    std::string section;
    char line[kLineBufferSize];
    while (std::fgets(line, sizeof line, file.get()))
        parseLine(line, section);
}

void CConfigFile::parseLine(std::string_view line, std::string& section)
{
    line = TrimLeft(line.substr(0, line.find('\n')));
    if (line.starts_with('#'))
        return;

    if (line.starts_with('[')) {
        line.remove_prefix(1);
        const std::string_view name = TrimLeft(TrimRight(line.substr(0, line.find(']'))));
        if (!name.empty())
            section = name;
        return;
    }

    while (line.starts_with('='))
        line.remove_prefix(1);
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos && equals + 1 < line.size())
        m_entries[mapKey(section, TrimRight(line.substr(0, equals)))] = TrimLeft(TrimRight(line.substr(equals + 1)));
}

std::string CConfigFile::getString(std::string_view name, const char* fallback, std::string_view section)
{
    if (name.empty())
        return std::string(orEmpty(fallback));

    const std::string key = mapKey(section, name);
    if (const auto entry = m_entries.find(key); entry != m_entries.end())
        return entry->second;
    if (fallback)
        return m_entries[key] = fallback;

    m_incomplete = true;
    const std::string text = GetMessageText("ErrorMsgLackCfgItem", "Lack config item");
    showError((text + " \"" + key + "\"!").substr(0, kLongestMessage));
    return {};
}

int32_t CConfigFile::getInt(std::string_view name, int32_t fallback, std::string_view section)
{
    const std::string fallbackText = std::to_string(fallback);
    const std::string text = getString(name, fallback == kRequired ? nullptr : fallbackText.c_str(), section);
    return !name.empty() && m_entries.contains(mapKey(section, name)) ? decimalValue(text) : fallback;
}
