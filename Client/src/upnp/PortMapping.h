// Port mappings on the home router, by UPnP. Any thread may call these.
//
// Each command looks for the router afresh on a thread of its own, which may outlive the call and keeps the DLL loaded
// until it ends. True therefore means only that the command was started.
#pragma once

#include <cstdint>
#include <set>
#include <string>

struct UPnPMappingResult;

/// Asks for a permanent mapping, and does not wait. `gateway` is in network byte order, 0 for none; from now on every
/// command heeds only a router at that address.
bool PortMappingCmd_Add(std::string description, std::string localIP, uint16_t externalPort, uint16_t localPort,
                        std::string protocol, uint32_t gateway);

/// Waits 2 s at most.
bool PortMappingCmd_Delete(uint16_t externalPort, const std::string& protocol);

/// Deletes the mappings side by side, and waits 2 s in all.
bool PortMappingCmd_Delete(const std::set<uint16_t>& externalPorts, const std::string& protocol);

/// Lists the router's mappings, waiting up to 3 s for an earlier listing and 5 s for this one. When either takes
/// longer, `result` (which may be null) gets the last listing that had ended before the call.
bool PortMappingCmd_Get(UPnPMappingResult* result, std::string protocol);
