#pragma once

#include "platform/Hardware.h"

namespace fake {

struct Hardware {
    std::vector<platform::IdentifyData> smartDisks;
    std::vector<platform::IdentifyData> miniportDisks;
    std::string processor;
    std::string firmwareArea;
};

inline Hardware hardware;

} // namespace fake
