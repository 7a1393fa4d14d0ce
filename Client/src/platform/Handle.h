#pragma once

#include <memory>

namespace platform {

struct HandleCloser {
    void operator()(void* handle) const;
};

/// Owns a kernel handle.
using Handle = std::unique_ptr<void, HandleCloser>;

/// Takes over what a system call returned, whichever of the two values it uses for failure.
Handle adoptHandle(void* handle);

} // namespace platform
