#include "fakes/FakeSupportLibrary.h"

#include "base/MemoryLog.h"
#include "base/Text.h"
#include "platform/DynamicLibrary.h"

namespace {

uint32_t createLog(const char* name)
{
    static uint32_t lastHandle = 0;
    fake::openMemoryLogs[++lastHandle] = orEmpty(name);
    return lastHandle;
}

void releaseLog(uint32_t log)
{
    fake::openMemoryLogs.erase(log);
}

void* slotOf(uint32_t log, const char* item, int, int size)
{
    std::vector<char>& slot = fake::memoryLogs[fake::openMemoryLogs.at(log)][item];
    slot.resize(std::max(size, 1));
    return slot.data();
}

void addItem(int item, char* buffer, int size)
{
    appendToSlot(std::span(buffer, size), std::to_string(item) + ',');
}

} // namespace

namespace platform {

bool DynamicLibrary::load(const std::string&)
{
    m_module.reset(this);
    return true;
}

DynamicLibrary::Function DynamicLibrary::find(const char* name) const
{
    const std::map<std::string_view, Function> exports = {
        {"CreateShareMemLog", reinterpret_cast<Function>(createLog)},
        {"ReleaseShareMemLog", reinterpret_cast<Function>(releaseLog)},
        {"GetShareMemLogBuf", reinterpret_cast<Function>(slotOf)},
        {"AddItemToCircularStringBuffer", reinterpret_cast<Function>(addItem)},
    };
    return exports.contains(name) ? exports.at(name) : nullptr;
}

void DynamicLibrary::Unloader::operator()(void*) const {}

} // namespace platform
