#pragma once

#include <array>
#include <string_view>

#include <windows.h>

/// The full path of a loaded module, kept off the heap, which may be what is damaged.
class ModulePath {
public:
    static constexpr size_t kSize = 520;
    using Text = std::array<char, kSize>;

    static ModulePath ofHost() { return ModulePath(GetModuleHandleA(nullptr)); }

    /// Of the module that is loaded at `base`, if one is.
    explicit ModulePath(void* base);

    explicit operator bool() const { return m_known; }

    /// "Unknown" when the path is.
    const char* full() const { return m_path.data(); }
    const char* fileName() const;
    Text nameWithoutExtension() const;

    /// The path of a file in the module's folder; empty when it is too long.
    Text sibling(std::string_view name) const;

private:
    Text m_path{};
    bool m_known = false;
};
