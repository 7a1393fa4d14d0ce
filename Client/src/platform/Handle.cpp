#include "platform/Handle.h"

#include <windows.h>

namespace platform {

void HandleCloser::operator()(void* handle) const
{
    CloseHandle(handle);
}

Handle adoptHandle(void* handle)
{
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

} // namespace platform
