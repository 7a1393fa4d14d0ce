#include "Helpers.h"
#include "Probe.h"
#include "QELBase.h" // Of the built QELBase.dll, which the tests load.
#include "platform/DynamicLibrary.h"

#include <cstring>

#include <windows.h>

#define EXPORTED(function) reinterpret_cast<decltype(&function)>(library.find(#function))

namespace {

struct SupportLibrary : testing::Test {
    void SetUp() override { ASSERT_TRUE(library.load(shippedFile("QELBase.dll"))); }

    uint32_t create(const char* name) const { return EXPORTED(CreateShareMemLog)(name); }
    void release(uint32_t log) const { EXPORTED(ReleaseShareMemLog)(log); }
    char* slot(uint32_t log, const char* item = "VPN_CurrTS", int kind = 8, int size = 24) const
    {
        return static_cast<char*>(EXPORTED(GetShareMemLogBuf)(log, item, kind, size));
    }

    platform::DynamicLibrary library;
};

} // namespace

TEST_F(SupportLibrary, EachThreadKeepsItsOwnDigest)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    };
    Latch allHaveAsked(std::size(cases));
    onThreads(std::size(cases), [&](int thread) {
        const char* digest = EXPORTED(MD5Sum)(cases[thread].first);
        allHaveAsked.arriveAndWait();
        EXPECT_STREQ(digest, cases[thread].second);
    });
}

TEST_F(SupportLibrary, ALogKeepsItsContentsWhileAnyHandleIsOpen)
{
    const uint32_t first = create("ann");
    const uint32_t second = create("ann");
    std::strcpy(slot(first), "kept");
    *slot(first, "VPN_LINKSTATUS", 1, -1) = 3;
    release(first);
    EXPECT_EQ(slot(first), nullptr);
    EXPECT_STREQ(slot(second), "kept");
    EXPECT_EQ(*slot(second, "VPN_LINKSTATUS", 1, -1), 3);

    release(second);
    EXPECT_STREQ(slot(create("ann")), "");
}

TEST_F(SupportLibrary, NoNameReachesAnotherObjectOrAnotherLog)
{
    HANDLE foreign = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Global\\victim");
    const auto* bytes = static_cast<const char*>(MapViewOfFile(foreign, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);

    const std::string longName(5000, 'x');
    const std::string longerName = longName + 'x';
    for (const char* name : {static_cast<const char*>(nullptr), "", "Client", "Lock", "victim", "Global\\victim",
                             "..\\..\\Global\\victim", "%s%n\xFF", longName.c_str(), longerName.c_str()}) {
        SCOPED_TRACE(orEmpty(name).substr(0, 30));
        char* text = slot(create(name));
        ASSERT_STREQ(text, "");
        std::strcpy(text, "taken");
    }
    EXPECT_EQ(std::count(bytes, bytes + 4096, '\0'), 4096);
    UnmapViewOfFile(bytes);
    CloseHandle(foreign);
}

TEST_F(SupportLibrary, RefusesASlotThatItCannotGive)
{
    const uint32_t log = create("ann");
    EXPECT_NE(slot(log, "largest", 8, 256), nullptr);
    EXPECT_EQ(slot(log, "too large", 8, 257), nullptr);
    EXPECT_EQ(slot(log, nullptr), nullptr);
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_EQ(slot(UINT32_MAX), nullptr);
}

TEST_F(SupportLibrary, AHistoryDropsItsOldestItems)
{
    char history[] = "#######|beyond";
    for (const int item : {1, 22, 3, 4})
        EXPORTED(AddItemToCircularStringBuffer)(item, history, 8);
    EXPECT_STREQ(history, "22,3,4,");
    EXPECT_STREQ(history + 8, "beyond");
}

TEST_F(SupportLibrary, AnotherProcessReadsAStatusSlot)
{
    std::strcpy(slot(create(nullptr)), "198.51.100.1:9000");

    const Probe probe;
    std::filesystem::copy_file(shippedFile("QELBase.dll"), probe.folder / "QELBase.dll");
    probe.run("support");
    EXPECT_THAT(probe.log("QEL.LOG"),
                testing::EndsWith("digest '900150983cd24fb0d6963f7d28e17f72', server '198.51.100.1:9000'\n"));
}
