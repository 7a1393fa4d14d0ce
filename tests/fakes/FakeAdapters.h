#pragma once

#include "platform/Adapters.h"

namespace fake {

/// What readAdapters returns.
inline std::optional<std::vector<platform::Adapter>> adapters{std::in_place};

} // namespace fake
