#pragma once

#include "host/CurrentClient.h"

/// Watches a login until it has succeeded (1) or failed (0), logs out after a failure, and tells the window, if any.
uint32_t MonitorThreadProc(HWND__* hNotifyWin, LoginId login);

/// Runs it on a thread of its own, which nobody waits for.
bool startMonitorThread(HWND__* hNotifyWin, LoginId login);
