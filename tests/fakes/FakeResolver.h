#pragma once

#include <map>
#include <string>

namespace fake {

/// Addresses by host name.
inline std::map<std::string, std::string> hosts;

} // namespace fake
