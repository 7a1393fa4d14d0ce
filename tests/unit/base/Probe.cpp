// A host, or an outside tool, for what takes a process of its own. It does what its arguments say, in their order,
// and answers through QEL.LOG.
#include "base/BaseDll.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/MemoryLog.h"

#include <windows.h>

namespace {

void dumpPackets()
{
    DumpPacket(true, "ann", "a\0\x7F\x80~", 5);
    DumpPacket(true, "ann", "", 0);
    DumpPacket(false, nullptr, std::string(2000, 'x').data(), 2000);
}

void useSupportLibrary()
{
    const MemoryLog log(nullptr);
    const std::string server(textIn(log.text(kCurrentServerSlot)));
    ErrorLog("digest '%s', server '%s'\n", baseDll().MD5Sum("abc").c_str(), server.c_str());
}

/// With none of the library's code, as a tool would do it.
void setDebugFlag(const std::string& processId)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ("Global\\" + processId + "_enabledebug").c_str());
    auto* words = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 8));
    if (words && words[0] == 0x12345678)
        words[1] = 1;
}

} // namespace

int main(int count, char** arguments)
{
    for (const std::string_view argument : std::span(arguments + 1, count - 1)) {
        const std::string_view command = argument.substr(0, argument.find('='));
        const std::string value(argument.substr(argument.find('=') + 1));
        if (command == "error")
            ErrorLog("%s\n", value.c_str());
        else if (command == "debug")
            DebugLog("%s\n", value.c_str());
        else if (command == "level")
            switchDebugLog(value == "on");
        else if (command == "create")
            openFile(value, "w");
        else if (command == "dump")
            dumpPackets();
        else if (command == "support")
            useSupportLibrary();
        else if (command == "flag")
            setDebugFlag(value);
        else
            return 1;
    }
}
