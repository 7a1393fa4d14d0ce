#include "crash/CFileVersionInfo.h"

#include "Scratch.h"

#include <gmock/gmock.h>

using testing::Each;

TEST(FileVersion, IsZeroAndEmptyWithoutAResource)
{
    const std::string withoutResource = builtFile("faulting_host.exe");
    for (const char* path : {withoutResource.c_str(), "C:\\missing.dll", "", static_cast<const char*>(nullptr)}) {
        const CFileVersionInfo info(path);
        CFileVersionInfo::Version version{1, 1, 1, 1};
        char company[] = "stale";
        info.getFileVersion(version);
        EXPECT_TRUE(info.getCompanyName(company, sizeof company));
        EXPECT_THAT(version, Each(0));
        EXPECT_THAT(company, Each(0));
    }
}

TEST(FileVersion, TextsStayWithinEvenTheSmallestBuffers)
{
    const CFileVersionInfo info(builtFile("faulting_library.dll").c_str());
    const std::string expected[] = {{"#####", 5}, {"\0####", 5}, {"\0\0###", 5}, {"F\0\0##", 5}, {"Fa\0\0#", 5}};
    for (size_t size = 0; size < std::size(expected); ++size) {
        std::string buffer = "#####";
        EXPECT_EQ(info.getFileDescription(buffer.data(), size), size > 0);
        EXPECT_EQ(buffer, expected[size]);
    }
    EXPECT_FALSE(info.getFileDescription(nullptr, 10));
}
