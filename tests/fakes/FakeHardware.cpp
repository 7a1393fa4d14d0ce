#include "fakes/FakeHardware.h"

std::vector<platform::IdentifyData> platform::identifyDisksBySmart()
{
    return fake::hardware.smartDisks;
}

std::vector<platform::IdentifyData> platform::identifyDisksByMiniport()
{
    return fake::hardware.miniportDisks;
}

std::string platform::identifyProcessor()
{
    return fake::hardware.processor;
}

std::string platform::readFirmwareArea()
{
    return fake::hardware.firmwareArea;
}
