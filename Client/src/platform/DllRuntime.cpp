// Linked into each DLL, so that the C++ runtime inside it leaves nothing behind when the DLL is unloaded.
//
// MinGW's pthread functions register the calling thread, with handles and a thread-local slot that they never give
// back. The linker's --wrap sends the runtime's few calls of them here instead.
#include <atomic>
#include <cerrno>
#include <cxxabi.h>

#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept; // The runtime has this function, but no header for it.
}

namespace {

// The runtime makes one key, behind which it keeps all thread-local variables.
DWORD g_key = FLS_OUT_OF_INDEXES;
void (*g_destroyValue)(void*) = nullptr;

void WINAPI destroyValue(void* value)
{
    if (value && g_destroyValue)
        g_destroyValue(value);
}

struct Cleanup {
    ~Cleanup()
    {
        if (g_key != FLS_OUT_OF_INDEXES)
            FlsFree(g_key);
        __gnu_cxx::__freeres(); // The reserve for throwing when memory has run out.
    }
};

/// Made first, and so destroyed last.
[[gnu::init_priority(101)]] Cleanup g_cleanup;

/// The states of a function's static variable. The compiler looks only at the lowest byte, which says "made".
enum : __cxxabiv1::__guard { kUnmade = 0, kMade = 1, kBeingMade = 0x100 };

} // namespace

extern "C" {

int __wrap_pthread_once(long* state, void (*initialise)())
{
    enum : long { NotYet, Running, Done };
    if (InterlockedCompareExchange(state, Running, NotYet) == NotYet) {
        initialise();
        InterlockedExchange(state, Done);
    }
    while (InterlockedCompareExchange(state, Done, Done) != Done)
        Sleep(1);
    return 0;
}

int __wrap_pthread_key_create(unsigned* key, void (*destroy)(void*))
{
    if (g_key != FLS_OUT_OF_INDEXES)
        return EAGAIN;
    g_destroyValue = destroy;
    *key = g_key = FlsAlloc(destroyValue);
    return g_key == FLS_OUT_OF_INDEXES ? EAGAIN : 0;
}

void* __wrap_pthread_getspecific(unsigned key)
{
    const DWORD error = GetLastError();
    void* value = FlsGetValue(key);
    SetLastError(error);
    return value;
}

int __wrap_pthread_setspecific(unsigned key, void* value)
{
    return FlsSetValue(key, value) ? 0 : EINVAL;
}
}

// The runtime's own guards of static variables make handles, for good, as soon as two threads meet at one.
namespace __cxxabiv1 {

int __cxa_guard_acquire(__guard* guard)
{
    for (;; Sleep(1)) {
        __guard state = kUnmade;
        if (std::atomic_ref(*guard).compare_exchange_strong(state, kBeingMade))
            return 1;
        if (state == kMade)
            return 0;
    }
}

void __cxa_guard_release(__guard* guard) noexcept
{
    std::atomic_ref(*guard).store(kMade);
}

void __cxa_guard_abort(__guard* guard) noexcept
{
    std::atomic_ref(*guard).store(kUnmade);
}

} // namespace __cxxabiv1
