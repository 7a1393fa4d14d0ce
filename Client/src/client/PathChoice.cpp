#include "client/PathChoice.h"

namespace {

constexpr int kSwitchMargin = 10;
constexpr PathId kPaths[] = {PathId::Direct, PathId::OwnServer, PathId::PeerServer};

} // namespace

std::string pathText(PathId path)
{
    return path == PathId::None ? "" : std::string(1, static_cast<char>(path));
}

PathId pathFromText(std::string_view text)
{
    for (const PathId path : kPaths)
        if (text == pathText(path))
            return path;
    return PathId::None;
}

uint16_t PathAverages::of(PathId path) const
{
    if (path == PathId::PeerServer)
        return peerServer.value_or(0);
    return path == PathId::Direct ? direct : ownServer;
}

PathId choosePath(PathId current, const PathAverages& averages)
{
    PathId best = PathId::None;
    for (const PathId path : kPaths)
        if (averages.of(path) != 0 && (best == PathId::None || averages.of(path) < averages.of(best)))
            best = path;
    return best != PathId::None && averages.of(current) > averages.of(best) + kSwitchMargin ? best : current;
}
