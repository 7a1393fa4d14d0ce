#include "base/Log.h"

#include "base/File.h"
#include "base/SharedMemory.h"
#include "platform/Locks.h"
#include "platform/Process.h"

#include <atomic>

namespace {

constexpr size_t kLongestExeDir = 254;
constexpr size_t kLongestLine = 2047;
constexpr size_t kLongestSideLine = 1023;
constexpr long kMainLogLimit = 0xA00000 + 1;
constexpr long kSideLogLimit = 0xF00000;
constexpr long kNoLimit = 0;

std::atomic<bool> g_debugLevelOn{false};

/// Appends the text. A file that has reached `limit` bytes is emptied first.
void append(const std::string& path, const std::string& text, long limit = kNoLimit)
{
    // Appending is a seek and a write, so two threads could otherwise overwrite each other's lines.
    static platform::RecursiveLock lock;
    const std::lock_guard guard(lock);

    File file = openFile(path, "a");
    if (file && limit != kNoLimit && std::fseek(file.get(), 0, SEEK_END) == 0 && std::ftell(file.get()) >= limit) {
        file.reset();
        file = openFile(path, "w");
    }
    if (file)
        std::fputs(text.c_str(), file.get());
}

std::string mainLogPath()
{
    return GetExeDir() + "\\QEL.LOG";
}

std::string banner()
{
    const platform::LocalTime now = platform::localTime();
    return formatText("\n\n\n*******************New log start time: %s %s  ********************\n\n\n",
                      formatText("%02u/%02u/%02u", now.month, now.day, now.year % 100).c_str(),
                      formatText("%02u:%02u:%02u", now.hour, now.minute, now.second).c_str());
}

std::string timePrefix()
{
    const platform::LocalTime now = platform::localTime();
    return formatText("(%.8X)%02u:%02u:%02u.%03u: ", platform::threadId(), now.hour, now.minute, now.second,
                      now.millisecond);
}

bool lookForDebugFile()
{
    const bool present = canRead("C:\\EnableDebug");
    if (present && !g_debugLevelOn.exchange(true))
        append(mainLogPath(), banner());
    return present;
}

} // namespace

std::string GetExeDir()
{
    const std::string path = platform::executablePath();
    const size_t backslash = path.rfind('\\');
    return backslash == std::string::npos ? "" : path.substr(0, std::min(backslash, kLongestExeDir));
}

void ErrorLog(const char* format, ...)
{
    [[maybe_unused]] static const bool started = (append(mainLogPath(), banner(), kMainLogLimit), true);

    va_list arguments;
    va_start(arguments, format);
    append(mainLogPath(), formatAtMost(kLongestLine, format, arguments));
    va_end(arguments);
}

void writeDebugLine(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    append(mainLogPath(), formatAtMost(kLongestLine, format, arguments));
    va_end(arguments);
}

bool IsDebugEnabled()
{
    static const CSharedMemory flag(CSharedMemory::Kind::Global, formatText("%u_EnableDebug", platform::processId()),
                                    sizeof(uint32_t), false);
    static const bool switchFile = lookForDebugFile();

    const auto* word = static_cast<const volatile uint32_t*>(flag.data());
    return switchFile || g_debugLevelOn || !word || *word != 0;
}

void switchDebugLog(bool on)
{
    const bool wasOn = g_debugLevelOn.exchange(on);
    if (on && !wasOn)
        append(GetExeDir() + "\\STUN.LOG", banner());
}

void DumpPacket(bool outgoing, const char* peer, const char* data, int length)
{
    if (length <= 0 || !data)
        return;
    static const bool enabled = canRead("C:\\EnableDebugPrintPkt");
    if (!enabled)
        return;

    const std::string shown = printable(std::string_view(data, length).substr(0, kLongestSideLine));
    append(GetExeDir() + "\\VPN_Pkt_Dump.LOG",
           timePrefix() + formatText("ME %s %s(Len=%u): %s\n", outgoing ? "==>" : "<==", peer ? peer : "NULL", length,
                                     shown.c_str()),
           kSideLogLimit);
}

bool IsQelDebugEnabled()
{
    static const bool enabled = canRead("C:\\QEL_EnableDebug");
    return enabled;
}

void BaseDllLog(const char* format, ...)
{
    if (!IsQelDebugEnabled())
        return;

    const std::string executable = platform::executablePath();
    const size_t backslash = executable.rfind('\\');
    const std::string folder = backslash == std::string::npos ? "C:\\" : executable.substr(0, backslash + 1);

    va_list arguments;
    va_start(arguments, format);
    append(folder + "QELBase.log", timePrefix() + formatAtMost(kLongestSideLine, format, arguments), kSideLogLimit);
    va_end(arguments);
}
