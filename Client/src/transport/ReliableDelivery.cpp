// CMessageSock: a queue per destination, resent until it is acknowledged.
#include "base/Log.h"
#include "transport/CMessageSock.h"
#include "transport/CStringTokenizer.h"
#include "transport/CTimerList.h"

#include <algorithm>

namespace {

constexpr int kReleasedPerAck = 2;
constexpr int kSendsAtEstimate = 3;
constexpr auto kIdleLifetime = 600s;

// A jump of the clock makes a sample absurd; these keep the estimate usable all the same.
constexpr Millis kLeastEstimate = 1ms;
constexpr Millis kMostEstimate = 30s;

} // namespace

CBacklogMessage& CReliableMsgList::add(const CBacklogMessage& message)
{
    lastActivity = platform::now();
    return messages.emplace(message.sequence, message).first->second;
}

std::optional<WallTime> CReliableMsgList::remove(int32_t sequence)
{
    // The number is the network's choice, and SeqLess does not order every number against those in the queue.
    const auto message = messages.lower_bound(sequence);
    if (message == messages.end() || message->first != sequence)
        return std::nullopt;
    const WallTime firstSend = message->second.firstSend;
    messages.erase(message);
    return firstSend;
}

void CReliableMsgList::takeSample(Millis roundTrip)
{
    if (roundTrip >= 0ms)
        estimate = std::clamp((roundTrip + 2 * estimate) * 3 / 8, kLeastEstimate, kMostEstimate);
}

void CMessageSock::transmit(CBacklogMessage& message, Endpoint to)
{
    message.markSent(platform::now());
    send(message.frame.view(), to);
}

int32_t CMessageSock::sendReliableMessage(Endpoint to, int32_t sequence, const CBiDirectionString& frame, int tries)
{
    CReliableMsgList& queue = m_reliable[to];
    if (tries <= 1) {
        send(frame.view(), to);
        return sequence;
    }
    CBacklogMessage& message = queue.add({sequence, frame, tries, FrameKind::Reliable});
    if (queue.messages.size() == 1)
        transmit(message, to);
    return sequence;
}

void CMessageSock::rxAck(Endpoint from, int32_t sequence)
{
    DebugLog("Now delete packet: %u\n", sequence);
    const auto entry = m_reliable.find(from);
    if (entry == m_reliable.end())
        return;
    CReliableMsgList& queue = entry->second;
    const auto firstSend = queue.remove(sequence);
    if (!firstSend)
        return;
    queue.takeSample(std::chrono::duration_cast<Millis>(platform::now() - *firstSend));

    int released = 0;
    for (auto& [number, message] : queue.messages) {
        if (message.sendCount > 0 || released++ == kReleasedPerAck)
            break;
        transmit(message, from);
    }
}

/// False when a reliable message has used up its tries, and the destination is to be given up.
bool CMessageSock::resendHead(CReliableMsgList& queue, Endpoint to)
{
    CBacklogMessage& head = queue.messages.begin()->second;
    if (head.sendCount > kSendsAtEstimate)
        queue.estimate = CReliableMsgList::kFirstEstimate;
    if (age(head.lastSend) <= queue.estimate)
        return true;

    queue.lastActivity = platform::now();
    if (!head.isExhausted()) {
        DebugLog("Now retransmit packet: %u\n", head.sequence);
        transmit(head, to);
    }
    if (!head.isExhausted())
        return true;
    if (head.kind == FrameKind::Reliable) {
        DebugLog("Retransmit failed for: %u\n", head.sequence);
        return false;
    }
    std::erase_if(queue.messages, [](const auto& entry) { return entry.second.kind != FrameKind::Reliable; });
    return true;
}

int CMessageSock::ReTransmitReliableMsg()
{
    const WallTime start = platform::now();
    std::vector<Endpoint> failed;

    auto entry = m_reliable.begin();
    while (entry != m_reliable.end()) {
        auto& [destination, queue] = *entry;
        bool keep = true;
        if (!queue.messages.empty()) {
            if (age(start) > kPassBudget)
                break;
            keep = resendHead(queue, destination);
            if (!keep)
                failed.push_back(destination);
        } else if (std::chrono::floor<std::chrono::seconds>(start - queue.lastActivity) > kIdleLifetime) {
            DebugLog("Erase the reliable msg map to: %s, there is no packet for a long time\n",
                     destination.text().c_str());
            keep = false;
        }
        entry = keep ? std::next(entry) : m_reliable.erase(entry);
    }
    const bool finished = entry == m_reliable.end();

    // The failure callback may erase other destinations, so it runs after the walk.
    for (const Endpoint destination : failed)
        m_onFailure(destination);
    if (finished)
        dropStaleSlices();
    return finished ? 0 : 1;
}

bool CMessageSock::hasPendingTo(std::string_view destination) const
{
    const auto parts = splitHostAndPort(destination);
    const auto endpoint = parts ? Endpoint::parse(parts->host, portValue(parts->port)) : std::nullopt;
    return endpoint && m_reliable.contains(*endpoint);
}

void CMessageSock::eraseReliableMsgMap(std::string_view ip, uint16_t port)
{
    if (const auto endpoint = Endpoint::parse(ip, port))
        m_reliable.erase(*endpoint);
}
