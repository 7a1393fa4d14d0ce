// Raw facts about the machine. Whatever cannot be had is simply left out.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace platform {

/// A disk's answer to the ATA identify command.
using IdentifyData = std::array<char, 512>;

std::vector<IdentifyData> identifyDisksBySmart();
std::vector<IdentifyData> identifyDisksByMiniport();

/// Four bytes of feature flags, least significant first, then the twelve characters of the vendor.
std::string identifyProcessor();

/// 0xFFFF bytes of physical memory from 0xF0000.
std::string readFirmwareArea();

} // namespace platform
