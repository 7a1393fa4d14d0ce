#include "platform/NamedObjects.h"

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
    return map(Handle(OpenFileMappingA(rights(access), FALSE, name.c_str())), size, access);
}

std::optional<NamedMapping> NamedMapping::create(const std::string& name, size_t size, Access access)
{
    SECURITY_DESCRIPTOR everybody;
    InitializeSecurityDescriptor(&everybody, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&everybody, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &everybody, FALSE};

    return map(Handle(CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                         name.c_str())),
               size, access);
}

std::optional<NamedMapping> NamedMapping::map(Handle mapping, size_t size, Access access)
{
    if (!mapping)
        return std::nullopt;
    NamedMapping result;
    result.m_view.reset(MapViewOfFile(mapping.get(), rights(access), 0, 0, size));
    result.m_mapping = std::move(mapping);
    return result;
}

void NamedMapping::Unmapper::operator()(void* view) const
{
    UnmapViewOfFile(view);
}

NamedEvent::NamedEvent(const std::string& name) : m_event(OpenEventA(EVENT_ALL_ACCESS, TRUE, name.c_str()))
{
    if (!m_event)
        m_event.reset(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
}

bool NamedEvent::wait(std::optional<Millis> timeout) const
{
    const DWORD time = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
    return WaitForSingleObject(m_event.get(), time) == WAIT_OBJECT_0;
}

} // namespace platform
