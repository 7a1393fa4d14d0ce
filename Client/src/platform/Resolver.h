#pragma once

#include <optional>
#include <string>

namespace platform {

/// Whether inet_addr takes the text. It is laxer than parseIpv4, but refuses "255.255.255.255".
bool isNumericAddress(const std::string& text);

/// The first IPv4 address of a host, dotted. Blocks while the system looks the name up.
std::optional<std::string> lookUpHost(const std::string& name);

} // namespace platform
