#include "base/BaseDll.h"

#include "base/Log.h"
#include "platform/Process.h"

CBaseDll::CBaseDll()
{
    const std::string executable = platform::executablePath();
    const size_t backslash = executable.rfind('\\');
    if (backslash == std::string::npos)
        return;

    const std::string path = executable.substr(0, backslash + 1) + "QELBase.dll";
    if (!m_library.load(path))
        BaseDllLog("LoadLibraryA failed for \"%s\", last error:%u\n", path.c_str(), platform::lastError());
}

template <typename Result, typename... Arguments>
Result CBaseDll::forward(const char* function, Arguments... arguments) const
{
    if (!m_library)
        return Result();
    if (const auto found = m_library.find(function))
        return reinterpret_cast<Result (*)(Arguments...)>(found)(arguments...);
    BaseDllLog("GetProcAddress failed for function: %s, last error=%u\n", function, platform::lastError());
    return Result();
}

std::string CBaseDll::MD5Sum(const std::string& text) const
{
    return std::string(orEmpty(forward<const char*>("MD5Sum", text.c_str())));
}

uint32_t CBaseDll::CreateShareMemLog(const char* name) const
{
    return forward<uint32_t>("CreateShareMemLog", name);
}

void CBaseDll::ReleaseShareMemLog(uint32_t log) const
{
    forward<void>("ReleaseShareMemLog", log);
}

void* CBaseDll::GetShareMemLogBuf(uint32_t log, const char* item, int kind, int size) const
{
    return forward<void*>("GetShareMemLogBuf", log, item, kind, size);
}

void CBaseDll::AddItemToCircularStringBuffer(int item, char* buffer, int size) const
{
    forward<void>("AddItemToCircularStringBuffer", item, buffer, size);
}

const CBaseDll& baseDll()
{
    static const CBaseDll bridge;
    return bridge;
}
