// CStunClient: Hellos, which open the direct path to a peer and keep it open.
//
// A Hello to one of the peer's local addresses carries the same-LAN flag, and the reply echoes it. Such a reply from a
// private address shows that both sit on one LAN, and that address is used from then on.
#include "client/CStunClient.h"

const std::string& CStunClient::localAddrList()
{
    if (!m_localAddrList)
        m_localAddrList = m_settings->getLocalAddrList().value_or("");
    return *m_localAddrList;
}

bool CStunClient::IsPrivateAddress(Ipv4 address)
{
    struct Network {
        Ipv4 address;
        Ipv4 netmask;
    };
    static constexpr Network kPrivate[] = {
        {0x0A000000, 0xFF000000}, // 10/8
        {0xAC100000, 0xFFF00000}, // 172.16/12
        {0xC0A80000, 0xFFFF0000}, // 192.168/16
        {0xA9FE0000, 0xFFFF0000}, // 169.254/16
        {kLoopback, 0xFFFFFFFF},
    };
    return std::any_of(std::begin(kPrivate), std::end(kPrivate),
                       [=](Network network) { return inSameSubnet(address, network.address, network.netmask); });
}

int CStunClient::SendHello(const std::string& ip, uint16_t port, HelloFlags flags, FrameKind kind)
{
    if (m_settings->forceForward == 1 || ip.empty())
        return -1;
    VerboseLog("Now send hello message to %s/%d\n", ip.c_str(), port);
    sendTo(CMessageBuilder("Hello", {userName(), m_virtualAddress.ip(), flags.sameLan ? "1" : "0", ISPIdentityCode,
                                     flags.reply ? "1" : "0", kCoreVersion, localAddrList(), serverAddressText()}),
           kind, ip, port);
    return 0;
}

void CStunClient::SendHelloToAddrList(const std::string& externalIP, uint16_t port, std::string localAddrs)
{
    // No client can build a longer list, and each address costs a queued message.
    if (localAddrs.size() > CBiDirectionString::kCapacity)
        localAddrs.clear();

    CMessageParser list({localAddrs.data(), localAddrs.size() + 1}, ',');
    if (const std::string_view localPort = list.firstField().value_or(""); !localPort.empty())
        while (const auto address = list.nextField())
            SendHello(std::string(*address), portValue(localPort), {.sameLan = true, .reply = false});

    VerboseLog("Now send message to \"%s:(%u-%u)\"\n", externalIP.c_str(), port, port + 1);
    if (port != 0 && port != UINT16_MAX)
        SendHello(externalIP, port, {.sameLan = false, .reply = false});
}

void CStunClient::RxHello(const Hello& hello)
{
    const Endpoint source = sender();
    VerboseLog("RX Hello from: \"%s(InterIP:%s,ExtAddr:%s/%d)\"\n", hello.user.c_str(), hello.virtualIP.c_str(),
               source.ipText().c_str(), source.port);
    if (!m_virtualAddress.sharesSubnetWith(parseIpv4(hello.virtualIP).value_or(kNoAddress)) || hello.user == m_me.user)
        return;
    DebugLog("We are in the same Virtual LAN\n");

    StunNode* known = FindPeerByName(hello.user);
    if (known && known->change_link_status(LinkEvent::HelloReceived) != 0) {
        logStatusFailure();
        return;
    }
    if (known)
        refreshGreeter(*known, hello);
    else
        admitGreeter(hello);

    if (hello.wantsReply)
        SendHello(source.ipText(), known && known->mappingPort != 0 ? known->mappingPort : source.port,
                  {.sameLan = hello.sameLan, .reply = true});
}

void CStunClient::refreshGreeter(StunNode& peer, const Hello& hello)
{
    RefreshUserLife(groupName(), hello.user);
    peer.lastHello = platform::now();

    const Endpoint source = sender();
    const bool fromPrivateAddress = IsPrivateAddress(source.ip);
    if (peer.SameLan && !fromPrivateAddress)
        return; // The way over the LAN is the better one.
    if (hello.sameLan && hello.isReply && fromPrivateAddress) {
        DebugLog("We are in the same LAN: %s:%u\n", source.ipText().c_str(), source.port);
        peer.SameLan = true;
    }
    if (peer.mappingPort == 0)
        movePeer(peer, source);
}

void CStunClient::admitGreeter(const Hello& hello)
{
    const auto listed = m_memberIPs.find(hello.virtualIP);
    const bool mayBeMember = m_memberIPs.empty() || (listed != m_memberIPs.end() && listed->second == hello.user);
    if (m_status != ONLINE_STATUS || !mayBeMember)
        return;

    const Endpoint source = sender();
    CreateStunNode({.userName = hello.user,
                    .internalIP = hello.virtualIP,
                    .externalIP = source.ipText(),
                    .externalPort = source.port,
                    .RegSrvInfo = hello.RegSrvInfo,
                    .Version = hello.version});
    SetIntroState(hello.user, IntroState::MetByHello);
    if (hello.localAddrs)
        SendHelloToAddrList(source.ipText(), source.port, *hello.localAddrs);
}
