#pragma once

#include "transport/EventHandler.h"

#include <vector>

class EventHandlerNode;

/// Waits on at most 20 Windows events, for sockets and for overlapped files.
class WinEventHandler final : public EventHandler {
public:
    enum class Kind { Socket, File };

    /// Puts the next buffer to write into the slot and returns how many of its bytes to write, or returns 0.
    /// The buffer stays the provider's, and must live until the write callback has seen it or the file is removed.
    using WriteProvider = std::function<int(CBiDirectionString*& slot)>;

    ~WinEventHandler() override;

    int registerHandle(platform::IoHandle handle, Callback onRead, Callback onWrite, unsigned flags) override;
    void removeHandle(platform::IoHandle handle) override;
    void reset() override;
    void handleEvents(platform::RecursiveLock& lock, Millis timeout) override;

    int addHandle(platform::IoHandle handle, Kind kind, unsigned flags, Callback onRead, Callback onWrite,
                  WriteProvider provider);

private:
    using Records = std::vector<std::shared_ptr<EventHandlerNode>>;

    bool addEventToArray(void* event);
    void removeEventFromArray(void* event);
    void freeRecord(Records::iterator record);
    void freeAllRecords();

    Records m_records;
    std::vector<void*> m_events;
};
