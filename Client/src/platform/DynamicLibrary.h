#pragma once

#include <memory>
#include <string>

namespace platform {

/// Owns a loaded DLL. After a failure lastError() says why.
class DynamicLibrary {
public:
    using Function = void (*)();

    bool load(const std::string& path);

    explicit operator bool() const { return m_module != nullptr; }

    /// Null when there is no such export.
    Function find(const char* name) const;

private:
    struct Unloader {
        void operator()(void* module) const;
    };

    std::unique_ptr<void, Unloader> m_module;
};

} // namespace platform
