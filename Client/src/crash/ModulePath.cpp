#include "crash/ModulePath.h"

#include "base/Text.h"

ModulePath::ModulePath(void* base)
{
    // To the system, no module means the host's executable.
    const DWORD length = base ? GetModuleFileNameA(static_cast<HMODULE>(base), m_path.data(), kSize) : 0;
    m_known = length > 0 && length < kSize;
    if (!m_known)
        copyText(m_path, "Unknown");
}

const char* ModulePath::fileName() const
{
    // The second byte of a Chinese character may look like a backslash.
    const char* name = full();
    for (const char* at = name; *at; at = CharNextA(at))
        if (*at == '\\')
            name = at + 1;
    return name;
}

ModulePath::Text ModulePath::nameWithoutExtension() const
{
    const std::string_view name = fileName();
    Text stem{};
    copyText(stem, name.substr(0, name.rfind('.')));
    return stem;
}

ModulePath::Text ModulePath::sibling(std::string_view name) const
{
    const size_t folderLength = fileName() - full();
    if (folderLength + name.size() >= kSize)
        return {};
    Text path = m_path;
    copyText(std::span(path).subspan(folderLength), name);
    return path;
}
