// The log files and their switches. A process looks for a switch file only once, so each test starts its own.
#include "Probe.h"
#include "base/SharedMemory.h"
#include "platform/Process.h"

#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSwitchFiles[] = {"C:\\EnableDebug", "C:\\EnableDebugPrintPkt", "C:\\QEL_EnableDebug"};
constexpr uintmax_t kMebibyte = 1 << 20;

struct Logs : testing::Test {
    ~Logs() override
    {
        for (const char* file : kSwitchFiles)
            fs::remove(file);
    }

    static void switchAllOn()
    {
        for (const char* file : kSwitchFiles)
            std::ofstream{file};
    }

    /// A log with "<banner>" and "<time>" in place of what differs from run to run.
    std::string log(const char* name) const
    {
        const std::regex banner(R"(\n\n\n\*{19}New log start time: \d\d/\d\d/\d\d \d\d:\d\d:\d\d  \*{20}\n\n\n)");
        const std::regex time(R"(\([0-9A-F]{8}\)\d\d:\d\d:\d\d\.\d{3}: )");
        return std::regex_replace(std::regex_replace(probe.log(name), banner, "<banner>"), time, "<time>");
    }

    Probe probe;
};

} // namespace

TEST_F(Logs, WithoutSwitchFilesOnlyErrorsAndLinesUnderADebugLevelAreWritten)
{
    probe.run("error=1 debug=no create=C:\\EnableDebug debug=no level=on level=on debug=2 level=off debug=no level=on "
              "dump support error=" +
              std::string(3000, 'x'));

    EXPECT_EQ(log("QEL.LOG"), "<banner>1\n2\ndigest '', server ''\n" + std::string(2047, 'x'));
    EXPECT_EQ(log("STUN.LOG"), "<banner><banner>");
    EXPECT_FALSE(fs::exists(probe.folder / "VPN_Pkt_Dump.LOG"));
    EXPECT_FALSE(fs::exists(probe.folder / "QELBase.log"));
}

TEST_F(Logs, SwitchFilesTurnOnDebugLinesPacketsAndTheSupportLibrarysFailures)
{
    switchAllOn();
    probe.run("debug=1 level=off debug=2 dump support");

    EXPECT_EQ(log("QEL.LOG"), "<banner>1\n2\n<banner>digest '', server ''\n");
    EXPECT_EQ(log("VPN_Pkt_Dump.LOG"),
              "<time>ME ==> ann(Len=5): a...~\n<time>ME <== NULL(Len=2000): " + std::string(1023, 'x') + '\n');
    EXPECT_EQ(log("QELBase.log"), "<time>LoadLibraryA failed for \"C:\\Probe\\QELBase.dll\", last error:126\n");
}

TEST_F(Logs, AFileIsEmptiedAtItsCapAndNotBefore)
{
    const std::pair<const char*, uintmax_t> caps[] = {{"QEL.LOG", 10 * kMebibyte + 1}, {"QELBase.log", 15 * kMebibyte}};
    switchAllOn();
    for (const bool atCap : {false, true}) {
        for (const auto& [name, cap] : caps) {
            std::ofstream{probe.folder / name};
            fs::resize_file(probe.folder / name, atCap ? cap : cap - 1);
        }
        // The dump is below its cap for its first line only.
        std::ofstream{probe.folder / "VPN_Pkt_Dump.LOG"};
        fs::resize_file(probe.folder / "VPN_Pkt_Dump.LOG", 15 * kMebibyte - (atCap ? 0 : 1));

        probe.run("error=1 dump support");
        for (const auto& [name, cap] : caps)
            EXPECT_EQ(fs::file_size(probe.folder / name) < kMebibyte, atCap) << name;
        EXPECT_THAT(log("VPN_Pkt_Dump.LOG"), testing::StartsWith(atCap ? "<time>ME ==>" : "<time>ME <=="));
    }
}

TEST_F(Logs, AnotherProcessSwitchesDebuggingOn)
{
    ASSERT_FALSE(IsDebugEnabled());
    probe.run("flag=" + std::to_string(platform::processId()));
    EXPECT_TRUE(IsDebugEnabled());

    const CSharedMemory flag(CSharedMemory::Kind::Global, formatText("%u_EnableDebug", platform::processId()), 4,
                             false);
    *static_cast<uint32_t*>(flag.data()) = 0;
    EXPECT_FALSE(IsDebugEnabled());
}
