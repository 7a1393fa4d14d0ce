#pragma once

#include "platform/Registry.h"

#include <map>

namespace fake {

struct Key {
    std::map<std::string, std::string> values; ///< Texts, without their NUL.
    bool readOnly = false;                     ///< Cannot be opened for writing.
    bool full = false;                         ///< Can be opened, but every write fails.
};

inline std::map<std::pair<platform::RegistryRoot, std::string>, Key> registry;

inline Key& machineKey(const std::string& path)
{
    return registry[{platform::RegistryRoot::LocalMachine, path}];
}

} // namespace fake
