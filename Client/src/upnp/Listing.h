#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UPnPMappingResult;

/// How far a CNatClient has come. Hosts see the numbers.
enum class NatState : int32_t {
    Initial = 0,
    RouterFound = 1,
    Connected = 2,
    ServiceFound = 4,
    Accepted = 5, ///< The router agreed to add or delete.
    EntryRead = 7,
    Ended = 8, ///< Any failure, and also the end of a complete listing.
};

/// What a CNatClient has learnt: the library's own form of UPnPMappingResult.
struct Listing {
    NatState state = NatState::Initial;
    std::string device_xml;
    std::vector<std::string> mapping_lines;
    std::string error_text;

    /// Overwrites the host's record. False, and an empty record, when memory ran out.
    bool copyTo(UPnPMappingResult& record) const;
};
