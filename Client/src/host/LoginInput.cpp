#include "host/LoginInput.h"

#include "base/BaseDll.h"
#include "base/Language.h"
#include "host/popup/Popup.h"

#include <mbstring.h>

namespace {

constexpr char kDigestMark = '\x01';
constexpr size_t kLongestDigestForm = 255;

bool hasSpace(const std::string& text)
{
    return _mbschr(reinterpret_cast<const unsigned char*>(text.c_str()), ' ') != nullptr;
}

bool isEmpty(const std::string& text)
{
    return text.empty();
}

struct InputCheck {
    bool (*fails)(const std::string&);
    std::string Credentials::*field;
    const char* key;
    const char* fallback;
};

constexpr InputCheck kInputChecks[] = {
    // 组名中不能包含空格！
    {hasSpace, &Credentials::group, "GroupInValidChar",
     "\xD7\xE9\xC3\xFB\xD6\xD0\xB2\xBB\xC4\xDC\xB0\xFC\xBA\xAC\xBF\xD5\xB8\xF1\xA3\xA1"},
    // 用户名中不能包含空格！
    {hasSpace, &Credentials::user, "UserInValidChar",
     "\xD3\xC3\xBB\xA7\xC3\xFB\xD6\xD0\xB2\xBB\xC4\xDC\xB0\xFC\xBA\xAC\xBF\xD5\xB8\xF1\xA3\xA1"},
    // 密码中不能包含空格！
    {hasSpace, &Credentials::password, "PasswdInValidChar",
     "\xC3\xDC\xC2\xEB\xD6\xD0\xB2\xBB\xC4\xDC\xB0\xFC\xBA\xAC\xBF\xD5\xB8\xF1\xA3\xA1"},
    // 请输入组名！
    {isEmpty, &Credentials::group, "InputGroup", "\xC7\xEB\xCA\xE4\xC8\xEB\xD7\xE9\xC3\xFB\xA3\xA1"},
    // 请输入用户名！
    {isEmpty, &Credentials::user, "InputUserame", "\xC7\xEB\xCA\xE4\xC8\xEB\xD3\xC3\xBB\xA7\xC3\xFB\xA3\xA1"},
    // 请输入密码！
    {isEmpty, &Credentials::password, "InputPassword", "\xC7\xEB\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB\xA3\xA1"},
};

// 提示
constexpr const char* kPromptTitle = "\xCC\xE1\xCA\xBE";

std::string promptText(const char* key, const char* fallback)
{
    char text[256];
    GetLanguageString("OTHER", key, text, fallback);
    return text;
}

} // namespace

bool acceptLoginInput(const Credentials& input)
{
    for (const InputCheck& check : kInputChecks) {
        if (check.fails(input.*check.field)) {
            StartMsgThread(promptText("Prompt", kPromptTitle), promptText(check.key, check.fallback));
            return false;
        }
    }
    return true;
}

std::string digestForm(const std::string& password)
{
    const std::string digest = password.starts_with(kDigestMark) ? password : kDigestMark + baseDll().MD5Sum(password);
    return digest.substr(0, kLongestDigestForm);
}
