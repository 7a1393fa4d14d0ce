// Runs in a damaged process: it takes no lock of the library's, writes no log, and allocates only version data.
#pragma once

#include <windows.h>

/// Writes "ERRORLOG.TXT" and "CRASH.DMP" beside the host's executable and starts that in crash-report mode, once in
/// the life of the process. To be called on the faulting thread. Always answers EXCEPTION_CONTINUE_SEARCH.
int WriteCrashReport(EXCEPTION_POINTERS* fault, const char* label);

void WriteMiniDump(HANDLE dump, EXCEPTION_POINTERS* fault);
