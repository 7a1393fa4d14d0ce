// The sections of the text report, in their order.
#pragma once

#include "crash/ModulePath.h"

#include <array>

#include <windows.h>

void writeHeadline(HANDLE report, const EXCEPTION_POINTERS& fault, const ModulePath& host, const char* label);
void writeSystem(HANDLE report, const ModulePath& host);
void writeAccessViolation(HANDLE report, const EXCEPTION_RECORD& record);
void writeRegisters(HANDLE report, const CONTEXT& context);
void writeCodeBytes(HANDLE report, const CONTEXT& context);

/// The context must be one of the running thread.
void writeStack(HANDLE report, const CONTEXT& context);

void writeModules(HANDLE report);

struct WindowsName {
    const char* name;
    std::array<char, 32> version; ///< "major.minor.build"; empty when the system does not tell.
};

WindowsName GetWindowsName();
