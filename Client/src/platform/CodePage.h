#pragma once

namespace platform {

/// Whether the byte begins a double-byte character in the system code page.
bool isLeadByte(char byte);

} // namespace platform
