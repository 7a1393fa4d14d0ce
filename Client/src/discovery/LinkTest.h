// Round-trip measurements, of relay servers and of the paths to peers.
#pragma once

#include "platform/Clock.h"

#include <map>
#include <string>

struct CLinkProbe {
    static constexpr uint16_t kUnanswered = 65535;

    WallTime sendTime = platform::now();
    WallTime answerTime = sendTime;
    uint16_t roundTrip = kUnanswered; ///< In milliseconds.
    std::string id;
};

/// The probes sent to one destination.
struct CLinkTestRecord {
    CLinkProbe* find(std::string_view messageId);

    /// An unanswered probe counts as 65535 ms, so any loss outweighs any delay.
    uint32_t sum() const;

    /// 0 without probes.
    uint16_t average() const;

    bool anyAnswered() const { return sum() < CLinkProbe::kUnanswered * probes.size(); }

    std::map<std::string, CLinkProbe, std::less<>> probes; ///< By message id.
    uint16_t port = 0;
    uint16_t result = 0;
};

/// The relay servers that one query is testing.
struct IPLinkMaps {
    void Clear() { candidates.clear(); }

    std::map<std::string, CLinkTestRecord, std::less<>> candidates; ///< By address.
    uint32_t LinkTestCounter = 0;                                   ///< Rounds of probes still to send.
};
