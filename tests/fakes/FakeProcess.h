// The host's executable lies in a temporary folder, which takes the logs and goes when the test program ends.
#pragma once

#include "platform/Process.h"

namespace fake {

inline platform::WindowsVersion windows{10, true};

/// When set, the executable's folder does not exist, so that no log is written.
inline bool discardLogs = false;

/// What QEL.LOG has gained since the last call.
std::string takeLog();

} // namespace fake
