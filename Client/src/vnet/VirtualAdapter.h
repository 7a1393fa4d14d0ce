// The virtual adapter is the first whose description holds "ZORVA", in any case.
#pragma once

#include "platform/Adapters.h"

#include <string_view>

/// None when there is no such adapter, or the adapters cannot be read.
std::optional<platform::Adapter> findVirtualAdapter();

bool VirtualNicHasIP();

/// Whether the address is reached without a gateway. Only adapters described with "Zorva", in exactly that case,
/// are left out.
bool IsOnLocalSubnet(std::string_view address);

/// Changes a to z only.
void ToUpper(std::string& text);
