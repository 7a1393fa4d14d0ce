#include "crash/Names.h"

#include <gtest/gtest.h>

TEST(WindowsName, DependsOnFamilyVersionAndBuild)
{
    using enum WindowsFamily;
    const std::pair<WindowsRelease, const char*> cases[] = {
        {{Win9x, 4, 0, 949}, "unknown Windows version"},
        {{Win9x, 4, 0, 950}, "Windows 95"},
        {{Win9x, 4, 9, 1080}, "Windows 95 SP1"},
        {{Win9x, 4, 3, 1081}, "Windows 95 OSR2"},
        {{Win9x, 4, 10, 1998}, "Windows 98"},
        {{Win9x, 4, 10, 2182}, "Windows 98 SP1"},
        {{Win9x, 4, 10, 2183}, "Windows 98 SE"},
        {{Nt, 4, 0, 950}, "Windows NT 4"},
        {{Nt, 5, 1, 2600}, "Windows XP"},
        {{Nt, 6, 1, 7601}, "unknown Windows version"},
        {{Ce, 5, 1, 0}, "Windows CE"},
        {{}, "unknown Windows version"},
    };
    for (const auto& [release, name] : cases)
        EXPECT_STREQ(windowsName(release), name) << release.major << '.' << release.minor << '.' << release.build;
}

TEST(ExceptionName, HasAFallBack)
{
    EXPECT_STREQ(exceptionName(0xC0000409), "an Unknown exception type");
}
