#include "platform/Thread.h"

#include "platform/Handle.h"

#include <windows.h>

namespace platform {
namespace {

struct Launch {
    Thread::Body body;
    HMODULE module = nullptr;
};

/// Wine's Winsock has an event for each thread that used it, and closes that only if it is still loaded when the
/// thread ends. Our last thread would take it along when it unloads the library.
void keepWinsockLoaded()
{
    HMODULE winsock = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "ws2_32.dll", &winsock);
}

DWORD WINAPI threadEntry(void* argument)
{
    std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
    const HMODULE module = launch->module;
    const DWORD exitCode = launch->body();
    launch.reset();
    keepWinsockLoaded();
    // This may unload the code that is running, so the system has to end the thread in the same call.
    FreeLibraryAndExitThread(module, exitCode);
}

} // namespace

Thread Thread::start(Body body, Priority priority)
{
    auto launch = std::make_unique<Launch>(Launch{std::move(body)});
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<const char*>(&threadEntry),
                            &launch->module))
        return {};

    Thread thread;
    thread.m_handle = Handle(CreateThread(nullptr, 0, threadEntry, launch.get(), 0, nullptr));
    if (!thread) {
        FreeLibrary(launch->module);
        return {};
    }
    static_cast<void>(launch.release()); // Now the thread's.
    if (priority == Priority::Highest)
        SetThreadPriority(thread.m_handle.get(), THREAD_PRIORITY_HIGHEST);
    return thread;
}

bool Thread::join(std::optional<Millis> timeout) const
{
    const DWORD wait = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
    return !m_handle || WaitForSingleObject(m_handle.get(), wait) == WAIT_OBJECT_0;
}

} // namespace platform
