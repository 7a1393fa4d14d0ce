#include "platform/HostMemory.h"

#include <windows.h>

namespace platform {

void* allocateForHost(size_t size)
{
    return LocalAlloc(LMEM_FIXED, size);
}

} // namespace platform
