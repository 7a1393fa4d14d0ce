#pragma once

#include <cstdint>
#include <functional>

/// Runs a thread procedure's body. A fault or an exception that would leave it is written to a crash report under
/// `label`, and then goes on to the host's own handling.
uint32_t runGuarded(const char* label, const std::function<uint32_t()>& body);
