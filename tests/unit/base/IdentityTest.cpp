/*
 * Checks the MD5 digest against known values, and the machine identity against made-up hardware. A
 * test fills fake::hardware with disks, processor bytes and a firmware area, then compares
 * GetMachineIdentity with the same texts joined in upper-case hexadecimal. The fakes are global,
 * so the fixture puts them back after each test.
 */
#include "base/CStunSetting.h"
#include "base/MachineIdentity.h"
#include "base/Md5.h"
#include "base/Text.h"
#include "fakes/FakeHardware.h"
#include "fakes/FakeProcess.h"

#include <gmock/gmock.h>

namespace {

// Builds a disk's identify data with the serial in 20 bytes from 20 and the model in 40 bytes from
// 54, both padded with spaces. The '#' elsewhere would show up in the identity if a read strayed
// outside the two fields.
platform::IdentifyData disk(std::string_view serial, std::string_view model)
{
    platform::IdentifyData data;
    data.fill('#');
    std::fill_n(&data[20], 20, ' ');
    std::fill_n(&data[54], 40, ' ');
    serial.copy(&data[20], 20);
    model.copy(&data[54], 40);
    return data;
}

// Each text replaces as many zeros as it is long, so the area keeps its size and a zero ends the
// text.
std::string firmware(const std::map<size_t, std::string>& texts)
{
    std::string area(0xFFFF, '\0');
    for (const auto& [offset, text] : texts)
        area.replace(offset, text.size(), text);
    return area;
}

std::string hex(std::string_view bytes)
{
    return hexText(bytes, HexCase::Upper);
}

struct Identity : testing::Test {
    ~Identity() override
    {
        fake::hardware = {};
        fake::windows.isNt = true;
    }
};

} // namespace

TEST(Md5, GivesTheKnownDigestsAroundTheBlockBoundaries)
{
    // With 55 bytes, the padding byte and the 8-byte length just fill one 64-byte block. With 56
    // they spill into a second.
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000, '\xFF'), "23cc517ae5734b068e21c92920a5ee02"},
    };
    CMD5Hex digest;
    EXPECT_EQ(digest.getHex(), nullptr);
    // One object takes all the texts, so setText must start afresh each time.
    for (const auto& [text, expected] : cases) {
        digest.setText(text);
        EXPECT_STREQ(digest.getHex(), expected) << text.size() << " bytes";
    }
}

TEST_F(Identity, IsTheDigestOfDisksProcessorAndFirmwareInHexadecimal)
{
    // The leading space of a serial counts and the padding does not. The miniport disk is left out
    // because there are SMART disks.
    fake::hardware = {.smartDisks = {disk(" S 1", "M1"), disk("", "M2")},
                      .miniportDisks = {disk("not", "asked")},
                      .processor = "\xFF\xAB",
                      .firmwareArea = firmware({{0xEC71, "01/02/03"}})};
    EXPECT_EQ(GetMachineIdentity(), hex(" S 1M1M2") + "FFAB" + hex("01/02/03"));
    EXPECT_EQ(CStunSetting("").getMachineId(), "f6a2f0a6dd042546753ca2f78a895adc");

    fake::windows.isNt = false;
    EXPECT_EQ(GetMachineIdentity(), "");
}

TEST_F(Identity, FallsBackToMiniportDisksThatHaveAModel)
{
    // The first disk is all zeros and has no model, so it adds nothing.
    fake::hardware.miniportDisks = {platform::IdentifyData{}, disk("S", "M")};
    EXPECT_EQ(GetMachineIdentity(), hex("SM"));
}

TEST_F(Identity, TakesTheFirstFirmwareTextThatIsPrintableAndFitsItsPattern)
{
    const std::string endless = "1234567.123." + std::string(200, 'x');
    // A tab or a date that is too short sends the search on to the next place. The last case has a
    // date where another pattern is expected, so nothing is found. The endless text is cut to 127
    // characters.
    const std::pair<std::map<size_t, std::string>, std::string> cases[] = {
        {{{0xEC71, "01/02/03"}, {0xF478, "12-3456-7"}}, "01/02/03"},
        {{{0xEC71, "01/02/03\t"}, {0xF478, "12-3456-7"}}, "12-3456-7"},
        {{{0xEC71, "01/02"}, {0x7196, "1234567.123.b"}, {0x7550, "1234567.123.c"}}, "1234567.123.b"},
        {{{0x6577, endless}, {0x7196, "1234567.123.b"}}, endless.substr(0, 127)},
        {{{0xF478, "01/02/03"}}, ""},
    };
    for (const auto& [texts, expected] : cases) {
        fake::hardware.firmwareArea = firmware(texts);
        EXPECT_EQ(GetMachineIdentity(), hex(expected)) << expected;
    }
}
