// How text gets into the report. Only the one thread that writes the report may print.
#pragma once

#include <array>

#include <windows.h>

/// The format of an address or a register, given as uintptr_t.
#ifdef _WIN64
#define HEX_WORD "%016I64x"
#else
#define HEX_WORD "%08x"
#endif

/// Adds at most 1024 characters to the pending text. The format is that of the system's wsprintf.
void ReportPrintf(HANDLE report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

/// Writes the pending text.
void flushReport(HANDLE report);

using TimeText = std::array<char, 32>;

/// As local "month/day/year hh:mm:ss", in steps of two seconds; empty for a time that DOS cannot express.
TimeText timeText(const FILETIME& time);
