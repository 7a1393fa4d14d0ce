#include "base/SharedMemory.h"

#include "base/Log.h"
#include "platform/Process.h"

#include <cstring>
#include <vector>

using platform::NamedMapping;

namespace {

constexpr uint32_t kMagic = 0x12345678;
constexpr size_t kLongestWordName = 254;

std::string nameOrDefault(std::string_view name)
{
    return std::string(name.empty() ? "DefaultSharedMemIntName" : name);
}

} // namespace

CSharedMemory::CSharedMemory(Kind kind, std::string_view name, size_t size, bool withEvent) : m_withEvent(withEvent)
{
    open(kind, lowerCased(name), size);
}

std::string CSharedMemory::localName(std::string_view name)
{
    return formatText("Local\\%s%u", nameOrDefault(name).c_str(), platform::sessionId());
}

std::string CSharedMemory::globalName(std::string_view name)
{
    return "Global\\" + nameOrDefault(name);
}

void CSharedMemory::open(Kind kind, std::string_view name, size_t size)
{
    close();
    std::vector<std::string> names;
    if (kind != Kind::Local)
        names.push_back(globalName(name));
    if (kind == Kind::Local || kind == Kind::Either)
        names.push_back(localName(name));

    // An existing block under any of the names comes before a new one.
    std::string lastTried;
    for (const auto obtain : {NamedMapping::open, NamedMapping::create}) {
        for (const std::string& candidate : names) {
            if (!m_mapping) {
                lastTried = candidate;
                m_mapping = obtain(candidate, sizeof kMagic + size, NamedMapping::Access::ReadWrite);
            }
        }
    }

    if (data() && std::memcmp(m_mapping->view(), &kMagic, sizeof kMagic) != 0) {
        std::memset(data(), 0, size);
        std::memcpy(m_mapping->view(), &kMagic, sizeof kMagic);
    }
    if (m_withEvent)
        m_event.emplace(lastTried + "_Event");
}

void CSharedMemory::close()
{
    m_mapping.reset();
    m_event.reset();
}

void* CSharedMemory::data() const
{
    return m_mapping && m_mapping->view() ? static_cast<char*>(m_mapping->view()) + sizeof kMagic : nullptr;
}

bool CSharedMemory::waitForWriter(std::optional<Millis> timeout) const
{
    return !m_event || m_event->wait(timeout);
}

void CGlobalSharedDword::open(std::string_view name, Access access)
{
    const std::string fullName =
        CSharedMemory::globalName(name.empty() ? "WindowEventForSession" : name).substr(0, kLongestWordName);

    m_mapping = NamedMapping::open(fullName, sizeof(uint32_t), access);
    if (m_mapping)
        return;
    const platform::SystemError notOpened = platform::lastError();
    DebugLog("OpenFileMapping failed (%d),Create one\n", notOpened);

    // A new mapping is zero already, which also serves a view that may only be read.
    m_mapping = NamedMapping::create(fullName, sizeof(uint32_t), access);
    if (m_mapping)
        return;
    const platform::SystemError notCreated = platform::lastError();
    DebugLog("CreateFileMapping failed (%d)\n", notCreated);
}

volatile uint32_t* CGlobalSharedDword::word() const
{
    return m_mapping ? static_cast<volatile uint32_t*>(m_mapping->view()) : nullptr;
}

uint32_t CGlobalSharedDword::get() const
{
    return word() ? *word() : 0;
}

void CGlobalSharedDword::set(uint32_t value)
{
    if (word())
        *word() = value;
}

CGlobalSharedDword& runMonitor()
{
    static CGlobalSharedDword counter("QuillmarVPNRunMonitor", CGlobalSharedDword::Access::ReadWrite);
    return counter;
}
