#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The three ways to a peer, by the characters that name them on the wire.
enum class PathId : char { None = '\0', Direct = '0', OwnServer = '1', PeerServer = '2' };

/// Empty for None.
std::string pathText(PathId path);

/// None for any other text.
PathId pathFromText(std::string_view text);

/// Average round trips in milliseconds. 0 means that the path was not measured.
struct PathAverages {
    uint16_t direct = 0;
    uint16_t ownServer = 0;
    std::optional<uint16_t> peerServer; ///< None when the peer has no other server than ours.

    uint16_t of(PathId path) const;
    bool anyMeasured() const { return direct != 0 || ownServer != 0 || of(PathId::PeerServer) != 0; }
};

/// The path to use next. A rival must win by more than 10 ms, so that paths do not flap.
PathId choosePath(PathId current, const PathAverages& averages);
