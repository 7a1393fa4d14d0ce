// How text gets into the report. Only the one thread that writes the report may print.
#pragma once

#include <array>

#include <windows.h>

/// The format of a uintptr_t, at the full width of an address.
#ifdef _WIN64
#define ADDRESS "%016I64x"
#else
#define ADDRESS "%08x"
#endif

/// Adds at most 1024 characters to the pending text. The format is that of the system's wsprintf.
void ReportPrintf(HANDLE report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

/// Writes the pending text.
void flushReport(HANDLE report);

using TimeText = std::array<char, 32>;

/// As local "month/day/year hh:mm:ss", in steps of two seconds; empty for a time that DOS cannot express.
TimeText timeText(const FILETIME& time);
