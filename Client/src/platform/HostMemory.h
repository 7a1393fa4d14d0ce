#pragma once

#include <cstddef>

namespace platform {

/// A block that a host with any C runtime can free, with LocalFree. Null when memory ran out.
void* allocateForHost(size_t size);

} // namespace platform
