// What the built DLL cannot be made to show: threads that do not start, and ten minutes passing.
#include "base/SettingsKey.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProcess.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeSupportLibrary.h"
#include "fakes/FakeThread.h"
#include "host/CurrentClient.h"

#include <gmock/gmock.h>

class LoginExports : public testing::Test {
protected:
    ~LoginExports() override
    {
        fake::threadsFail = false;
        VPNLogOut();
    }
};

TEST_F(LoginExports, ALoginWithoutAWorkerFailsAndItsClientStillGoesAtTheLogout)
{
    fake::threadsFail = true;
    CStunClient* client = nullptr;
    EXPECT_EQ(LogInVPN("office", "ann", "secret", &client, nullptr), 0);
    EXPECT_EQ(client, nullptr);

    for (int login = 0; login < 2; ++login)
        EXPECT_EQ(VPNLogIn("office", "ann", "secret", nullptr), 0);
    EXPECT_NE(useCurrentClient(), nullptr);
    EXPECT_THAT(fake::openMemoryLogs, testing::SizeIs(1)) << "the logins share one status log";

    VPNLogOut();
    EXPECT_THAT(fake::openMemoryLogs, testing::IsEmpty()) << "a client that lived on would hold it open";
}

TEST_F(LoginExports, ALoginWithoutAnOutcomeIsGivenUpAfterTenMinutesThoughTheTickCountWraps)
{
    fake::time += Millis(UINT32_MAX - platform::tickCount()) - 5min;
    const WallTime start = fake::time;
    EXPECT_EQ(VPNLogIn("office", "ann", "secret", nullptr), 0);
    EXPECT_EQ((fake::time - start) / 1s, 600);
    EXPECT_EQ(useCurrentClient(), nullptr);
    EXPECT_THAT(fake::takeLog(), testing::HasSubstr("VPNLogIn ret false, status: 4\n"));
}

namespace {

std::vector<std::string> g_toTheLogin;
std::vector<std::string> g_toTheInstance;
CStunClient* g_instance = nullptr;

void TARN_CALL showToTheInstance(const char*, const char* text)
{
    g_toTheInstance.emplace_back(text);
}

/// Stands in for another host thread, which makes an instance while the login is under way.
void TARN_CALL showToTheLogin(const char*, const char* text)
{
    if (!g_instance)
        CreateInstance("SOFTWARE\\Elsewhere", &g_instance, showToTheInstance);
    g_toTheLogin.emplace_back(text);
}

} // namespace

TEST_F(LoginExports, AClientMadeWhileTheOldOneGoesLeavesTheLoginItsCallback)
{
    CStunClient* client = nullptr;
    ASSERT_EQ(LogInVPN("office", "ann", "secret", &client, nullptr), 1);
    // Each of the client's own settings that is not written back is a message.
    fake::Key& key = fake::registry[{GetRegistryRootKey(), settingsKeyPath()}];
    key.full = true;

    ASSERT_EQ(LogInVPN("office", "ann", "secret", &client, showToTheLogin), 1);
    ASSERT_NE(g_instance, nullptr) << "the old client went without a message";
    // The new client is made under the login's callback already, so the last message, that it finds no language file,
    // is the login's.
    EXPECT_THAT(g_toTheLogin.back(), testing::HasSubstr("Can not open config file"));
    g_toTheLogin.clear();
    g_toTheInstance.clear(); // What the old client said after the instance was made.
    VPNLogOut();
    key.full = false;
    ReleaseInstance(&g_instance);

    EXPECT_THAT(g_toTheLogin, testing::Contains(testing::HasSubstr("Unable to save setting")));
    EXPECT_THAT(g_toTheInstance, testing::IsEmpty());
}
