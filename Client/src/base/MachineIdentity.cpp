#include "base/MachineIdentity.h"

#include "base/CStunSetting.h"
#include "base/Md5.h"
#include "base/Text.h"
#include "platform/Hardware.h"

#include <algorithm>

namespace {

struct IdentifyField {
    size_t offset;
    size_t size;
};

constexpr IdentifyField kSerialNumber{20, 20};
constexpr IdentifyField kModelNumber{54, 40};

/// A place where some firmware keeps a date or a serial text, known by a mark that stands at two positions.
struct FirmwareProbe {
    size_t offset;
    char mark;
    size_t first;
    size_t second;
};

constexpr FirmwareProbe kFirmwareProbes[] = {
    {0xEC71, '/', 2, 5}, {0xF478, '-', 2, 7}, {0x6577, '.', 7, 11}, {0x7196, '.', 7, 11}, {0x7550, '.', 7, 11},
};
constexpr size_t kLongestFirmwareText = 127;

std::string diskIdentities()
{
    std::vector<platform::IdentifyData> disks = platform::identifyDisksBySmart();
    if (disks.empty()) {
        disks = platform::identifyDisksByMiniport();
        std::erase_if(disks, [](const platform::IdentifyData& disk) { return disk[kModelNumber.offset] == '\0'; });
    }

    std::string identities;
    for (const platform::IdentifyData& disk : disks) {
        for (const IdentifyField field : {kSerialNumber, kModelNumber}) {
            const std::string_view bytes(&disk[field.offset], field.size);
            identities += bytes.substr(0, bytes.find_last_not_of(' ') + 1);
        }
    }
    return identities;
}

std::string firmwareText()
{
    const std::string area = platform::readFirmwareArea();
    if (area.empty())
        return {};

    for (const FirmwareProbe& probe : kFirmwareProbes) {
        const std::string_view text = textIn(std::span(area).subspan(probe.offset, kLongestFirmwareText));
        if (text.size() > probe.second && text[probe.first] == probe.mark && text[probe.second] == probe.mark &&
            std::all_of(text.begin(), text.end(), isPrintable))
            return std::string(text);
    }
    return {};
}

} // namespace

std::string GetMachineIdentity()
{
    if (!platform::windowsVersion().isNt)
        return {};
    return hexText(diskIdentities() + platform::identifyProcessor() + firmwareText(), HexCase::Upper);
}

const std::string& CStunSetting::getMachineId()
{
    CMD5Hex digest;
    digest.setText(GetMachineIdentity());
    return machineId = digest.getHex();
}
