#pragma once

#include "transport/Backlog.h"
#include "transport/EventHandler.h"
#include "transport/Reassembly.h"

#include <deque>

/// What a message socket hands its traffic to. The calls come from inside the demultiplexer's dispatch.
class CMsgHandler {
public:
    virtual ~CMsgHandler() = default;

    /// The payload ends with ';' and NUL when it is well formed. It may be changed, and is gone after the call.
    virtual void onMessage(std::span<char> payload) = 0;
    virtual void onAck(Endpoint /*sender*/, int32_t /*sequence*/) {}

    /// A data frame, without its header.
    virtual void onDataFrame(PacketPtr frame, Endpoint sender) = 0;

    /// Whether the address lies inside the virtual LAN, which must not carry its own tunnel.
    virtual bool isVirtualAddress(Ipv4 address) const = 0;
};

/// The client's one UDP endpoint: framing, acknowledgements, resends, slices and duplicate suppression.
/// It has no lock; every call is made under the one that the demultiplexer dispatches with.
class CMessageSock {
public:
    /// Told when a reliable message has used up its tries. All that was queued for the destination is gone by then.
    using FailureCallback = std::function<void(Endpoint destination)>;

    /// Binds the first free port from `port` upward, and stores the one it tried last there.
    CMessageSock(uint16_t& port, EventHandler& events, CMsgHandler& sink, FailureCallback onFailure);
    CMessageSock(const CMessageSock&) = delete;
    CMessageSock& operator=(const CMessageSock&) = delete;
    ~CMessageSock();

    // The socket, and sending (CMessageSock.cpp)

    /// Moves to another port and keeps all queues. False, with no socket open, when the port is taken.
    bool reopenSocket(uint16_t port);

    /// Frames the payload in place and sends it to a dotted address. Returns -1 when it is refused, else 0 or more.
    int32_t sendMessage(CBiDirectionString& payload, FrameKind kind, std::string_view ip, uint16_t port, int tries);
    int send(std::string_view datagram, Endpoint to);
    int sendAck(Endpoint to, int32_t sequence);

    // Receiving (Receiving.cpp)

    /// Reads one datagram and deals with it.
    void rxCallback();

    /// Where the message that is being delivered came from.
    Endpoint lastSender() const { return m_lastSender; }

    // Reliable delivery (ReliableDelivery.cpp). A pass returns 1 when its budget ran out, else 0.
    int ReTransmitReliableMsg();

    /// Whether "ip:port" has a queue, which it keeps for ten minutes after its last message.
    bool hasPendingTo(std::string_view destination) const;
    void eraseReliableMsgMap(std::string_view ip, uint16_t port);
    void clearReliableMsgMap() { m_reliable.clear(); }

    // Data packets, which are repeated quickly for a short while (DataPacketQueue.cpp)

    /// Takes a packet that has been sent once.
    void queueDataMsg(const CBacklogDataMessage& packet) { m_dataPackets.push_back(packet); }
    int ReTransmitDataMsg();

private:
    void registerSocket();
    int32_t takeSequenceNumber();
    int32_t sendSlicedMessage(Endpoint to, std::string_view payload, FrameKind kind, int tries);

    int32_t sendReliableMessage(Endpoint to, int32_t sequence, const CBiDirectionString& frame, int tries);
    void rxAck(Endpoint from, int32_t sequence);
    void transmit(CBacklogMessage& message, Endpoint to);
    bool resendHead(CReliableMsgList& queue, Endpoint to);

    void rxNumbered(CBiDirectionString& packet, MessageKey key);
    void rxSlice(MessageKey key, std::string_view datagram);
    void dropStaleSlices() { m_reassembly.dropStale(); }
    bool acknowledgeIsNew(MessageKey key);
    bool isDelivered(MessageKey key) const;
    void rememberDelivered(MessageKey key);

    bool resendDataPacket(CBacklogDataMessage& packet);

    EventHandler& m_events;
    CMsgHandler& m_sink;
    FailureCallback m_onFailure;
    platform::UdpSocket m_socket;
    int32_t m_nextSequence;
    Endpoint m_lastSender;
    std::map<Endpoint, CReliableMsgList> m_reliable;
    std::list<CBacklogDataMessage> m_dataPackets;
    Reassembly m_reassembly;
    std::deque<MessageKey> m_delivered;
};
