// The settings and the language file on the system's own registry, sockets and profile reader.
#include "Probe.h"
#include "base/CConfigFile.h"
#include "base/CStunSetting.h"
#include "base/Language.h"
#include "base/MachineIdentity.h"
#include "base/SettingsKey.h"
#include "platform/BlockingSocket.h"
#include "platform/UdpSocket.h"

#include <windows.h>

using namespace std::string_literals;

namespace {

constexpr char kPath[] = "SOFTWARE\\Test";

struct RealSettings : testing::Test {
    RealSettings()
    {
        RegCreateKeyA(HKEY_LOCAL_MACHINE, kPath, &key);
        setSettingsKeyPath(kPath);
    }
    ~RealSettings() override
    {
        RegCloseKey(key);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPath);
    }

    /// Stores exactly these bytes. The system would take in a NUL that followed them.
    void store(const char* name, const std::string& bytes, DWORD type = REG_SZ) const
    {
        const std::string fenced = bytes + '!';
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(fenced.data()), bytes.size()), 0);
    }

    std::string stored(const char* name) const
    {
        char bytes[8192];
        DWORD size = sizeof bytes;
        const bool found = !RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes), &size);
        return {bytes, found ? size : 0};
    }

    platform::WinsockUse winsock;
    HKEY key = nullptr;
};

std::string languageString(const char* section, const char* key, size_t size = 100)
{
    std::string text(size, '?');
    EXPECT_TRUE(GetLanguageString(section, key, text, "default", shippedFile("Language.ini").c_str()));
    return text.c_str();
}

} // namespace

TEST_F(RealSettings, AnOverLongValueIsSkippedAndStaysAsItIs)
{
    const std::string tooLong = std::string(1024, 'x') + '\0';
    store("GUILanguage", tooLong);
    store("VENDOR", tooLong); // To the registry this is "vendor" too.
    store("groupname", std::string(1023, 'g') + '\0');
    store("loginTimerout", "2000\0"s);
    {
        const CStunSetting settings(kPath);
        EXPECT_EQ(settings.language, "Chinese");
        EXPECT_EQ(settings.getGroupName(), std::string(1023, 'g'));
        EXPECT_EQ(settings.loginTimeout, 2s);
    }
    EXPECT_EQ(stored("GUILanguage"), tooLong);
    EXPECT_EQ(stored("vendor"), tooLong);
    EXPECT_EQ(stored("loginTimerout"), "2000\0"s);
    EXPECT_EQ(stored("maxLifeValue"), "31536000\0"s);
}

TEST_F(RealSettings, DataWithoutATerminatorEndsWithItsLastByte)
{
    store("groupname", "a longer name\0"s);
    store("username", "ann");
    store("full", std::string(512, 'x'));
    store("overfull", std::string(513, 'x'));
    ASSERT_EQ(stored("username"), "ann");

    EXPECT_EQ(ReadRegistryValue("full"), std::string(512, 'x'));
    EXPECT_EQ(ReadRegistryValue("overfull"), std::nullopt);
    EXPECT_EQ(loadSetting(kPath, "username"), "ann");
    EXPECT_EQ(CStunSetting(kPath).getUserName(), "ann");
    EXPECT_EQ(stored("username"), "ann\0"s);
}

TEST_F(RealSettings, AValueOfAnotherTypeIsNoSetting)
{
    store("username", "ann\0"s, REG_BINARY);
    EXPECT_EQ(CStunSetting(kPath).getUserName(), "");
    EXPECT_EQ(ReadRegistryValue("username"), "ann");
}

TEST_F(RealSettings, TheLocalPortIsTheFirstFreeOneUpToTheLast)
{
    platform::UdpSocket taken[5];
    const uint16_t ports[] = {18800, 18801, 59999, 60000, 60005};
    for (size_t i = 0; i < std::size(ports); ++i)
        ASSERT_TRUE(taken[i].open(ports[i]));

    for (const auto& [offset, port] : {std::pair{0, 18802}, {-1, 18799}, {41199, 60000}, {41205, 60005}}) {
        WriteRegistryValue("LocalPortOffset", std::to_string(offset));
        const CStunSetting settings(kPath);
        EXPECT_EQ(settings.localPort, port) << offset;
    }
    EXPECT_TRUE(taken[0].open(18802)) << "the probe kept its port";
}

TEST_F(RealSettings, NameTheLanguageFileWhichMayBeMissing)
{
    EXPECT_EQ(GetLanguageFilePath(), GetExeDir() + "//Language.ini");
    WriteRegistryValue("GUILanguageCfgFile", "Missing.ini");
    EXPECT_EQ(GetLanguageFilePath(), GetExeDir() + "//Missing.ini");

    char text[5];
    EXPECT_FALSE(GetLanguageString("OTHER", "Prompt", text, "default"));
    EXPECT_STREQ(text, "defa");
}

TEST(ShippedLanguageFile, HasEveryTextForBothReadersButNoKeyPath)
{
    CConfigFile store(shippedFile("Language.ini"));
    store.load();
    for (const char* key : {"Title_Error", "Title_Message", "ErrorMsgOpenRegFail", "ErrorMsgCloseRegFail",
                            "ErrorMsgSaveSettingFail", "ErrorMsgOpenConfigFileFail", "ErrorMsgLackCfgItem", "LoginSucc",
                            "LoginFailed", "LoginTimeoutNetError", "IndexServerUnknownError", "ErrorMsgWrongPasswd",
                            "ErrorMsgGroupUnavailable", "ErrorMsgNoAvailableServer", "ErrorMsgUnknownError"})
        EXPECT_EQ(languageString("KERNEL", key), store.getString(key, "missing", "KERNEL")) << key;
    for (const char* key : {"Prompt", "InputGroup", "InputUserame", "InputPassword", "GroupInValidChar",
                            "UserInValidChar", "PasswdInValidChar"})
        EXPECT_EQ(languageString("OTHER", key), store.getString(key, "missing", "OTHER")) << key;

    EXPECT_EQ(languageString("KERNEL", "StunClientReg"), "default");
    EXPECT_EQ(languageString("KERNEL", "Title_Error", 4), "Err");
}

TEST(RealMachine, HasTheProcessorsVendorInItsIdentity)
{
    char vendor[64] = {};
    DWORD size = sizeof vendor;
    ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, R"(HARDWARE\DESCRIPTION\System\CentralProcessor\0)", "VendorIdentifier",
                           RRF_RT_REG_SZ, nullptr, vendor, &size),
              0);
    EXPECT_THAT(GetMachineIdentity(), testing::HasSubstr(hexText(vendor, HexCase::Upper)));
}
