// Hands a finished report over to the host, by starting its executable once more.
#pragma once

#include <array>
#include <string_view>

using CrashClientId = std::array<char, 16>;

/// The id in the host's registry key; empty when there is none.
CrashClientId GetCrashClientId();

/// Whether the id, put on the host's command line, could be taken for more or fewer arguments than one, or for an
/// option. Such an id is passed as "000000000"; any other goes as it is stored, in whatever code page.
bool couldChangeHostArguments(std::string_view id);

void StartHostInCrashReportMode();
