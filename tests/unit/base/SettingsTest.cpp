#include "Helpers.h"
#include "base/CStunSetting.h"
#include "base/Log.h"
#include "base/SettingsKey.h"
#include "fakes/FakeProcess.h"
#include "fakes/FakeRegistry.h"

using platform::RegistryRoot;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

using Values = std::map<std::string, std::string>;

constexpr char kPath[] = "SOFTWARE\\Test";

struct Settings : testing::Test {
    Settings() { fake::takeLog(); }
    ~Settings() override { fake::registry.clear(); }

    fake::Key& key = fake::machineKey(kPath);
    MessageBoxes boxes;
};

} // namespace

TEST_F(Settings, TheFirstShutdownWritesEveryDefaultThatIsNotEmpty)
{
    EXPECT_FALSE(CStunSetting(kPath).isIncomplete());
    EXPECT_EQ(key.values, (Values{{"LocalPortOffset", "0"},
                                  {"lifeValueCheckInterval", "10000"},
                                  {"maxLifeValue", "31536000"},
                                  {"vendor", "zorva"},
                                  {"IndexSrvTimerOut", "5"},
                                  {"heartBeatTxInterval", "10000"},
                                  {"heartBeatToPeersTxInterval", "10000"},
                                  {"loginTimerout", "10000"},
                                  {"enable_encrypt", "0"},
                                  {"USE_DHCP_FORCE", "1"},
                                  {"ShowDebugMsg", "0"},
                                  {"ForceForward", "0"},
                                  {"EnableStaticIP", "0"},
                                  {"EnableUPNPAutoPortMapping", "1"},
                                  {"EnableRouteAutoDetect", "1"},
                                  {"EnablePathAutoSelection", "1"},
                                  {"MappingPort", "0"},
                                  {"GUILanguageCfgFile", "Language.ini"},
                                  {"GUILanguage", "Chinese"}}));
    EXPECT_THAT(boxes.shown, IsEmpty());
}

TEST_F(Settings, StoredValuesAreUsedAndKeptButAnEmptyOneCountsAsMissing)
{
    key.values = {{"heartBeatTxInterval", "2000"}, {"username \t", "ann"}, {"foreign", "x"}, {"loginTimerout", ""}};
    {
        const CStunSetting settings(kPath);
        EXPECT_EQ(settings.heartbeatInterval, 2s);
        EXPECT_EQ(settings.getUserName(), "ann");
        EXPECT_EQ(settings.loginTimeout, 10s);
        key.values.clear();
    }
    EXPECT_THAT(key.values,
                testing::IsSupersetOf(Values{{"heartBeatTxInterval", "2000"}, {"username", "ann"}, {"foreign", "x"}}));
}

TEST_F(Settings, CachedAddressesAreStoredAtOnceShiftedButPrintable)
{
    const std::string servers = "198.51.100.234:9076;";
    CStunSetting settings(kPath);
    settings.setUserKey1(servers);
    settings.setUserKey3("203.0.113.7");
    settings.SetServerPort(9000);

    EXPECT_THAT(key.values["UserKey1"], AllOf(Not(servers), Each(testing::Truly(isPrintable))));
    EXPECT_EQ(key.values["UserKey2"], "9000");
    EXPECT_EQ(CStunSetting(kPath).getUserKey1(), servers);
    EXPECT_EQ(CStunSetting(kPath).getUserKey3(), "203.0.113.7");

    // An unchanged list is not written again, an unchanged index address is, and an empty text changes nothing.
    key.values.clear();
    settings.setUserKey1(servers);
    settings.setUserKey3("203.0.113.7");
    settings.setUserKey1("");
    settings.setUserKey3("");
    EXPECT_THAT(key.values, ElementsAre(testing::Key("UserKey3")));
    EXPECT_EQ(settings.getUserKey1(), servers);
    EXPECT_EQ(settings.getUserKey3(), "203.0.113.7");
}

TEST_F(Settings, AKeyThatCannotBeOpenedIsReportedAndGivesTheDefaults)
{
    key.values = {{"vendor", "other"}};
    key.readOnly = true;
    const CStunSetting settings(kPath);
    EXPECT_TRUE(settings.isIncomplete());
    EXPECT_EQ(settings.vendor, "zorva");
    EXPECT_THAT(boxes.shown, ElementsAre("Error|Unable to open registry<error 5>"));
}

TEST_F(Settings, WithoutAPathTheRegistryIsNotTouched)
{
    fake::registry.clear();
    EXPECT_TRUE(CStunSetting("").isIncomplete());
    EXPECT_THAT(fake::registry, IsEmpty());
}

TEST_F(Settings, FailedWritesAreReportedWithoutTheSecrets)
{
    key.values = {{"passwd", "secret 1"}, {"IKeyValue", "secret 2"}, {"PassWd", "secret 3"}, {"username", "ann"}};
    key.full = true;
    switchDebugLog(true);
    std::make_unique<CStunSetting>(kPath).reset();
    switchDebugLog(false);

    EXPECT_THAT(fake::takeLog(), AllOf(HasSubstr("Save passwd:*** to registry failed!\n"),
                                       HasSubstr("Save username:ann to registry failed!\n"), Not(HasSubstr("secret"))));
    EXPECT_THAT(boxes.shown,
                AllOf(Contains("Error|Unable to save setting passwd:<error 5>"), Each(Not(HasSubstr("secret")))));
}

TEST_F(Settings, MoveToTheUsersHiveOnlyWhenTheMachinesKeyIsReadOnly)
{
    inNewProcess([] {
        const Values stored{{"fits", std::string(255, 'x')}, {"long", std::string(256, 'x')}, {"vendor", "other"}};
        fake::Key& machine = fake::machineKey(kPath);
        machine.values = stored;

        CheckRegistryAccess(kPath);
        CheckRegistryAccess("SOFTWARE\\Missing");
        machine.readOnly = true;
        fake::windows.major = 5;
        CheckRegistryAccess(kPath);
        EXPECT_EQ(GetRegistryRootKey(), RegistryRoot::LocalMachine);

        fake::windows.major = 6;
        CheckRegistryAccess(kPath);
        setSettingsKeyPath(kPath);
        WriteRegistryValue("username", "ann");
        const fake::Key& user = fake::registry[{RegistryRoot::CurrentUser, kPath}];
        EXPECT_EQ(user.values, (Values{{"fits", stored.at("fits")}, {"username", "ann"}, {"vendor", "other"}}));
        EXPECT_EQ(CStunSetting(kPath).getUserName(), "ann");
        EXPECT_EQ(machine.values, stored);
    });
}
