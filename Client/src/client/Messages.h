// The messages that the client receives, as the dispatcher hands them to it. Names of groups and users are in lower
// case. A field that may be missing is empty then, or optional where the difference matters.
#pragma once

#include "client/PeerTable.h"
#include "platform/Endpoint.h"

/// The client's place in the virtual LAN.
class CIPAndNetmask {
public:
    CIPAndNetmask() = default;

    /// Both stay "0.0.0.0" unless both are given.
    CIPAndNetmask(std::string_view ip, std::string_view netmask)
    {
        if (ip.empty() || netmask.empty())
            return;
        m_text = ip;
        m_ip = parseIpv4(ip).value_or(kNoAddress);
        m_netmask = parseIpv4(netmask).value_or(kNoAddress);
    }

    const std::string& ip() const { return m_text; }
    bool hasNetmask() const { return m_netmask != 0; }

    /// Without a netmask, every address is.
    bool sharesSubnetWith(Ipv4 address) const { return inSameSubnet(m_ip, address, m_netmask); }

private:
    std::string m_text = "0.0.0.0";
    Ipv4 m_ip = 0;
    Ipv4 m_netmask = 0;
};

struct MemberName {
    std::string group;
    std::string user;
};

/// "AuthResult"
struct LoginAnswer {
    std::string result;
    CIPAndNetmask virtualAddress;
    std::string code;
    int32_t heartbeatInterval = 0;
    std::string resultText;
    std::string ISPIdentityCode;
    std::string publicIP;
    std::string publicPort;
    std::optional<std::string> MyRank;
    std::optional<std::string> MyMaxPktRate;
};

/// "KickOutYou"
struct KickRequest {
    MemberName member;
    std::string party1;
    std::string party2;
    std::string partyFrom;
    std::string kickFlag;
};

/// "UpdateYourIPPort"
struct AddressUpdate {
    MemberName member;
    std::string ip;
    std::string port;
};

/// "IntroduceAck" and "ContactReq"
struct Introduction {
    PeerDescription peer; ///< Its external port is the mapping port, when it has one.
    std::string localAddrs;
    std::optional<std::string> cryptField;
};

/// "IntroduceNak"
struct IntroductionRefusal {
    std::string target;
    std::string reason;
    std::string byName;
};

struct Hello {
    std::string user;
    std::string virtualIP;
    bool sameLan = false;
    bool isReply = false;
    bool wantsReply = false; ///< Neither holds when the flag is missing.
    std::string version;
    std::optional<std::string> localAddrs;
    std::string RegSrvInfo;
};

/// What one side says of a key agreement.
struct CryptValues {
    CCryptogram::HexText p;
    CCryptogram::HexText g;
    CCryptogram::HexText senderKey;
    CCryptogram::HexText receiverKey;

    bool isProposal() const { return p && g && senderKey && !receiverKey; }
};

struct CryptPara {
    MemberName target;
    std::string sender;
    std::string virtualIP;
    std::string keyBits;
    CryptValues values;
};

/// Path ids from this one up are socket ids.
constexpr int32_t kFirstSocketId = 10;

/// "PathTest", a probe or a host's data; and "PathTestAck", which ends after the path id.
struct PathTest {
    std::string group;
    std::string target;
    std::string sender;
    std::string msgId;
    std::string pathId;

    std::string srvAddr;                ///< Of a probe: the prober's server.
    std::optional<std::string> fwdAddr; ///< Of a probe: the prober's address, as the forwarding server saw it.

    std::string_view data; ///< Of a host's data. It points into the datagram.
};
