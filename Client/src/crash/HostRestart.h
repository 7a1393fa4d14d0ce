// Hands a finished report over to the host, by starting its executable once more.
#pragma once

#include <array>

using CrashClientId = std::array<char, 16>;

/// The id in the host's registry key; empty when there is none.
CrashClientId GetCrashClientId();

void StartHostInCrashReportMode();
