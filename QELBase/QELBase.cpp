#include "QELBase.h"

#include "base/Md5.h"
#include "base/Text.h"

#include <algorithm>
#include <cstdlib>

#include <windows.h>

namespace {

constexpr int kByteKind = 1;
constexpr int kTextKind = 8;
constexpr size_t kDigestSize = 33;

/// Names come from the network, and each view takes 64 KiB of a 32-bit process's addresses.
constexpr size_t kMostOpenLogs = 4096;

/// What processes share. It holds no size or offset, so nothing that another process writes can lead outside it.
struct Page {
    struct Slot {
        char name[32];
        char bytes[256];
    };
    Slot slots[14];
};

struct OpenLog {
    HANDLE mapping;
    Page* page;

    void close()
    {
        if (page)
            UnmapViewOfFile(page);
        if (mapping)
            CloseHandle(mapping);
        *this = {};
    }
};

// None of these has a destructor: when the process ends, DLL_TARN.dll may call after this library's turn.
std::array<OpenLog, kMostOpenLogs> g_logs;
HANDLE g_mutex;
DWORD g_digestIndex = FLS_OUT_OF_INDEXES;

/// Guards the table of this process, and the slot names in the pages of all.
struct Lock {
    Lock() { WaitForSingleObject(g_mutex, INFINITE); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { ReleaseMutex(g_mutex); }
};

std::string digestOf(std::string_view text)
{
    CMD5Hex digest;
    digest.setText(text);
    return digest.getHex();
}

/// Only the digest of a name goes into it, so that no name can choose another kernel object.
std::string mappingName(const char* name)
{
    return "Local\\QELMemLog." + (name ? digestOf(name) : "Client");
}

OpenLog* findLog(uint32_t handle)
{
    return handle >= 1 && handle <= g_logs.size() && g_logs[handle - 1].page ? &g_logs[handle - 1] : nullptr;
}

void WINAPI freeDigest(void* digest)
{
    std::free(digest);
}

} // namespace

const char* MD5Sum(const char* text)
{
    auto* digest = static_cast<char*>(FlsGetValue(g_digestIndex));
    if (!digest) {
        digest = static_cast<char*>(std::malloc(kDigestSize));
        if (!digest || !FlsSetValue(g_digestIndex, digest)) {
            std::free(digest);
            return "";
        }
    }
    copyText({digest, kDigestSize}, digestOf(orEmpty(text)));
    return digest;
}

uint32_t CreateShareMemLog(const char* name)
{
    const Lock lock;
    auto* const log = std::find_if(g_logs.begin(), g_logs.end(), [](const OpenLog& entry) { return !entry.page; });
    if (log == g_logs.end())
        return 0;

    log->mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Page), mappingName(name).c_str());
    if (log->mapping)
        log->page = static_cast<Page*>(MapViewOfFile(log->mapping, FILE_MAP_WRITE, 0, 0, sizeof(Page)));
    if (log->page)
        return static_cast<uint32_t>(log - g_logs.begin()) + 1;
    log->close();
    return 0;
}

void ReleaseShareMemLog(uint32_t log)
{
    const Lock lock;
    if (OpenLog* open = findLog(log))
        open->close();
}

void* GetShareMemLogBuf(uint32_t log, const char* item, int kind, int size)
{
    const std::string_view name = orEmpty(item);
    const bool fits =
        kind == kByteKind || (kind == kTextKind && size > 0 && size <= static_cast<int>(sizeof Page::Slot::bytes));
    if (!fits || name.empty() || name.size() >= sizeof Page::Slot::name)
        return nullptr;

    const Lock lock;
    const OpenLog* open = findLog(log);
    if (!open)
        return nullptr;
    for (Page::Slot& slot : open->page->slots) {
        if (slot.name[0] == '\0')
            copyText(slot.name, name);
        if (textIn(slot.name) == name)
            return slot.bytes;
    }
    return nullptr;
}

void AddItemToCircularStringBuffer(int item, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const std::span slot(buffer, size);
    std::string history = std::string(textIn(slot)) + std::to_string(item) + ',';
    while (history.size() >= slot.size())
        history.erase(0, history.find(',') + 1);
    copyText(slot, history);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* processIsEnding)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // A process of another user may own the name. It shares no log with this one then, so a private mutex serves.
        g_mutex = CreateMutexA(nullptr, FALSE, "Local\\QELMemLog.Lock");
        if (!g_mutex)
            g_mutex = CreateMutexA(nullptr, FALSE, nullptr);
        g_digestIndex = FlsAlloc(freeDigest);
        return g_mutex && g_digestIndex != FLS_OUT_OF_INDEXES;
    }
    if (reason == DLL_PROCESS_DETACH && !processIsEnding) {
        for (OpenLog& log : g_logs)
            log.close();
        FlsFree(g_digestIndex);
        CloseHandle(g_mutex);
    }
    return TRUE;
}
