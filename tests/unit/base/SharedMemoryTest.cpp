#include "base/SharedMemory.h"

#include "base/BaseDll.h"
#include "base/MemoryLog.h"
#include "fakes/FakeSupportLibrary.h"

#include <gmock/gmock.h>

using Kind = CSharedMemory::Kind;
using platform::NamedMapping;

namespace {

bool exists(const char* name)
{
    return NamedMapping::open(name, 8).has_value();
}

} // namespace

TEST(SharedMemory, IsNamedByItsKind)
{
    const std::tuple<Kind, const char*, const char*> cases[] = {
        {Kind::Global, "Abc", "Global\\abc"},
        {Kind::Local, "Abc", "Local\\abc2"},
        {Kind::Either, "Abc", "Global\\abc"},
        {Kind::Global, "", "Global\\DefaultSharedMemIntName"},
    };
    for (const auto& [kind, name, mapping] : cases) {
        const CSharedMemory block(kind, name, 4, false);
        EXPECT_TRUE(exists(mapping)) << mapping;
    }

    const CSharedMemory local(Kind::Local, "abc", 4, false);
    EXPECT_EQ(CSharedMemory(Kind::Either, "abc", 4, false).data(), local.data());
}

TEST(SharedMemory, IsZeroedOnlyWhenItLacksTheMagicWord)
{
    const auto foreign = NamedMapping::create("Global\\block", 8);
    const std::span words(static_cast<uint32_t*>(foreign->view()), 2);
    words[1] = 7;
    const CSharedMemory first(Kind::Global, "block", 4, false);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 0u);

    words[1] = 7;
    const CSharedMemory second(Kind::Global, "block", 4, false);
    EXPECT_EQ(*static_cast<uint32_t*>(second.data()), 7u);
}

TEST(SharedMemory, AWordKeepsItsValueForTheNextUser)
{
    runMonitor().set(9);
    EXPECT_TRUE(exists("Global\\QuillmarVPNRunMonitor"));
    EXPECT_EQ(CGlobalSharedDword("QuillmarVPNRunMonitor", CGlobalSharedDword::Access::Read).get(), 9u);
}

TEST(StatusLog, IsOpenedOnceAndReleasedWithItsLastHolder)
{
    auto first = openStatusLog();
    auto second = openStatusLog();
    first.reset();
    EXPECT_EQ(statusLog(), second);
    EXPECT_EQ(fake::openMemoryLogs.size(), 1u);

    second.reset();
    EXPECT_EQ(statusLog(), nullptr);
    EXPECT_EQ(fake::openMemoryLogs.size(), 0u);
}

TEST(StatusLog, AppendingStaysInsideASlotThatHasNoTerminator)
{
    std::string memory = "abcdefgh";
    appendToSlot(std::span(memory).first(4), "xyz");
    EXPECT_EQ(memory, "abcdefgh");
}

TEST(SupportLibrary, AFunctionThatIsMissingGivesAnEmptyResult)
{
    EXPECT_EQ(baseDll().MD5Sum("abc"), ""); // The stand-in has no MD5Sum.
}
