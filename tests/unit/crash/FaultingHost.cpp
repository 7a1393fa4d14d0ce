// Has the faulting library fault, and notes in its working folder what its own filter saw and how it was restarted.
#include <cstdint>
#include <string>
#include <string_view>

#include <windows.h>

extern "C" uint32_t runFault(const char* name, void (*callback)());

namespace {

void note(const char* file, std::string_view text)
{
    const HANDLE out = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
}

/// Ends the process at once: whatever a test finds was complete before the fault got here.
LONG WINAPI hostFilter(EXCEPTION_POINTERS* fault)
{
    note("filtered", "yes");
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void throwAsMicrosoftsRuntimeDoes()
{
    const ULONG_PTR magicObjectAndType[] = {0x19930520, 0, 0};
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, magicObjectAndType);
}

void throwWithOwnRuntime()
{
    throw 1;
}

} // namespace

int main(int, char** arguments)
{
    const std::string_view name = arguments[1];
    if (name == "-CrashReport") {
        note("restarts", std::string(GetCommandLineA()) + '\n');
        return 0;
    }

    SetUnhandledExceptionFilter(hostFilter);
    const auto callback = name == "microsoft" ? throwAsMicrosoftsRuntimeDoes
                          : name == "gcc"     ? throwWithOwnRuntime
                                              : nullptr;
    return static_cast<int>(runFault(arguments[1], callback));
}
