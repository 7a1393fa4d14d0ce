#include "platform/CodePage.h"

#include <windows.h>

namespace platform {

bool isLeadByte(char byte)
{
    return IsDBCSLeadByte(static_cast<BYTE>(byte));
}

} // namespace platform
