#include "client/CMsgDispatcher.h"

#include "base/Log.h"
#include "client/CStunClient.h"

/// Reads a message's fields in order, and remembers whether one that is needed was lacking.
class MessageReader {
public:
    explicit MessageReader(CMessageParser& parser) : m_parser(parser) {}

    bool isComplete() const { return m_complete; }

    std::optional<std::string> optional() { return std::optional<std::string>(m_parser.nextField()); }
    std::string optionalText() { return optional().value_or(""); }
    void skip() { m_parser.nextField(); }

    /// Must be there, but may be empty.
    std::string present()
    {
        const auto field = optional();
        m_complete &= field.has_value();
        return field.value_or("");
    }

    std::string required()
    {
        std::string field = optionalText();
        m_complete &= !field.empty();
        return field;
    }

    std::string requiredLower() { return lowerCased(required()); }
    MemberName member() { return {requiredLower(), requiredLower()}; }

    /// The raw last field, which must have its own closing ';'.
    std::string_view raw()
    {
        const std::string_view rest = m_parser.restOfMessage().value_or("");
        m_complete &= rest.size() >= kTrailerSize;
        return rest.substr(0, rest.size() - std::min(rest.size(), kTrailerSize));
    }

private:
    CMessageParser& m_parser;
    bool m_complete = true;
};

namespace {

Introduction readIntroduction(MessageReader& in)
{
    Introduction message;
    PeerDescription& peer = message.peer;
    peer.userName = in.requiredLower();
    peer.internalIP = in.present();
    peer.externalIP = in.required();
    peer.externalPort = portValue(in.required());
    message.localAddrs = in.optionalText();
    in.skip();
    peer.RegSrvInfo = in.optionalText();
    if (const auto cryptField = in.optional())
        message.cryptField = lowerCased(*cryptField);
    peer.Version = in.optionalText();
    peer.mappingPort = portValue(in.optionalText());
    if (peer.mappingPort != 0)
        peer.externalPort = peer.mappingPort;
    return message;
}

PathTest readPathTestHead(MessageReader& in)
{
    PathTest message;
    message.group = in.requiredLower();
    message.target = lowerCased(in.optionalText());
    message.sender = in.requiredLower();
    message.msgId = in.requiredLower();
    message.pathId = in.requiredLower();
    return message;
}

} // namespace

const CMsgDispatcher::Row CMsgDispatcher::MsgFuncTable[] = {
    {"AuthResult", &CMsgDispatcher::AuthResult_func},
    {"ServerQuit", &CMsgDispatcher::ServerQuitFunc},
    {"IntroduceNak", &CMsgDispatcher::IntroduceNak_func},
    {"IntroduceAck", &CMsgDispatcher::IntroduceAck_func},
    {"ContactReq", &CMsgDispatcher::ContactReq_func},
    {"Hello", &CMsgDispatcher::Hello_func},
    {"UserQuit", &CMsgDispatcher::UserQuit_func},
    {"CryptPara", &CMsgDispatcher::CryptPara_func},
    {"ServerHearBeat", &CMsgDispatcher::ServerHearBeat_func},
    {"KickOutYou", &CMsgDispatcher::KickOutYou_func},
    {"NetRTTTestAck", &CMsgDispatcher::NetRTTTestAck_func},
    {"PathTest", &CMsgDispatcher::PathTest_func},
    {"PathTestAck", &CMsgDispatcher::PathTestAck_func},
    {"UpdateYourIPPort", &CMsgDispatcher::UpdateYourIPPort_func},
    {"RequestPeerInfoByName", &CMsgDispatcher::RequestPeerInfoByName_func},
    {"RequestPeerInfoByNameAck", &CMsgDispatcher::RequestPeerInfoByNameAck_func},
};

void CMsgDispatcher::onMessage(std::span<char> payload)
{
    if (isVirtualAddress(m_client.sender().ip))
        return;

    CMessageParser parser(payload);
    MessageReader in(parser);
    const CMessageParser::Field name = parser.firstField();
    for (const Row& row : MsgFuncTable)
        if (row.name == name)
            return (this->*row.handler)(in);
}

void CMsgDispatcher::onDataFrame(PacketPtr frame, Endpoint sender)
{
    m_client.RxDataMsg(std::move(frame), sender);
}

bool CMsgDispatcher::isVirtualAddress(Ipv4 address) const
{
    const CIPAndNetmask& own = m_client.virtualAddress();
    return own.hasNetmask() && own.sharesSubnetWith(address);
}

void CMsgDispatcher::AuthResult_func(MessageReader& in)
{
    LoginAnswer answer;
    answer.result = in.required();
    const std::string internalIP = in.optionalText();
    answer.virtualAddress = CIPAndNetmask(internalIP, in.optionalText());
    answer.code = in.required();
    answer.heartbeatInterval = decimalValue(in.optionalText());
    answer.resultText = in.optionalText();
    in.skip();
    answer.ISPIdentityCode = in.optionalText();
    answer.publicIP = in.optionalText();
    answer.publicPort = in.optionalText();
    in.skip();
    answer.MyRank = in.optional();
    answer.MyMaxPktRate = in.optional();
    if (!in.isComplete())
        return;

    DebugLog("Received auth result:AuthResult=%s,InternalIP=%s,LogInResultCode=%s!\n", answer.result.c_str(),
             internalIP.c_str(), answer.code.c_str());
    m_client.AuthResult(answer);
}

void CMsgDispatcher::ServerQuitFunc(MessageReader&)
{
    ErrorLog("we are in ServerQuitFunc\n");
    m_client.RxServerQuit();
}

void CMsgDispatcher::IntroduceNak_func(MessageReader& in)
{
    const IntroductionRefusal refusal{in.present(), lowerCased(in.present()), in.optionalText()};
    if (in.isComplete())
        m_client.RxIntroduceNak(refusal);
}

void CMsgDispatcher::IntroduceAck_func(MessageReader& in)
{
    const Introduction introduction = readIntroduction(in);
    if (in.isComplete())
        m_client.RxIntroduceAck(introduction);
}

void CMsgDispatcher::ContactReq_func(MessageReader& in)
{
    const Introduction introduction = readIntroduction(in);
    if (in.isComplete())
        m_client.RxContactReq(introduction);
}

void CMsgDispatcher::Hello_func(MessageReader& in)
{
    Hello hello;
    hello.user = in.requiredLower();
    hello.virtualIP = in.present();
    hello.sameLan = in.optionalText().starts_with('1');
    in.skip(); // ISPIdentityCode
    const std::string replyFlag = in.optionalText();
    hello.isReply = replyFlag.starts_with('1');
    hello.wantsReply = replyFlag.starts_with('0');
    hello.version = in.optionalText();
    hello.localAddrs = in.optional();
    hello.RegSrvInfo = in.optionalText();
    if (in.isComplete())
        m_client.RxHello(hello);
}

void CMsgDispatcher::UserQuit_func(MessageReader& in)
{
    const std::string user = in.requiredLower();
    if (in.isComplete())
        m_client.RxUserQuit(user);
}

void CMsgDispatcher::CryptPara_func(MessageReader& in)
{
    CryptPara message;
    message.target.group = in.requiredLower();
    message.sender = in.requiredLower();
    message.target.user = in.requiredLower();
    message.virtualIP = in.present();
    message.keyBits = in.requiredLower();
    message.values = {in.optional(), in.optional(), in.optional(), in.optional()};
    if (in.isComplete())
        m_client.RxCryptParaMsg(message);
}

void CMsgDispatcher::ServerHearBeat_func(MessageReader&)
{
    m_client.RxServerHearBeat();
}

void CMsgDispatcher::KickOutYou_func(MessageReader& in)
{
    const KickRequest request{in.member(), in.requiredLower(), in.requiredLower(), in.requiredLower(),
                              in.requiredLower()};
    if (in.isComplete())
        m_client.RxServerKickMeOut(request);
}

void CMsgDispatcher::NetRTTTestAck_func(MessageReader& in)
{
    DebugLog("This is in NetRTTTestAck_func\n");
    in.required(); // Tag
    const std::string msgId = in.requiredLower();
    const std::string serverIP = in.required();
    if (in.isComplete())
        m_client.RxNetRTTTestAck(msgId, serverIP);
}

void CMsgDispatcher::PathTest_func(MessageReader& in)
{
    DebugLog("This is in PathTest_func\n");
    PathTest message = readPathTestHead(in);
    if (decimalValue(message.pathId) < kFirstSocketId) {
        message.srvAddr = lowerCased(in.optionalText());
        in.skip(); // Filler
        message.fwdAddr = in.optional();
    } else {
        message.data = in.raw();
    }
    if (in.isComplete())
        m_client.ProcessPathTest(message);
}

void CMsgDispatcher::PathTestAck_func(MessageReader& in)
{
    DebugLog("This is in PathTestAck_func\n");
    const PathTest answer = readPathTestHead(in);
    if (in.isComplete())
        m_client.ProcessPathTestAck(answer);
}

void CMsgDispatcher::UpdateYourIPPort_func(MessageReader& in)
{
    const AddressUpdate update{in.member(), in.requiredLower(), in.requiredLower()};
    if (in.isComplete())
        m_client.RxUpdateYourIPPort(update);
}

void CMsgDispatcher::RequestPeerInfoByName_func(MessageReader& in)
{
    DebugLog("This is in RequestPeerInfoByName_func\n");
    const MemberName member = in.member();
    if (in.isComplete())
        m_client.ProcessRequestPeerInfoByName(member);
}

void CMsgDispatcher::RequestPeerInfoByNameAck_func(MessageReader& in)
{
    DebugLog("This is in RequestPeerInfoByNameAck_func\n");
    const MemberName member = in.member();
    in.present();  // VirtualIP
    in.required(); // PublicIP
    in.required(); // PublicPort
    const std::string serverId = in.required();
    if (in.isComplete())
        m_client.RxRequestPeerInfoByNameAck(member, serverId);
}
