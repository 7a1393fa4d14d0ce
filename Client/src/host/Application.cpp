// The library's application object: what happens when the host loads and unloads the DLL.
#include "base/BaseDll.h"
#include "base/SharedMemory.h"
#include "host/CurrentClient.h"

#include <winsock2.h>

namespace {

constexpr UINT kSocketsFailedText = 101;

class Application {
public:
    bool InitInstance(HINSTANCE module)
    {
        WSADATA winsock;
        m_socketsStarted = WSAStartup(MAKEWORD(2, 2), &winsock) == 0;
        if (!m_socketsStarted) {
            char text[256] = {};
            LoadStringA(module, kSocketsFailedText, text, sizeof text);
            MessageBoxA(nullptr, text, "DLL_TARN", MB_OK);
            return false;
        }
        // Other processes look for these from the moment the library is loaded.
        runMonitor();
        baseDll();
        return true;
    }

    void ExitInstance(bool processIsEnding) const
    {
        releaseStatusLog(); // Now, while the bridge to QELBase.dll still stands.
        if (m_socketsStarted && !processIsEnding)
            WSACleanup();
    }

private:
    bool m_socketsStarted = false;
};

Application g_application;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        return g_application.InitInstance(module);
    if (reason == DLL_PROCESS_DETACH)
        g_application.ExitInstance(reserved != nullptr);
    return TRUE;
}
