// The text of the report's sections, from made-up contexts and damaged memory.
#include "crash/ReportSections.h"

#include "Scratch.h"
#include "base/Text.h"
#include "crash/FaultFrames.h"
#include "crash/ReportText.h"
#include "platform/Handle.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <regex>
#include <utility>

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kWord = sizeof(uintptr_t);

std::string hex(uintptr_t word)
{
    return formatText("%0*zx", int{2 * kWord}, word);
}

std::string hex(const void* address)
{
    return hex(reinterpret_cast<uintptr_t>(address));
}

CONTEXT contextAt(const void* address)
{
    CONTEXT context{};
#ifdef _WIN64
    context.Rip = context.Rsp = reinterpret_cast<uintptr_t>(address);
#else
    context.Eip = context.Esp = reinterpret_cast<uintptr_t>(address);
#endif
    return context;
}

template <typename Write, typename... Arguments>
std::string written(Write write, const Arguments&... arguments)
{
    const auto path = newFolder() / "report";
    platform::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    write(file.get(), arguments...);
    flushReport(file.get());
    file.reset();
    return contentsOf(path);
}

std::string stackText(const void* pointer, void* base)
{
    return written([&](HANDLE report) {
        void* const realBase = std::exchange(threadBlock().StackBase, base);
        writeStack(report, contextAt(pointer));
        threadBlock().StackBase = realBase;
    });
}

/// The end of a page of 'A's, with nothing readable after it.
char* edgeOfMemory()
{
    char* const page = static_cast<char*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(page, kPage, MEM_COMMIT, PAGE_READWRITE);
    return std::fill_n(page, kPage, 'A');
}

} // namespace

TEST(ReportText, TimeIsLocalInStepsOfTwoSeconds)
{
    const SYSTEMTIME calendar{2011, 3, 0, 9, 7, 5, 58, 0};
    FILETIME local, universal;
    SystemTimeToFileTime(&calendar, &local);
    LocalFileTimeToFileTime(&local, &universal);
    EXPECT_STREQ(timeText(universal).data(), "3/9/2011 07:05:58");
    EXPECT_STREQ(timeText({~0UL, ~0UL}).data(), "");
}

TEST(ReportSections, SystemSectionHasItsLinesInOrder)
{
    const std::string text = written(writeSystem, ModulePath::ofHost());
    const std::regex lines(R"(Error occurred at \d+/\d+/20\d\d \d\d:\d\d:\d[02468]\.\r\n)"
                           R"(.+\\crash_test\.exe, run by .+\.\r\n)"
                           R"(Operating system:  unknown Windows version \(\d+\.\d+\.\d+\)\.\r\n)"
                           R"([1-9]\d* processor\(s\), type \d+\.\r\n\d+% memory in use\.\r\n)"
                           R"([1-9]\d* MBytes physical memory\.\r\n\d+ MBytes physical memory free\.\r\n)"
                           R"(\d+ MBytes paging file\.\r\n\d+ MBytes paging file free\.\r\n)"
                           R"([1-9]\d* MBytes user address space\.\r\n\d+ MBytes user address space free\.\r\n)");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

#ifndef _WIN64
TEST(ReportSections, RegistersStandUnderTheirNames)
{
    CONTEXT context{};
    DWORD value = 0;
    for (const auto field :
         {&CONTEXT::Edi, &CONTEXT::Esi, &CONTEXT::Eax, &CONTEXT::Ebx, &CONTEXT::Ecx, &CONTEXT::Edx, &CONTEXT::Eip,
          &CONTEXT::Ebp, &CONTEXT::SegCs, &CONTEXT::EFlags, &CONTEXT::Esp, &CONTEXT::SegSs})
        context.*field = ++value;
    context.SegCs |= 0xDEAD0000;
    context.SegSs |= 0xDEAD0000;
    EXPECT_EQ(written(writeRegisters, context), "\r\nContext:\r\n"
                                                "EDI:    0x00000001  ESI: 0x00000002  EAX:   0x00000003\r\n"
                                                "EBX:    0x00000004  ECX: 0x00000005  EDX:   0x00000006\r\n"
                                                "EIP:    0x00000007  EBP: 0x00000008  SegCs: 0x00000009\r\n"
                                                "EFlags: 0x0000000a  ESP: 0x0000000b  SegSs: 0x0000000c\r\n");
}
#endif

TEST(ReportSections, CodeBytesAreReadOneByOne)
{
    EXPECT_EQ(written(writeCodeBytes, contextAt(edgeOfMemory() - 3)),
              "\r\nBytes at CS:EIP:\r\n41 41 41 ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ");
}

TEST(ReportSections, ShortLastStackLineIsPadded)
{
    uintptr_t words[] = {1, 2, 3, 4, 0x7f7e201f, 0x80256261};
    const std::string upperHalf(kWord - 4, '.');
    const std::string full = "0x" + hex(words) + ": " + hex(1) + ' ' + hex(2) + ' ' + hex(3) + ' ' + hex(4) + ' ' +
                             std::string(4 * kWord, '.');
    const std::string last = "0x" + hex(words + 4) + ": " + hex(words[4]) + ' ' + hex(words[5]) + ' ' +
                             std::string(2 * (2 * kWord + 1), ' ') + ". ~." + upperHalf + "ab%." + upperHalf;
    EXPECT_EQ(stackText(words, std::end(words)), "\r\n\r\nStack:\r\n" + full + "\r\n" + last + "\r\n\r\n");
    EXPECT_EQ(stackText(words + 1, words), "\r\n\r\nStack:\r\n\r\n");
}

TEST(ReportSections, DeepStackIsCutAndSurvivesManyFlushes)
{
    std::vector<uintptr_t> words(4000);
    std::string expected = "\r\n\r\nStack:\r\n";
    for (size_t at = 0; at < 3072; at += 4)
        expected += "0x" + hex(&words[at]) + ": " + hex(nullptr) + ' ' + hex(nullptr) + ' ' + hex(nullptr) + ' ' +
                    hex(nullptr) + ' ' + std::string(4 * kWord, '.') + "\r\n";
    EXPECT_TRUE(stackText(words.data(), words.data() + words.size()) == expected + "\r\n");
}

TEST(ReportSections, UnreadableStackEndsItsSection)
{
    // The stack base must stay above this thread's frames, or the system finds no handler for the fault.
    void* const highest = reinterpret_cast<void*>(~uintptr_t{0xFFF});
    EXPECT_THAT(stackText(edgeOfMemory() - 4 * kWord, highest),
                EndsWith("AAAA\r\nException encountered during stack dump.\r\n"));
}

TEST(ReportSections, ModulesAreListedWithTheirVersionsAndADamagedOneIsSkipped)
{
    const std::string path = builtFile("faulting_library.dll");
    const HMODULE library = LoadLibraryA(path.c_str());
    ASSERT_TRUE(library);
    auto& dos = *reinterpret_cast<IMAGE_DOS_HEADER*>(library);
    const auto& headers = *reinterpret_cast<IMAGE_NT_HEADERS*>(reinterpret_cast<char*>(library) + dos.e_lfanew);
    std::string company;
    while (company.size() < 197)
        company += char('0' + company.size() % 10);

    const std::string whole = written(writeModules);
    EXPECT_THAT(whole,
                HasSubstr(formatText("\r\n%s\r\nImage Base: 0x%s  Image Size: 0x%08lx\r\n"
                                     "Checksum:   0x%08lx  Time Stamp: 0x%08lx\r\nFile Size:  %-10zu  File Time:  ",
                                     path.c_str(), hex(headers.OptionalHeader.ImageBase).c_str(),
                                     headers.OptionalHeader.SizeOfImage, headers.OptionalHeader.CheckSum,
                                     headers.FileHeader.TimeDateStamp, contentsOf(path).size())));
    EXPECT_THAT(whole, HasSubstr("\r\nVersion Information:\r\n   Company:    " + company +
                                 "\r\n   Product:    \r\n   FileDesc:   Faults on request\r\n"
                                 "   FileVer:    1.2.3.40000\r\n   ProdVer:    5.6.7.8\r\n\r\n"));

    DWORD protection = 0;
    ASSERT_TRUE(VirtualProtect(library, kPage, PAGE_NOACCESS, &protection));
    const std::string damaged = written(writeModules);
    VirtualProtect(library, kPage, protection, &protection);
    FreeLibrary(library);

    const auto lastNumber = [](const std::string& text) { return std::stoi(text.substr(text.rfind("\nModule ") + 8)); };
    EXPECT_THAT(damaged, Not(HasSubstr(path)));
    EXPECT_EQ(lastNumber(damaged), lastNumber(whole) - 1);
}
