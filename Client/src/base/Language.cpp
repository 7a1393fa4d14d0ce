#include "base/Language.h"

#include "base/CConfigFile.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/SettingsKey.h"
#include "platform/Locks.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr size_t kLongestFileName = 199;
constexpr size_t kLongestResultText = 127;
constexpr size_t kLongestMessage = 1023;

struct LanguageKey {
    const char* name = nullptr;
    const char* fallback = nullptr;
};

constexpr LanguageKey kWrongPassword{"ErrorMsgWrongPasswd", "Wrong username or password!"};
constexpr LanguageKey kGroupUnavailable{"ErrorMsgGroupUnavailable", "Group is unavailable now!"};
constexpr LanguageKey kNoServer{"ErrorMsgNoAvailableServer", "No available server for your group!"};
constexpr LanguageKey kUnknownError{"ErrorMsgUnknownError", "Unknow error!"};

struct ResultText {
    std::string_view code;
    std::string text;
    LanguageKey replacedBy{};
};

/// The last row of a table stands for every other code.
using ResultTable = std::vector<ResultText>;

struct Texts {
    std::unique_ptr<CConfigFile> store;
    bool resultsLoaded = false;

    ResultTable login{
        {"00", "Normal"},
        // 密码错误
        {"01", "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3", kWrongPassword},
        // 组名未开通
        {"02", "\xD7\xE9\xC3\xFB\xCE\xB4\xBF\xAA\xCD\xA8", kGroupUnavailable},
        {"50", "User Login Already"},
        {"51", "The login server return invalid login result code."},
        {"52", "The login server return invalid VPN IP address."},
        {"53", "The login server return invalid VPN netmask."},
        {"54", "Invalid login message;"},
        {"55", "Create login thread failed;"},
        {"56", "Your group is not allowed in this server, try other;"},
        {"99", "Unknow error", kUnknownError},
    };
    ResultTable index{
        // 正常
        {"00", "\xD5\xFD\xB3\xA3"},
        // 用户名或密码错误!
        {"01", "\xD3\xC3\xBB\xA7\xC3\xFB\xBB\xF2\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3!", kWrongPassword},
        // 您所在的组没有可用服务器!
        {"02", "\xC4\xFA\xCB\xF9\xD4\xDA\xB5\xC4\xD7\xE9\xC3\xBB\xD3\xD0\xBF\xC9\xD3\xC3\xB7\xFE\xCE\xF1\xC6\xF7!",
         kNoServer},
        {"99", "Unknow error", kUnknownError},
    };
};

platform::Guarded<Texts> g_texts;
std::atomic<MessageBoxCallback> g_messageBox{nullptr};

std::string resultText(ResultTable Texts::*which, std::optional<std::string_view> code)
{
    LoadResultTexts();
    const auto texts = g_texts.lock();
    const ResultTable& table = (*texts).*which;
    const auto matches = [&](const ResultText& row) { return code && code->starts_with(row.code); };
    return std::find_if(table.begin(), table.end() - 1, matches)->text;
}

} // namespace

std::string GetLanguageFilePath()
{
    return GetExeDir() + "//" +
           ReadRegistryValue("GUILanguageCfgFile").value_or("Language.ini").substr(0, kLongestFileName);
}

void loadLanguageStore(const std::string& path)
{
    g_texts.lock()->store.reset();

    // Loading may show a message box, so it happens outside the lock.
    auto store = std::make_unique<CConfigFile>(path);
    store->load();
    g_texts.lock()->store = std::move(store);
}

std::string GetMessageText(std::string_view key, const char* fallback)
{
    const auto texts = g_texts.lock();
    return texts->store ? texts->store->getString(key, fallback, "KERNEL") : fallback;
}

bool GetLanguageString(const char* section, const char* key, std::span<char> out, const char* fallback,
                       const char* file)
{
    if (out.empty())
        return false;

    const auto firstPath = [] {
        static const std::string path = GetLanguageFilePath();
        return path;
    };
    const std::string path = file ? file : firstPath();
    const bool exists = canRead(path);
    const std::string value = exists ? platform::profileString(path, section, key, fallback, out.size()) : "";
    copyText(out, value.empty() ? orEmpty(fallback) : value);
    return exists;
}

void LoadResultTexts()
{
    const auto texts = g_texts.lock();
    if (texts->resultsLoaded || !texts->store)
        return;
    for (ResultTable* table : {&texts->login, &texts->index})
        for (ResultText& row : *table)
            if (row.replacedBy.name)
                row.text = GetMessageText(row.replacedBy.name, row.replacedBy.fallback).substr(0, kLongestResultText);
    texts->resultsLoaded = true;
}

std::string GetLoginResultText(std::optional<std::string_view> code)
{
    return resultText(&Texts::login, code);
}

std::string GetIndexResultText(std::optional<std::string_view> code)
{
    return resultText(&Texts::index, code);
}

void setMessageBoxCallback(MessageBoxCallback callback)
{
    g_messageBox = callback;
}

void showMessageBox(const std::string& title, const std::string& text)
{
    if (const MessageBoxCallback callback = g_messageBox)
        callback(title.c_str(), text.substr(0, kLongestMessage).c_str());
}

void showMessage(const std::string& text)
{
    showMessageBox(GetMessageText("Title_Message", "Message"), text);
}

void showError(const std::string& text)
{
    showMessageBox(GetMessageText("Title_Error", "Error"), text);
}
