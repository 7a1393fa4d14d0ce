#include "platform/NamedObjects.h"

#include "platform/Handle.h"

#include <windows.h>

namespace platform {
namespace {

DWORD rights(NamedMapping::Access access)
{
    return access == NamedMapping::Access::Read ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE;
}

} // namespace

std::optional<NamedMapping> NamedMapping::open(const std::string& name, size_t size, Access access)
{
    return map(OpenFileMappingA(rights(access), FALSE, name.c_str()), size, access);
}

std::optional<NamedMapping> NamedMapping::create(const std::string& name, size_t size, Access access)
{
    SECURITY_DESCRIPTOR everybody;
    InitializeSecurityDescriptor(&everybody, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&everybody, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &everybody, FALSE};

    return map(CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                  name.c_str()),
               size, access);
}

std::optional<NamedMapping> NamedMapping::map(void* mapping, size_t size, Access access)
{
    if (!mapping)
        return std::nullopt;
    NamedMapping result;
    result.m_mapping = Handle(mapping);
    if (void* view = MapViewOfFile(mapping, rights(access), 0, 0, size))
        result.m_view.reset(view, UnmapViewOfFile);
    return result;
}

NamedEvent::NamedEvent(const std::string& name) : m_event(Handle(OpenEventA(EVENT_ALL_ACCESS, TRUE, name.c_str())))
{
    if (!m_event)
        m_event = Handle(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
}

bool NamedEvent::wait(std::optional<Millis> timeout) const
{
    const DWORD time = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
    return WaitForSingleObject(m_event.get(), time) == WAIT_OBJECT_0;
}

} // namespace platform
