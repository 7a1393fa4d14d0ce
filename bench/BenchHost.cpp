// A host that measures, or echoes, through the library and through a bare socket: bench_host USER PASSWORD ECHO_IP
//
// The user "bob" is the echo. The others answer each line of their input with a line of numbers:
//
//   trips library|bare COUNT     the time of each round trip, in microseconds
//   stream library|bare COUNT    how many echoes came back, and in how many microseconds
//   heap                         the bytes that the C runtime's heap, which the library shares, has in use
//   settled                      how many members have had their path chosen
#include "DLL_TARN.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInFlight = 32;
constexpr DWORD kPatienceMs = 2000;
const std::string kPayload(1000, 'A'); // Not flagged, so it takes one path.

/// A way to the echo and back.
class Carrier {
public:
    virtual void send() = 0;

    /// Called on the carrier's own thread for each message, with its sender as the one that send() goes to.
    std::function<void()> onMessage;

protected:
    ~Carrier() = default;
};

class Library final : public Carrier, private CZorvaSocket {
public:
    Library()
    {
        if (!CreateZorvaSocket(&m_socket, 10))
            std::exit(1);
        m_socket->SetRecvSink(this, 0);
    }

    void send() override { m_socket->Send(m_peer.c_str(), kPayload.data(), static_cast<int>(kPayload.size()), 0); }

private:
    int Send(const char* peer, const char*, int length, int) override
    {
        if (m_peer != peer)
            m_peer = peer;
        onMessage();
        return length;
    }
    void SetRecvSink(CZorvaSocket*, int) override {}
    void Close() override {}

    CZorvaSocket* m_socket = nullptr;
    std::string m_peer = "bob";
};

/// The yardstick: only the socket calls that the library's design requires, on datagrams of the same size.
class Bare final : public Carrier {
public:
    explicit Bare(const char* echoIp) : m_peer(address(echoIp))
    {
        const sockaddr_in any = address("0.0.0.0");
        if (bind(m_socket, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            std::exit(1);
        WSAEventSelect(m_socket, m_event, FD_READ);
        std::thread([this] { serve(); }).detach();
    }

    void send() override { sendTo(m_self); }

private:
    static sockaddr_in address(const char* ip)
    {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(17000);
        result.sin_addr.s_addr = inet_addr(ip);
        return result;
    }

    void sendTo(const sockaddr_in& to) const
    {
        // Wine turns a send away while another thread is in one.
        while (sendto(m_socket, m_datagram.data(), static_cast<int>(m_datagram.size()), 0,
                      reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
               WSAGetLastError() == WSAEWOULDBLOCK)
            SwitchToThread();
    }

    void serve()
    {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        for (char buffer[2000];;) {
            if (WSAWaitForMultipleEvents(1, &m_event, FALSE, 100, FALSE) != WSA_WAIT_EVENT_0)
                continue;
            WSANETWORKEVENTS events;
            WSAEnumNetworkEvents(m_socket, m_event, &events);
            sockaddr_in from{};
            int size = sizeof from;
            if (!(events.lNetworkEvents & FD_READ) ||
                recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size) <= 0)
                continue;
            if (from.sin_addr.s_addr == m_self.sin_addr.s_addr) {
                sendTo(m_peer);
            } else {
                m_peer = from;
                onMessage();
            }
        }
    }

    const std::string m_datagram = "STUN;000000000;U;PathTest;office;bob;alice;1;11;" + kPayload + ";;";
    const SOCKET m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    const HANDLE m_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const sockaddr_in m_self = address("127.0.0.1");
    sockaddr_in m_peer;
};

class Meter {
public:
    explicit Meter(Carrier& carrier) : m_carrier(carrier)
    {
        carrier.onMessage = [this] {
            if (m_toSend-- > 0)
                m_carrier.send();
            if (--m_awaited == 0)
                SetEvent(m_done);
        };
    }

    void trips(int count)
    {
        for (int trip = 0; trip < count; ++trip)
            std::cout << exchange(1, 1) << ' ';
    }

    void stream(int count)
    {
        const auto elapsed = exchange(count, kInFlight);
        std::cout << count - m_awaited << ' ' << elapsed;
    }

private:
    /// Returns the microseconds until all echoes are back, or have stopped coming.
    double exchange(int count, int inFlight)
    {
        m_awaited = count;
        m_toSend = count - inFlight;
        const auto start = Clock::now();
        for (int sent = 0; sent < inFlight; ++sent)
            m_carrier.send();
        for (int before = count; WaitForSingleObject(m_done, kPatienceMs) != WAIT_OBJECT_0 && m_awaited != before;)
            before = m_awaited;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }

    Carrier& m_carrier;
    std::atomic<int> m_toSend;
    std::atomic<int> m_awaited;
    const HANDLE m_done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

size_t heapInUse()
{
    const auto heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    size_t bytes = 0;
    HeapLock(heap);
    for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);)
        bytes += entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? entry.cbData + entry.cbOverhead : 0;
    HeapUnlock(heap);
    return bytes;
}

int settledMembers()
{
    constexpr int kFields = 7;
    constexpr int kPathField = 3;
    std::string list(1 << 20, '\0');
    GetConnectedMemsInfo(list.data(), static_cast<int>(list.size()));
    std::istringstream fields(list.c_str());
    int settled = 0;
    std::string field;
    for (int index = 0; std::getline(fields, field, ';'); ++index)
        settled += index % kFields == kPathField && field == "0";
    return settled;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4 || !VPNLogIn("office", argv[1], argv[2], nullptr))
        return 1;
    Library library;
    Bare bare(argv[3]);
    Meter libraryMeter(library);
    Meter bareMeter(bare);
    if (argv[1] == std::string("bob")) {
        library.onMessage = [&] { library.send(); };
        bare.onMessage = [&] { bare.send(); };
    }

    std::cout << std::fixed << 0 << std::endl;
    for (std::string line; std::getline(std::cin, line); std::cout << std::endl) {
        std::string command;
        std::string carrier;
        int count = 0;
        std::istringstream(line) >> command >> carrier >> count;
        Meter& meter = carrier == "bare" ? bareMeter : libraryMeter;
        if (command == "trips")
            meter.trips(count);
        else if (command == "stream")
            meter.stream(count);
        else if (command == "heap")
            std::cout << heapInUse();
        else if (command == "settled")
            std::cout << settledMembers();
    }
    std::_Exit(0); // The bare socket's thread never ends.
}
