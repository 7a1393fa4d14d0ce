#include "crash/CrashReport.h"

#include "crash/FaultFrames.h"
#include "crash/HostRestart.h"
#include "crash/ReportSections.h"
#include "crash/ReportText.h"
#include "platform/Handle.h"

#include <atomic>

#include <dbghelp.h>

namespace {

constexpr char kReportName[] = "ERRORLOG.TXT";
constexpr char kDumpName[] = "CRASH.DMP";

std::atomic<bool> firstCall = true;
std::atomic<bool> finished = false;

/// A second fault that went on at once would end the process in the middle of the report. The wait is bounded, since
/// the waiting thread may hold a system lock that the reporter needs.
void awaitFirstReport()
{
    constexpr DWORD kLongestWaitMs = 60'000;
    constexpr DWORD kPollMs = 20;

    const DWORD start = GetTickCount();
    while (!finished && GetTickCount() - start < kLongestWaitMs)
        Sleep(kPollMs);
}

platform::Handle createBeside(const ModulePath& host, const char* name)
{
    return platform::adoptHandle(CreateFileA(host.sibling(name).data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
}

void writeText(HANDLE report, const EXCEPTION_POINTERS& fault, const ModulePath& host, const char* label)
{
    const CONTEXT& context = *fault.ContextRecord;
    attempt([&] { writeHeadline(report, fault, host, label); });
    attempt([&] { writeSystem(report, host); });
    writeAccessViolation(report, *fault.ExceptionRecord);
    writeRegisters(report, context);
    writeCodeBytes(report, context);
    writeStack(report, context);
    attempt([&] { writeModules(report); });
    ReportPrintf(report, "\r\n===== [end of %s] =====\r\n", kReportName);
    flushReport(report);
}

void reportFault(EXCEPTION_POINTERS* fault, const char* label)
{
    const ModulePath host = ModulePath::ofHost();
    if (const platform::Handle report = createBeside(host, kReportName)) {
        writeText(report.get(), *fault, host, label);
    } else {
        OutputDebugStringA("Error creating exception report\r\n");
        return;
    }

    if (const platform::Handle dump = createBeside(host, kDumpName))
        attempt([&] { WriteMiniDump(dump.get(), fault); });
    StartHostInCrashReportMode();
}

} // namespace

int WriteCrashReport(EXCEPTION_POINTERS* fault, const char* label)
{
    if (firstCall.exchange(false)) {
        // Whatever goes wrong here, the fault that the host gets to see is the first one.
        attempt([&] { reportFault(fault, label); });
        finished = true;
    } else {
        awaitFirstReport();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void WriteMiniDump(HANDLE dump, EXCEPTION_POINTERS* fault)
{
    OutputDebugStringA("writing minidump\r\n");
    MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), fault, FALSE};
    // The dump needs no symbols, but Wine's writer would spend many seconds on reading those of every module.
    const DWORD options = SymGetOptions();
    SymSetOptions(options | SYMOPT_DEFERRED_LOADS);
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), dump, MiniDumpNormal, &exception, nullptr, nullptr);
    SymSetOptions(options);
}
