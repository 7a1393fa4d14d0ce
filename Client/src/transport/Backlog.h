// Datagrams that may have to be sent again.
#pragma once

#include "platform/Clock.h"
#include "transport/CBiDirectionString.h"
#include "transport/Frame.h"

#include <map>

struct CBacklogMessage {
    CBacklogMessage(int32_t number, const CBiDirectionString& datagram, int tries, FrameKind messageKind)
        : sequence(number), frame(datagram), maxSends(tries), kind(messageKind)
    {
    }

    void markSent(WallTime now)
    {
        if (sendCount++ == 0)
            firstSend = now;
        lastSend = now;
    }

    bool isExhausted() const { return sendCount >= maxSends; }

    int32_t sequence;
    CBiDirectionString frame;
    int sendCount = 0;
    int maxSends;
    WallTime firstSend{};
    WallTime lastSend = platform::now() - 1s; ///< So that one that has waited in line is due when its turn comes.
    FrameKind kind;                           ///< Of the message, also for one of its slices.
};

struct CBacklogDataMessage : CBacklogMessage {
    std::string ip;
    uint16_t port;
};

/// What one destination has not acknowledged yet. Only the head is ever resent.
struct CReliableMsgList {
    static constexpr Millis kFirstEstimate = 500ms;

    CBacklogMessage& add(const CBacklogMessage& message);

    /// Returns when the message was first sent; none when there is no such message.
    std::optional<WallTime> remove(int32_t sequence);

    void takeSample(Millis roundTrip);

    std::map<int32_t, CBacklogMessage, SeqLess> messages;
    Millis estimate = kFirstEstimate; ///< The time between resends; settles at one and a half round trips.
    WallTime lastActivity = platform::now();
};
