// The thread of a notice. Crash reports name it after this file.
#include "host/popup/Popup.h"

#include "crash/GuardedEntry.h"
#include "host/popup/CMsgWnd.h"
#include "platform/Thread.h"

namespace {

constexpr size_t kLongestText = 255;

struct Notice {
    std::string title;
    std::string text;
};

uint32_t Msg_ThreadProc_Orig(const Notice& notice)
{
    CMsgWnd window(notice.title, notice.text);
    if (window.ShowPopup()) {
        ShowWindow(window.handle(), SW_SHOWNORMAL);
        UpdateWindow(window.handle());
        window.runMessageLoop();
    }
    return 0;
}

uint32_t Msg_ThreadProc(const Notice& notice)
{
    return runGuarded("Utility - Msg_ThreadProc", [&] { return Msg_ThreadProc_Orig(notice); });
}

} // namespace

void StartMsgThread(std::string_view title, std::string_view text)
{
    const Notice notice{std::string(title.substr(0, kLongestText)), std::string(text.substr(0, kLongestText))};
    platform::Thread::start([notice] { return Msg_ThreadProc(notice); });
}
