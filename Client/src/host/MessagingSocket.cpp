// The sockets through which the host exchanges its own data with the members of its group.
#include "host/Boundary.h"
#include "host/CurrentClient.h"

namespace {

/// It is the host's from the moment it is made, and so may outlive its client. It receives through that client, but
/// sends through whichever is current.
class MessagingSocket final : public CZorvaSocket {
public:
    MessagingSocket(const ClientUse& owner, int32_t id) : m_owner(owner), m_id(id) {}

    void SetRecvSink(CZorvaSocket* sink, int) override
    {
        if (const ClientUse owner = m_owner.lock())
            owner->setHostSocketReceiver(m_id, sink);
    }

    int Send(const char* peer, const char* data, int length, int) override
    {
        const ClientUse client = useCurrentClient();
        if (!client || length < 0 || (!data && length > 0))
            return -1;
        return atBoundary(-1, [&] {
            DumpPacket(true, peer, data, length);
            return client->SendSocketPkt(m_id, orEmpty(peer), std::string_view(data, length)) ? length : -1;
        });
    }

    void Close() override
    {
        if (const ClientUse owner = m_owner.lock())
            owner->closeHostSocket(m_id);
        delete this;
    }

private:
    std::weak_ptr<CStunClient> m_owner;
    int32_t m_id;
};

} // namespace

int CreateZorvaSocket(CZorvaSocket** socket, int id)
{
    const ClientUse client = useCurrentClient();
    if (!client || !socket)
        return 0;
    return atBoundary(0, [&] {
        auto made = std::make_unique<MessagingSocket>(client, id);
        if (!client->openHostSocket(id))
            return 0;
        *socket = made.release();
        return 1;
    });
}
