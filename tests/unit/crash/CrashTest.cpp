// Real faults on guarded threads, each in a host process of its own.
#include "Scratch.h"
#include "base/Text.h"
#include "crash/HostRestart.h"
#include "platform/Handle.h"
#include "platform/Registry.h"

#include <gmock/gmock.h>

#include <dbghelp.h>

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

constexpr char kDefaultKey[] = "SOFTWARE\\zorva\\QELClient";
/// A name and digits, in the code page of Chinese Windows.
const std::string kChineseId = std::string("\xD5\xC5\xC8\xFD") + "123";
constexpr char kReportEnd[] = "\r\n\r\n\r\n===== [end of ERRORLOG.TXT] =====\r\n";

template <typename Record>
Record recordAt(const std::string& dump, size_t offset)
{
    Record record{};
    dump.copy(reinterpret_cast<char*>(&record), sizeof record, offset);
    return record;
}

size_t streamOffset(const std::string& dump, MINIDUMP_STREAM_TYPE type)
{
    const auto header = recordAt<MINIDUMP_HEADER>(dump, 0);
    for (size_t index = 0; dump.starts_with("MDMP") && index < header.NumberOfStreams; ++index) {
        const auto entry =
            recordAt<MINIDUMP_DIRECTORY>(dump, header.StreamDirectoryRva + index * sizeof(MINIDUMP_DIRECTORY));
        if (entry.StreamType == type)
            return entry.Location.Rva;
    }
    throw std::runtime_error("the dump lacks stream " + std::to_string(type));
}

/// How many bytes of a thread's stack the dump holds.
size_t dumpedStackSize(const std::string& dump, ULONG32 threadId)
{
    const size_t list = streamOffset(dump, ThreadListStream);
    for (size_t index = 0; index < recordAt<ULONG32>(dump, list); ++index) {
        const auto thread = recordAt<MINIDUMP_THREAD>(dump, list + sizeof(ULONG32) + index * sizeof(MINIDUMP_THREAD));
        if (thread.ThreadId == threadId)
            return thread.Stack.Memory.DataSize;
    }
    return 0;
}

void storeClientId(const char* key, const std::string& id)
{
    platform::RegistryKey registry;
    ASSERT_EQ(registry.create(platform::RegistryRoot::LocalMachine, key, platform::RegistryAccess::Write), 0u);
    ASSERT_EQ(registry.writeText("ZoClientId", id), 0u);
}

class Host {
public:
    Host()
    {
        std::filesystem::copy_file(builtFile("faulting_host.exe"), m_program);
        std::filesystem::copy_file(builtFile("faulting_library.dll"), folder / "faulting_library.dll");
    }

    /// Waits for the host and for all that it started, and gives the host's exit code.
    DWORD run(const std::string& fault) const
    {
        std::string command = '"' + m_program.string() + "\" " + fault;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | DETACHED_PROCESS,
                            nullptr, folder.string().c_str(), &startup, &started))
            throw std::runtime_error("cannot start " + command);
        const platform::Handle process(started.hProcess), thread(started.hThread),
            job(CreateJobObjectA(nullptr, nullptr));
        EXPECT_TRUE(AssignProcessToJobObject(job.get(), process.get()));
        ResumeThread(thread.get());
        EXPECT_TRUE(awaitEmpty(job.get()));

        DWORD exitCode = 0;
        GetExitCodeProcess(process.get(), &exitCode);
        return exitCode;
    }

    std::string file(const char* name) const { return contentsOf(folder / name); }
    bool has(const char* name) const { return std::filesystem::exists(folder / name); }

    std::string restartWith(const std::string& id) const
    {
        return '"' + m_program.string() + "\" -CrashReport " + id + " QEL.log \n";
    }

    const std::filesystem::path folder = newFolder();

private:
    static bool awaitEmpty(HANDLE job)
    {
        for (const auto deadline = GetTickCount64() + 120'000; GetTickCount64() < deadline; Sleep(10)) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION state;
            if (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &state, sizeof state, nullptr) &&
                state.ActiveProcesses == 0)
                return true;
        }
        return false;
    }

    const std::filesystem::path m_program = folder / "my.host.exe";
};

struct Fault {
    const char* name;
    DWORD code;
    const char* called;
    std::string module; ///< Empty where it is the system's affair.
    std::string detail{};
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

const std::string kBadAddress = std::string(2 * sizeof(void*) - 2, '0') + "10";

const Fault kFaults[] = {
    {"write", 0xC0000005, "an Access Violation", "faulting_library.dll",
     " free.\r\nWrite to location " + kBadAddress + " caused an access violation.\r\n\r\nContext:\r\n"},
    {"jump", 0xC0000005, "an Access Violation", "Unknown", "Bytes at CS:EIP:\r\n?? ?? "},
    {"together", 0xC0000005, "an Access Violation", "faulting_library.dll"},
    {"overflow", 0xC00000FD, "a Stack Overflow", "", " free.\r\n\r\nContext:\r\n"},
    {"throw", 0xE06D7363, "a Microsoft C++ Exception", ""},
    {"noexcept", 0xE06D7363, "a Microsoft C++ Exception", ""},
    {"microsoft", 0xE06D7363, "a Microsoft C++ Exception", ""},
#ifdef _WIN64
    // A 32-bit GCC host's runtime aborts by itself: its exception never reaches a frame of the library's.
    {"gcc", 0xE06D7363, "a Microsoft C++ Exception", ""},
#endif
};

class Crash : public testing::Test {
protected:
    Crash() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDefaultKey); }

    Host host;
};

class AnyFault : public Crash, public testing::WithParamInterface<Fault> {};

} // namespace

TEST_P(AnyFault, IsReportedOnceAndThenReachesTheHost)
{
    const Fault& fault = GetParam();
    std::ofstream(host.folder / "ERRORLOG.TXT") << "An earlier report";

    EXPECT_EQ(host.run(fault.name), fault.code);
    EXPECT_TRUE(host.has("filtered"));
    EXPECT_EQ(host.file("restarts"), host.restartWith("000000000"));
    EXPECT_THAT(host.file("ERRORLOG.TXT"),
                AllOf(StartsWith(formatText("my.host caused %s (0x%08lx) \r\nin module %s", fault.called, fault.code,
                                            fault.module.c_str())),
                      HasSubstr(".\r\n\r\nException handler called in FaultingLibrary - Thread.\r\nError occurred at "),
                      HasSubstr(fault.detail), HasSubstr("\r\n\r\nStack:\r\n0x"), HasSubstr("\r\n\r\nModule 1\r\n"),
                      HasSubstr("FileVer:    1.2.3.40000\r\n"), EndsWith(kReportEnd)));

    const std::string dump = host.file("CRASH.DMP");
    const auto exception = recordAt<MINIDUMP_EXCEPTION_STREAM>(dump, streamOffset(dump, ExceptionStream));
    EXPECT_EQ(exception.ExceptionRecord.ExceptionCode, fault.code);
    EXPECT_GT(dumpedStackSize(dump, exception.ThreadId), 0u);
}

INSTANTIATE_TEST_SUITE_P(Crash, AnyFault, testing::ValuesIn(kFaults), testing::PrintToStringParamName());

TEST_F(Crash, FaultsThatTheThreadHandlesAreNotReported)
{
    EXPECT_EQ(host.run("handled"), 7u);
    EXPECT_FALSE(host.has("ERRORLOG.TXT"));
}

TEST_F(Crash, WithoutAReportFileNothingElseIsDone)
{
    std::filesystem::create_directory(host.folder / "ERRORLOG.TXT");
    EXPECT_EQ(host.run("throw"), 0xE06D7363);
    EXPECT_TRUE(host.has("filtered"));
    EXPECT_FALSE(host.has("CRASH.DMP"));
    EXPECT_FALSE(host.has("restarts"));
}

TEST_F(Crash, RestartNeedsNoDumpAndCarriesTheClientIdOnlyAsOnePlainArgument)
{
    const struct {
        const char* languageFile;
        const char* stored;
        const char* passed;
    } cases[] = {
        {"[Other]\n", "123456789-abcde", "123456789-abcde"},
        {"[Registry]\nRegistryPath=SOFTWARE\\Branded\n", "1", "branded"},
        {"[Registry]\nRegistryPath=\n", "1", "000000000"},
        {"", "1234567890123456", "000000000"},
        {"", "1 -Uninstall", "000000000"},
        {"", "1\"", "000000000"},
        {"", "-Uninstall", "000000000"},
        {"", kChineseId.c_str(), kChineseId.c_str()},
    };
    storeClientId("SOFTWARE\\Branded", "branded");
    for (const auto& [languageFile, stored, passed] : cases) {
        const Host restarted;
        std::ofstream(restarted.folder / "Language.ini") << languageFile;
        std::filesystem::create_directory(restarted.folder / "CRASH.DMP");
        storeClientId(kDefaultKey, stored);
        restarted.run("write");
        EXPECT_EQ(restarted.file("restarts"), restarted.restartWith(passed)) << languageFile << stored;
    }
}

TEST(ClientId, IsReplacedOnlyWhereItCouldChangeTheHostsArguments)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"123456789", false}, {kChineseId, false}, {"a-b/c\\", false}, {"", true},   {" 1", true}, {"1\t", true},
        {"a\"b", true},       {"\x01x", true},     {"x\x7F", true},    {"-x", true}, {"/x", true},
    };
    for (const auto& [id, replaced] : cases)
        EXPECT_EQ(couldChangeHostArguments(id), replaced) << printable(id);
}
