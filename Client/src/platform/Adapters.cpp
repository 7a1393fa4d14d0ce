#include "platform/Adapters.h"

#include <winsock2.h>

#include <iphlpapi.h>

namespace platform {

std::optional<std::vector<Adapter>> readAdapters()
{
    std::vector<Adapter> adapters;
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW)
        return adapters;

    std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (const DWORD error = GetAdaptersInfo(buffer.data(), &size)) {
        SetLastError(error);
        return std::nullopt;
    }

    for (const IP_ADAPTER_INFO* info = buffer.data(); info; info = info->Next) {
        Adapter& adapter = adapters.emplace_back();
        adapter.description = info->Description;
        adapter.index = info->Index;
        for (const IP_ADDR_STRING* entry = &info->IpAddressList; entry; entry = entry->Next)
            adapter.addresses.push_back({entry->IpAddress.String, entry->IpMask.String});
        for (const IP_ADDR_STRING* entry = &info->GatewayList; entry; entry = entry->Next)
            adapter.gateways.emplace_back(entry->IpAddress.String);
    }
    return adapters;
}

} // namespace platform
