// CStunClient: data frames for the virtual adapter, "sender;mark;length;body;". This client sends none.
//
// With the mark 'E' the body is encrypted, and holds two check bytes, `length` bytes of data, and padding.
#include "client/CStunClient.h"

namespace {

/// Where the body of a frame without a sender's name has the sender's virtual address.
constexpr size_t kSourceOffset = 8;

struct FrameHead {
    std::string user;
    bool encrypted;
    int32_t length;
};

/// Leaves only the body in the frame.
std::optional<FrameHead> takeHead(CBiDirectionString& frame)
{
    CMessageParser parser(frame.window());
    const auto user = parser.firstField();
    const auto mark = parser.nextField();
    const auto length = parser.nextField();
    if (!user || !mark || !length)
        return std::nullopt;

    FrameHead head{lowerCased(*user), mark->starts_with('E'), decimalValue(*length)};
    if (head.length < 0 || frame.push_begin_index(static_cast<int>(parser.position())) != 0 ||
        frame.push_end_index(-static_cast<int>(kTrailerSize)) != 0)
        return std::nullopt;
    return head;
}

std::optional<std::string> sourceAddressIn(std::string_view body)
{
    if (body.size() < kSourceOffset + sizeof(Ipv4))
        return std::nullopt;
    Ipv4 address = 0;
    for (const char octet : body.substr(kSourceOffset, sizeof address))
        address = address << 8 | static_cast<uint8_t>(octet);
    return ipv4Text(address);
}

/// Leaves only the data in the frame. False when the key is wrong, or the frame holds less than it declares.
bool decrypt(CBiDirectionString& frame, const CCryptogram& context, int32_t length)
{
    context.EncryptMsg(frame);
    if (!context.CheckKeyBytes(frame.view())) {
        DebugLog("Decrypt failed!!!!!!!!!!!!!!!!\n");
        return false;
    }
    frame.push_begin_index(CCryptogram::kCheckByteCount);
    return length <= frame.getLength() && frame.push_end_index(length - frame.getLength()) == 0;
}

} // namespace

void CStunClient::attachWriteQueue(std::unique_ptr<CTapWriteQueue> queue)
{
    const std::lock_guard guard(m_lock);
    m_writeQueue = std::move(queue);
}

void CStunClient::RxDataMsg(PacketPtr frame, Endpoint source)
{
    if (!frame || frame->getLength() <= 0)
        return;
    VerboseLog("\nReceived %d data from:%s/%d\n", frame->getLength(), source.ipText().c_str(), source.port);
    const auto head = takeHead(*frame);
    if (!head)
        return;

    StunNode* peer = FindPeerByName(head->user);
    if (head->user.empty()) {
        const auto address = sourceAddressIn(frame->view());
        if (!address)
            return;
        DebugLog("This packet is from: %s\n", address->c_str());
        peer = FindPeerByIP(*address);
    }

    if (peer) {
        peer->Life = m_settings->maxLifeValue;
        notePacketFrom(peer, head->user, source);
    } else {
        VerboseLog("We got a packet from:%s, but we do not have a stunnode here in cache!\n", head->user.c_str());
        if (m_settings->forceForward != 1 && !head->user.empty())
            SendIntroduceReq(head->user, true);
    }

    bool intact = true;
    if (head->encrypted) {
        VerboseLog("This packet is an encrypted packet!\n");
        if (!peer || !peer->crypt || !peer->crypt->isNegotiated()) {
            VerboseLog("While the encryption is not enabled for this node, discard the packet!\n");
            return;
        }
        VerboseLog("Descrypt the incoming packet!\n");
        intact = decrypt(*frame, *peer->crypt, head->length);
    } else {
        VerboseLog("This packet is an plaintext packet!\n");
    }

    VerboseLog("Now write data to tap device\n");
    if (intact && m_writeQueue)
        m_writeQueue->Enqueue(std::move(frame));
}
