// A test frees the host's blocks with free(), where the sanitizers watch them.
#include "platform/HostMemory.h"

#include <cstdlib>

void* platform::allocateForHost(size_t size)
{
    return std::malloc(size);
}
