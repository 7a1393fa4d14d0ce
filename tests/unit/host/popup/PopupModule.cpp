// The popup in a library of its own, which the tests load and unload.
#include "host/popup/Popup.h"

extern "C" __declspec(dllexport) void showNotice(const char* title, const char* text)
{
    StartMsgThread(title, text);
}
