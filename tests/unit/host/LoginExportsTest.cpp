// What the built DLL cannot be made to show: threads that do not start, and ten minutes passing.
#include "fakes/FakeClock.h"
#include "fakes/FakeProcess.h"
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
