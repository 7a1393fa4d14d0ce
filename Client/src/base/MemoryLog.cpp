#include "base/MemoryLog.h"

#include "base/BaseDll.h"
#include "base/Text.h"
#include "platform/Locks.h"

#include <algorithm>

namespace {

constexpr int kByteKind = 1;
constexpr int kTextKind = 8;

platform::Guarded<std::weak_ptr<MemoryLog>> g_statusLog;

} // namespace

MemoryLog::MemoryLog(const char* name) : m_handle(baseDll().CreateShareMemLog(name)) {}

MemoryLog::~MemoryLog()
{
    if (m_handle)
        baseDll().ReleaseShareMemLog(m_handle);
}

std::span<char> MemoryLog::text(TextSlot slot) const
{
    void* storage = m_handle ? baseDll().GetShareMemLogBuf(m_handle, slot.name, kTextKind, slot.size) : nullptr;
    return storage ? std::span(static_cast<char*>(storage), slot.size) : std::span<char>();
}

std::span<char> MemoryLog::clearedText(TextSlot slot) const
{
    const std::span<char> storage = text(slot);
    std::fill(storage.begin(), storage.end(), '\0');
    return storage;
}

uint8_t* MemoryLog::byte(ByteSlot slot) const
{
    return m_handle ? static_cast<uint8_t*>(baseDll().GetShareMemLogBuf(m_handle, slot.name, kByteKind, -1)) : nullptr;
}

std::shared_ptr<MemoryLog> openStatusLog()
{
    const auto shared = g_statusLog.lock();
    std::shared_ptr<MemoryLog> log = shared->lock();
    if (!log)
        *shared = log = std::make_shared<MemoryLog>(nullptr);
    return log;
}

std::shared_ptr<MemoryLog> statusLog()
{
    return g_statusLog.lock()->lock();
}

void appendToSlot(std::span<char> slot, std::string_view text)
{
    copyText(slot.subspan(textIn(slot).size()), text);
}
