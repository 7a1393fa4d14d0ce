#include "platform/NamedObjects.h"

#include <map>

namespace platform {
namespace {

std::weak_ptr<char[]>& block(const std::string& name)
{
    static std::map<std::string, std::weak_ptr<char[]>> blocks;
    return blocks[name];
}

} // namespace

std::optional<NamedMapping> NamedMapping::open(const std::string& name, size_t size, Access access)
{
    return block(name).expired() ? std::nullopt : create(name, size, access);
}

std::optional<NamedMapping> NamedMapping::create(const std::string& name, size_t size, Access)
{
    std::shared_ptr<char[]> bytes = block(name).lock();
    if (!bytes)
        block(name) = bytes = std::make_shared<char[]>(size);
    NamedMapping mapping;
    mapping.m_view = bytes;
    return mapping;
}

NamedEvent::NamedEvent(const std::string&) {}

bool NamedEvent::wait(std::optional<Millis>) const
{
    return true;
}

} // namespace platform
