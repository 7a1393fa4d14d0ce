#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// A network adapter, with its addresses as the dotted texts that the system reports.
struct Adapter {
    struct Address {
        std::string ip;
        std::string mask;
    };

    std::string description;
    uint32_t index = 0;
    std::vector<Address> addresses;
    std::vector<std::string> gateways;
};

/// The adapters in the system's order. None when the list exists but cannot be read; lastError() then says why.
std::optional<std::vector<Adapter>> readAdapters();

} // namespace platform
