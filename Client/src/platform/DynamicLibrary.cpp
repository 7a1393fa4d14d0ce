#include "platform/DynamicLibrary.h"

#include <windows.h>

namespace platform {

bool DynamicLibrary::load(const std::string& path)
{
    m_module.reset(LoadLibraryA(path.c_str()));
    return m_module != nullptr;
}

DynamicLibrary::Function DynamicLibrary::find(const char* name) const
{
    return reinterpret_cast<Function>(GetProcAddress(static_cast<HMODULE>(m_module.get()), name));
}

void DynamicLibrary::Unloader::operator()(void* module) const
{
    FreeLibrary(static_cast<HMODULE>(module));
}

} // namespace platform
