#pragma once

#include <string_view>

/// Shows a notice in the corner of the screen for a few seconds, and returns at once. Any thread may call. The
/// notice has a thread of its own, which keeps the library loaded. Both texts are in the system's code page, and
/// are cut to 255 bytes.
void StartMsgThread(std::string_view title, std::string_view text);
