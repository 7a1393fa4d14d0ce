// A host without a mind of its own: driver.py tells it, a line at a time, what to do with the library.
//
//   in:   TAG COMMAND ARGUMENT...       a tag that begins with '&' runs the command on a thread of its own
//   out:  reply TAG VALUE...
//         box TITLE TEXT                the library called the message-box callback
//         posted MESSAGE WPARAM LPARAM  the notify window got a message
//         data SOCKET PEER BYTES        the library called a socket's receiving object
//         repeating                     a 'repeat' command has got going
//
// A value is a decimal number, or 'x' and bytes in hexadecimal. As an argument, bytes stand for a pointer to them.
#include "DLL_TARN.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr const char* kLibrary = "DLL_TARN.dll";

// ---- Lines

std::string hex(std::string_view bytes)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text = " x";
    for (const unsigned char byte : bytes)
        text += {kDigits[byte >> 4], kDigits[byte & 15]};
    return text;
}

std::string number(long long value)
{
    return ' ' + std::to_string(value);
}

std::string address(auto* pointer)
{
    return number(reinterpret_cast<intptr_t>(pointer));
}

void report(const std::string& line)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

struct Argument {
    explicit Argument(const std::string& word) : isBytes(word.starts_with('x')), value(isBytes ? 0 : std::stoll(word))
    {
        for (size_t at = 1; isBytes && at < word.size(); at += 2)
            bytes += static_cast<char>(std::stoi(word.substr(at, 2), nullptr, 16));
    }

    intptr_t word() { return isBytes ? reinterpret_cast<intptr_t>(bytes.data()) : static_cast<intptr_t>(value); }

    template <typename T>
    T* pointer()
    {
        return reinterpret_cast<T*>(word());
    }

    bool isBytes;
    long long value;
    std::string bytes;
};

using Arguments = std::deque<Argument>;

// ---- What the library calls

std::atomic<bool> holdsNextBox;
const HANDLE boxReleased = CreateEventA(nullptr, FALSE, FALSE, nullptr);

void TARN_CALL showBox(const char* title, const char* text)
{
    const bool isHeld = holdsNextBox.exchange(false);
    report("box" + hex(title) + hex(text));
    if (isHeld)
        WaitForSingleObject(boxReleased, INFINITE);
}

void TARN_CALL faultInBox(const char*, const char*)
{
    static volatile uintptr_t badAddress = 0x10;
    *reinterpret_cast<volatile int*>(badAddress) = 1;
}

/// Ends the program at once, so that whatever a test finds was complete before the fault got here.
LONG WINAPI noteFault(EXCEPTION_POINTERS* fault)
{
    std::ofstream("filtered.txt") << std::hex << fault->ExceptionRecord->ExceptionCode;
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

class Receiver final : public CZorvaSocket {
public:
    Receiver(CZorvaSocket* socket, bool closes) : m_socket(socket), m_closes(closes) {}

    int Send(const char* peer, const char* data, int length, int) override
    {
        if (m_closes)
            m_socket->Close();
        report("data" + address(m_socket) + hex(peer) + hex({data, static_cast<size_t>(length)}));
        return length;
    }
    void SetRecvSink(CZorvaSocket*, int) override { std::abort(); }
    void Close() override { std::abort(); }

private:
    CZorvaSocket* m_socket;
    bool m_closes;
};

void runNotifyWindow(std::promise<HWND> made)
{
    made.set_value(CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    for (MSG message; GetMessageA(&message, nullptr, 0, 0) > 0;)
        report("posted" + number(message.message) + number(message.wParam) + number(message.lParam));
}

// ---- Commands

/// call NAME ARGUMENT...: the export's result, then each argument of bytes as the export left it.
std::string call(Arguments& arguments)
{
    // Every export takes at most five words, and cdecl lets a caller pass more than are taken.
    using Export = int(TARN_CALL*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    auto* entry = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kLibrary), arguments[0].bytes.c_str()));
    if (entry == nullptr)
        throw std::runtime_error("no export " + arguments[0].bytes);
    std::array<intptr_t, 5> words{};
    for (size_t at = 1; at < arguments.size(); ++at)
        words.at(at - 1) = arguments[at].word();
    std::string reply = number(std::apply(reinterpret_cast<Export>(entry), words));
    for (size_t at = 1; at < arguments.size(); ++at)
        reply += arguments[at].isBytes ? hex(arguments[at].bytes) : "";
    return reply;
}

/// listen SOCKET CLOSES: gives the socket a receiving object, which may close it from inside the first delivery.
std::string listen(Arguments& arguments)
{
    static std::list<Receiver> receivers;
    auto* socket = arguments[0].pointer<CZorvaSocket>();
    socket->SetRecvSink(&receivers.emplace_back(socket, arguments[1].value != 0), 0);
    return {};
}

/// send SOCKET PEER DATA LENGTH
std::string send(Arguments& arguments)
{
    return number(arguments[0].pointer<CZorvaSocket>()->Send(arguments[1].pointer<char>(), arguments[2].pointer<char>(),
                                                             static_cast<int>(arguments[3].value), 0));
}

/// mappings: what GetUPNPPortMapping returns, then its record's status, description, error text and lines.
std::string listMappings(Arguments&)
{
    auto* entry = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kLibrary), "GetUPNPPortMapping"));
    UPnPMappingResult record;
    std::string reply = number(reinterpret_cast<decltype(&GetUPNPPortMapping)>(entry)(&record));
    const auto text = [](TarnText each) { return hex({each.data, each.length}); };
    reply += number(record.status) + text(record.description) + text(record.errorText);
    for (unsigned index = 0; index < record.mappingLines.count; ++index)
        reply += text(record.mappingLines.items[index]);
    if (LocalFree(record.storage) != nullptr)
        throw std::runtime_error("LocalFree refused the record's storage");
    return reply;
}

/// set KEY NAME TEXT
std::string setValue(Arguments& arguments)
{
    return number(RegSetKeyValueA(HKEY_LOCAL_MACHINE, arguments[0].pointer<char>(), arguments[1].pointer<char>(),
                                  REG_SZ, arguments[2].pointer<char>(), arguments[2].bytes.size() + 1));
}

/// values KEY: names and texts in turn.
std::string listValues(Arguments& arguments)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, arguments[0].pointer<char>(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::string reply;
    for (DWORD index = 0;; ++index) {
        std::array<char, 256> name{};
        std::array<char, 8192> text{};
        DWORD nameSize = name.size();
        DWORD textSize = text.size() - 1;
        auto* data = reinterpret_cast<BYTE*>(text.data());
        if (RegEnumValueA(key, index, name.data(), &nameSize, nullptr, nullptr, data, &textSize) != ERROR_SUCCESS)
            break;
        reply += hex(name.data()) + hex(text.data());
    }
    RegCloseKey(key);
    return reply;
}

/// window: a new notify window.
std::string makeWindow(Arguments&)
{
    std::promise<HWND> made;
    auto window = made.get_future();
    std::thread(runNotifyWindow, std::move(made)).detach();
    return address(window.get());
}

/// visible: the width and height of each window on the screen.
std::string listVisibleWindows(Arguments&)
{
    std::string reply;
    for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, nullptr, nullptr)) != nullptr;) {
        if (RECT area; IsWindowVisible(window) && GetWindowRect(window, &area))
            reply += number(area.right - area.left) + number(area.bottom - area.top);
    }
    return reply;
}

/// usage: the process's handles and threads, then its peak memory and the addresses that it has in use, in KiB.
std::string usage(Arguments&)
{
    // Wine does not count handles, so each of the low values is tried.
    int handles = 0;
    for (uintptr_t value = 4; value < 0x4000; value += 4)
        if (DWORD flags = 0; GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++handles;

    int threads = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        threads += thread.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);

    size_t committed = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region); at += region.RegionSize)
        committed += region.State == MEM_COMMIT ? region.RegionSize : 0;

    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return number(handles) + number(threads) + number(memory.PeakWorkingSetSize / 1024) + number(committed / 1024);
}

std::atomic<bool> repeats;
std::atomic<DWORD> repeatPause;
std::string repeat(Arguments& arguments);

using Command = std::function<std::string(Arguments&)>;

/// A command without a reply.
Command action(void (*act)(Arguments&))
{
    return [act](Arguments& arguments) {
        act(arguments);
        return std::string();
    };
}

const std::map<std::string, Command> kCommands = {
    {"load", [](Arguments&) { return address(LoadLibraryA(kLibrary)); }},
    {"unload", [](Arguments&) { return number(FreeLibrary(GetModuleHandleA(kLibrary))); }},
    {"module", [](Arguments&) { return address(GetModuleHandleA(kLibrary)); }},
    {"call", call},
    {"callback", [](Arguments&) { return address(showBox); }},
    {"faulting-callback", [](Arguments&) { return address(faultInBox); }},
    {"note-faults", action([](Arguments&) { SetUnhandledExceptionFilter(noteFault); })},
    {"hold-box", action([](Arguments&) { holdsNextBox = true; })},
    {"release-box", action([](Arguments&) { SetEvent(boxReleased); })},
    {"window", makeWindow},
    {"visible", listVisibleWindows},
    {"usage", usage},
    {"listen", listen},
    {"send", send},
    {"close", action([](Arguments& arguments) { arguments[0].pointer<CZorvaSocket>()->Close(); })},
    {"mappings", listMappings},
    {"set", setValue},
    {"values", listValues},
    {"repeating", action([](Arguments& arguments) { repeats = arguments[0].value != 0; })},
    {"repeat-pause", action([](Arguments& arguments) { repeatPause = arguments[0].value; })},
    {"repeat", repeat},
};

/// repeat COMMAND ARGUMENT...: runs a command until 'repeating 0', and once more, with 'repeat-pause' milliseconds
/// in between. The first values of its first and last replies.
std::string repeat(Arguments& arguments)
{
    const Command& command = kCommands.at(arguments[0].bytes);
    arguments.pop_front();
    const auto run = [&] {
        const std::string reply = command(arguments);
        return reply.substr(0, reply.find(' ', 1));
    };
    const std::string first = run();
    report("repeating");
    for (; repeats; Sleep(repeatPause))
        run();
    return first + run();
}

void obey(const std::string& line)
{
    std::istringstream words(line);
    std::string tag;
    std::string command;
    words >> tag >> command;
    Arguments arguments;
    for (std::string word; words >> word;)
        arguments.emplace_back(word);
    report("reply " + tag + kCommands.at(command)(arguments));
}

} // namespace

int main()
{
    // After a crash the library starts its host again, and that copy must keep off the first one's input.
    if (const std::string_view commandLine = GetCommandLineA();
        commandLine.find(" -CrashReport ") != commandLine.npos) {
        std::ofstream("restarted.txt") << commandLine;
        return 0;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with('&'))
            std::thread(obey, line).detach();
        else
            obey(line);
    }
}
