#include "transport/CTapWriteQueue.h"

void CTapWriteQueue::Enqueue(PacketPtr frame)
{
    const std::lock_guard guard(m_lock);
    if (frame && frame->getLength() > 0 && !m_closed)
        m_frames.push_back(std::move(frame));
}

PacketPtr CTapWriteQueue::Dequeue()
{
    const std::lock_guard guard(m_lock);
    if (m_frames.empty())
        return nullptr;
    PacketPtr frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

void CTapWriteQueue::Close()
{
    const std::lock_guard guard(m_lock);
    m_closed = true;
}
