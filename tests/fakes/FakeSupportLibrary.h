// Stands in for the loader, and for the memory logs of QELBase.dll.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fake {

/// Slots by item name, by log name. The client's own log has the empty name.
inline std::map<std::string, std::map<std::string, std::vector<char>>> memoryLogs;

/// The names of the open logs, by handle.
inline std::map<unsigned, std::string> openMemoryLogs;

} // namespace fake
