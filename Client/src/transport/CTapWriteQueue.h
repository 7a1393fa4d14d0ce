#pragma once

#include "platform/Locks.h"
#include "transport/CBiDirectionString.h"

#include <deque>

/// Received Ethernet frames on their way to the virtual adapter. One thread may fill it while another drains it.
class CTapWriteQueue {
public:
    /// Drops an empty frame, and every frame once the queue is closed.
    void Enqueue(PacketPtr frame);

    /// The oldest frame; null when there is none.
    PacketPtr Dequeue();

    void Close();

private:
    platform::RecursiveLock m_lock;
    std::deque<PacketPtr> m_frames;
    bool m_closed = false;
};
