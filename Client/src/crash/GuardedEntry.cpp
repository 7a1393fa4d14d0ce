#include "crash/GuardedEntry.h"

#include "crash/CrashReport.h"
#include "crash/FaultFrames.h"
#include "crash/Names.h"

#include <cstdlib>
#include <exception>

namespace {

/// The 32-bit runtime looks for a catch clause without the system, and terminates when there is none, as both do for
/// an exception that meets `noexcept`. This makes a fault of it while the thrower's frames still stand.
[[noreturn]] void raiseCppException()
{
    RaiseException(kCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    std::abort();
}

/// The 64-bit runtime throws through the system, under a code of its own. Left so, the host's runtime would take the
/// exception back and abort, and the host's filter would never see a fault.
void renameGccException(EXCEPTION_RECORD& record)
{
    constexpr DWORD kGccThrow = 0x20474343;

    if (record.ExceptionCode == kGccThrow) {
        record.ExceptionCode = kCppException;
        record.ExceptionFlags |= EXCEPTION_NONCONTINUABLE;
        record.NumberParameters = 0;
    }
}

} // namespace

uint32_t runGuarded(const char* label, const std::function<uint32_t()>& body)
{
    // The C++ runtime is linked into the library, so this setting is the library's own and not the host's.
    std::set_terminate(raiseCppException);

    SpareStack spareStack;
    uint32_t result = 0;
    callFiltered([&] { result = body(); },
                 [&](EXCEPTION_POINTERS& fault) {
                     renameGccException(*fault.ExceptionRecord);
                     spareStack.run([&] { WriteCrashReport(&fault, label); });
                 });
    return result;
}
