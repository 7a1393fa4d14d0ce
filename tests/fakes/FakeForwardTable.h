// A forward table in memory. Like the system's, it refuses to add a route twice or to delete one it does not hold.
#pragma once

#include "platform/ForwardTable.h"

#include <functional>

namespace fake {

inline std::vector<platform::ForwardRow> forwardTable;

enum class TableCall { Read, Create, Delete };

/// When set, it is asked before every call, and an answer other than 0 fails the call.
inline std::function<platform::SystemError(TableCall)> forwardTableFault;

} // namespace fake
