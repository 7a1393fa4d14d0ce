#include "host/Monitor.h"

#include "crash/GuardedEntry.h"

#include <windows.h>

namespace {

constexpr Millis kPollInterval = 100ms;
constexpr Millis kLongestLogin = 600s;

unsigned handleValue(HWND window)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(window));
}

/// The status last seen before the login ended; none when a logout or another login has removed its client.
std::optional<StunClientStatus> awaitOutcome(LoginId login)
{
    const uint32_t start = platform::tickCount();
    for (std::optional<StunClientStatus> lastSeen;;) {
        ClientUse client = useClientOf(login);
        if (!client)
            return std::nullopt;
        const bool stopped = client->isStopRequested();
        const StunClientStatus status = client->status();
        client.reset();
        if (stopped) // Only a logout stops a client that is online.
            return status == ONLINE_STATUS ? std::nullopt : std::optional(lastSeen.value_or(status));

        lastSeen = status;
        platform::sleepFor(kPollInterval);
        if (status == ONLINE_STATUS || status == REFUSED_STATUS || status == KICKOUT_STATUS ||
            Millis(platform::tickCount() - start) > kLongestLogin)
            return status;
    }
}

bool monitor(HWND window, LoginId login)
{
    const auto status = awaitOutcome(login);
    const bool succeeded = status == ONLINE_STATUS;
    if (succeeded) {
        ErrorLog("VPNLogIn ret true, status: %d\n", ONLINE_STATUS);
    } else if (status) {
        ErrorLog("VPNLogIn ret false, status: %d\n", *status);
        const std::lock_guard guard(libraryLock());
        const bool stillCurrent = useClientOf(login) != nullptr;
        if (stillCurrent)
            VPNLogOut();
    }

    if (window) {
        ErrorLog("Now send WM_USER_VPN_LOGRESULT to %.8X\n", handleValue(window));
        PostMessageA(window, WM_USER_VPN_LOGRESULT, succeeded, 0);
    } else if (succeeded) {
        ErrorLog("hNotiryWindow is NULL, do not send WM_USER_VPN_LOGRESULT\n");
    }
    return succeeded;
}

} // namespace

uint32_t MonitorThreadProc(HWND hNotifyWin, LoginId login)
{
    return runGuarded("DLL_TARN - MonitorThreadProc", [=] { return monitor(hNotifyWin, login); });
}

bool startMonitorThread(HWND hNotifyWin, LoginId login)
{
    ErrorLog("hNotifyWin is NOT NULL(%.8X), start monitor thread!\n", handleValue(hNotifyWin));
    return static_cast<bool>(platform::Thread::start([=] { return MonitorThreadProc(hNotifyWin, login); }));
}
