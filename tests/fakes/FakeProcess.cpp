#include "fakes/FakeProcess.h"

#include "base/File.h"
#include "base/Log.h"

#include <filesystem>
#include <random>

namespace {

struct TemporaryFolder {
    TemporaryFolder() { std::filesystem::create_directories(path); }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tarn-test-" + std::to_string(std::random_device()()));
};

} // namespace

std::string fake::takeLog()
{
    const std::string path = GetExeDir() + "\\QEL.LOG";
    std::string text;
    if (const File file = openFile(path, "r"))
        for (int byte = std::fgetc(file.get()); byte != EOF; byte = std::fgetc(file.get()))
            text += static_cast<char>(byte);
    std::remove(path.c_str());
    return text;
}

namespace platform {

SystemError lastError()
{
    return 0;
}

std::string errorText(SystemError error)
{
    return "<error " + std::to_string(error) + ">";
}

std::string executablePath()
{
    if (fake::discardLogs)
        return "/no/such/folder/.\\host.exe";
    // With the dot, names that are joined on with a backslash stay inside the folder on Linux too.
    static const TemporaryFolder folder;
    return folder.path.string() + "/.\\host.exe";
}

uint32_t processId()
{
    return 42;
}

uint32_t threadId()
{
    return 43;
}

uint32_t sessionId()
{
    return 2;
}

WindowsVersion windowsVersion()
{
    return fake::windows;
}

LocalTime localTime()
{
    return {2030, 1, 2, 3, 4, 5, 6};
}

std::string profileString(const std::string&, const char*, const char*, const char*, size_t)
{
    return {};
}

} // namespace platform
