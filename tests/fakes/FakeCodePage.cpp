// The code page is always 936.
#include "platform/CodePage.h"

bool platform::isLeadByte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}
