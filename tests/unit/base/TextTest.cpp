#include "base/Text.h"
#include "platform/Endpoint.h"

#include <gmock/gmock.h>

TEST(Text, NumbersEndAtTheFirstOtherCharacterAndSaturate)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" \t-7", -7},
        {"+8", 8},
        {"- 9", 0},
        {"2147483648", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(decimalValue(text), value) << text;
    EXPECT_EQ(portValue("74536"), 9000);
}

TEST(Text, TrimmingAndLoweringLeaveHighBytesAlone)
{
    EXPECT_EQ(TrimLeft(TrimRight(" \t\n\v\f\r\xA0 a \x85 \r\n")), "\xA0 a \x85");
    EXPECT_EQ(TrimLeft(" \t"), "");
    EXPECT_EQ(TrimRight(" \t"), "");
    EXPECT_EQ(lowerCased("@AZ[\xC4"), "@az[\xC4");
}

TEST(Text, AReplacementIsNotSearchedAgain)
{
    std::string text = "aXa";
    ReplaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaXaa");
}

TEST(Ipv4, OnlyFourPlainDecimalNumbersAreAnAddress)
{
    EXPECT_EQ(parseIpv4("192.0.2.255"), 0xC00002FF);
    EXPECT_EQ(ipv4Text(0xC00002FF), "192.0.2.255");
    for (const char* text :
         {"", "1.2.3", "1.2.3.", "1.2.3.4.5", "1.2.3.256", "1.2.3.04", "1.2.3.-4", "1.2.3.4 ", "host"})
        EXPECT_EQ(parseIpv4(text), std::nullopt) << text;
}
