#include "transport/WinEventHandler.h"

#include "base/Log.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "transport/CBiDirectionString.h"

#include <algorithm>
#include <utility>

#include <winsock2.h>

namespace {

constexpr size_t kMostEvents = 20;

static_assert(EventHandler::kRead == FD_READ && EventHandler::kWrite == FD_WRITE);

/// One direction of an overlapped file.
class Transfer {
public:
    bool isIdle() const { return m_state == State::Idle; }

    /// `call` is ReadFile or WriteFile.
    template <typename Call>
    void start(Call call, HANDLE file, char* data, DWORD size, HANDLE event)
    {
        m_overlapped.hEvent = event;
        if (call(file, data, size, &m_bytes, &m_overlapped)) {
            m_state = State::Completed;
            SetEvent(event);
        } else {
            m_state = GetLastError() == ERROR_IO_PENDING ? State::Pending : State::Failed;
        }
    }

    /// The bytes moved by a transfer that has just ended well, else 0.
    int finish(HANDLE file)
    {
        if (m_state == State::Pending) {
            if (GetOverlappedResult(file, &m_overlapped, &m_bytes, FALSE))
                m_state = State::Completed;
            else if (GetLastError() == ERROR_IO_INCOMPLETE)
                return 0;
        }
        return std::exchange(m_state, State::Idle) == State::Completed ? static_cast<int>(m_bytes) : 0;
    }

    /// Returns when the system has let go of the record and the buffer.
    void cancel(HANDLE file)
    {
        if (std::exchange(m_state, State::Idle) != State::Pending)
            return;
        CancelIoEx(file, &m_overlapped);
        // The loop's wait may take the event's signal, so the record is the only thing to go by.
        while (!GetOverlappedResult(file, &m_overlapped, &m_bytes, FALSE) && GetLastError() == ERROR_IO_INCOMPLETE)
            Sleep(1);
    }

private:
    enum class State { Idle, Completed, Pending, Failed };

    OVERLAPPED m_overlapped{};
    DWORD m_bytes = 0;
    State m_state = State::Idle;
};

} // namespace

/// One registered handle. A pass shares the record, so that its events outlive a removal during the wait.
class EventHandlerNode {
public:
    bool isFile() const { return kind == WinEventHandler::Kind::File; }
    bool reads() const { return flags & EventHandler::kRead; }
    bool writes() const { return flags & EventHandler::kWrite; }

    void startTransfers()
    {
        if (reads() && m_read.isIdle())
            m_read.start(ReadFile, file(), m_readBuffer.getBuffer(), CBiDirectionString::kCapacity, readEvent.get());
        if (writes() && m_write.isIdle() && provider)
            if (const int length = provider(m_writeBuffer); length > 0 && m_writeBuffer && writes())
                m_write.start(WriteFile, file(), m_writeBuffer->getData(), length, writeEvent.get());
    }

    void dispatchFile()
    {
        if (const int length = m_read.finish(file())) {
            m_readBuffer.push_end_index(length);
            if (onRead)
                onRead(&m_readBuffer);
            m_readBuffer.reset();
        }
        if (m_write.finish(file())) {
            if (onWrite)
                onWrite(m_writeBuffer);
            m_writeBuffer = nullptr;
        }
    }

    bool dispatchSocket()
    {
        if (!flags)
            return true;
        WSANETWORKEVENTS events{};
        if (WSAEnumNetworkEvents(handle, readEvent.get(), &events) != 0) {
            ErrorLog("WSAEnumNetworkEvents failed, errno=%u\n", WSAGetLastError());
            return false;
        }
        if (events.lNetworkEvents & FD_READ && reads() && onRead)
            onRead(nullptr);
        if (events.lNetworkEvents & FD_WRITE && writes() && onWrite)
            onWrite(nullptr);
        return true;
    }

    /// From here on the record calls nothing and leaves its handle alone.
    void close()
    {
        flags = 0;
        if (isFile()) {
            m_read.cancel(file());
            m_write.cancel(file());
        } else {
            WSAEventSelect(handle, nullptr, 0);
        }
        // Ends a wait that is still on the old events, so that the next one sees what took their place.
        SetEvent(readEvent ? readEvent.get() : writeEvent.get());
    }

    platform::IoHandle handle = 0;
    WinEventHandler::Kind kind{};
    unsigned flags = 0;
    EventHandler::Callback onRead;
    EventHandler::Callback onWrite;
    WinEventHandler::WriteProvider provider;
    platform::Handle readEvent; ///< A socket's only event.
    platform::Handle writeEvent;

private:
    HANDLE file() const { return reinterpret_cast<HANDLE>(handle); }

    Transfer m_read;
    Transfer m_write;
    CBiDirectionString m_readBuffer;
    CBiDirectionString* m_writeBuffer = nullptr;
};

std::unique_ptr<EventHandler> makeEventHandler()
{
    return std::make_unique<WinEventHandler>();
}

WinEventHandler::~WinEventHandler()
{
    ErrorLog("In destruction of EventHandler\n");
    freeAllRecords();
    ErrorLog("Out destruction of EventHandler\n");
}

int WinEventHandler::registerHandle(platform::IoHandle handle, Callback onRead, Callback onWrite, unsigned flags)
{
    return addHandle(handle, Kind::Socket, flags, std::move(onRead), std::move(onWrite), nullptr);
}

int WinEventHandler::addHandle(platform::IoHandle handle, Kind kind, unsigned flags, Callback onRead, Callback onWrite,
                               WriteProvider provider)
{
    const auto record = std::make_shared<EventHandlerNode>();
    record->handle = handle;
    record->kind = kind;
    record->flags = flags;
    record->onRead = std::move(onRead);
    record->onWrite = std::move(onWrite);
    record->provider = std::move(provider);

    const auto create = [](platform::Handle& event) {
        event.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        return event != nullptr;
    };
    const bool needsReadEvent = record->reads() || (record->writes() && !record->isFile());
    const bool needsWriteEvent = record->writes() && record->isFile();
    if ((needsReadEvent && !create(record->readEvent)) || (needsWriteEvent && !create(record->writeEvent))) {
        ErrorLog("CreateEvent failed,errcode %u\n", platform::lastError());
        return -1;
    }

    m_records.push_back(record);
    bool registered = addEventToArray(record->readEvent.get()) && addEventToArray(record->writeEvent.get());
    if (registered && !record->isFile() && WSAEventSelect(handle, record->readEvent.get(), flags) != 0) {
        ErrorLog("WSAEventSelect failed, errno=%u\n", WSAGetLastError());
        registered = false;
    }
    if (!registered)
        freeRecord(m_records.end() - 1);
    return registered ? 0 : -1;
}

void WinEventHandler::removeHandle(platform::IoHandle handle)
{
    const auto record =
        std::find_if(m_records.begin(), m_records.end(), [handle](const auto& node) { return node->handle == handle; });
    if (record != m_records.end())
        freeRecord(record);
}

void WinEventHandler::reset()
{
    freeAllRecords();
}

bool WinEventHandler::addEventToArray(void* event)
{
    if (!event)
        return true;
    if (m_events.size() == kMostEvents) {
        ErrorLog("There is no room in handle array\n");
        return false;
    }
    m_events.push_back(event);
    return true;
}

void WinEventHandler::removeEventFromArray(void* event)
{
    std::erase(m_events, event);
}

void WinEventHandler::freeRecord(Records::iterator record)
{
    removeEventFromArray((*record)->readEvent.get());
    removeEventFromArray((*record)->writeEvent.get());
    (*record)->close();
    m_records.erase(record);
}

void WinEventHandler::freeAllRecords()
{
    while (!m_records.empty())
        freeRecord(m_records.begin());
}

void WinEventHandler::handleEvents(platform::RecursiveLock& lock, Millis timeout)
{
    std::unique_lock guard(lock);
    // Copies, since callbacks and other threads may add and remove records during the pass.
    const Records records = m_records;
    const std::vector<HANDLE> events = m_events;
    for (const auto& record : records)
        if (record->isFile())
            record->startTransfers();
    guard.unlock();

    if (events.empty()) {
        platform::sleepFor(timeout); // The wait would fail at once, and the caller would spin.
        return;
    }
    const auto count = static_cast<DWORD>(events.size());
    if (WSAWaitForMultipleEvents(count, events.data(), FALSE, static_cast<DWORD>(timeout.count()), FALSE) >= count)
        return;

    guard.lock();
    for (const auto& record : records) {
        if (record->isFile())
            record->dispatchFile();
        else if (!record->dispatchSocket())
            return;
    }
}
