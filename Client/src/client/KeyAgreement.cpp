// CStunClient: agreeing on a key with a peer.
//
// The boss proposes p, g and its public key; the other side adopts them and replies with its own key and the boss's;
// the boss confirms with all four. In "CryptPara" messages the boss is the member with the greater name. A first
// proposal may ride along in the introduction, from the answering side if it has the greater virtual address.
#include "client/CStunClient.h"
#include "transport/CStringTokenizer.h"

namespace {

constexpr std::string_view kEncrypt = "encrypt";
constexpr std::string_view kKeyBits = "128";

using Values = std::vector<std::string>;

/// "encrypt:p:g:sender's key:receiver's key", or the start of it. None when no encryption is asked for.
std::optional<CryptValues> parseCryptField(const std::optional<std::string>& field)
{
    if (!field || !field->starts_with(kEncrypt))
        return std::nullopt;
    CStringTokenizer parts(*field, ':');
    parts.nextToken();
    return CryptValues{parts.nextToken(), parts.nextToken(), parts.nextToken(), parts.nextToken()};
}

std::string joined(const Values& values, char separator)
{
    std::string text;
    for (const std::string& value : values)
        text += (&value == &values.front() ? "" : std::string(1, separator)) + value;
    return text;
}

/// Nothing when the context has no key pair.
Values proposalOf(const CCryptogram& context)
{
    const std::string key = context.GetPubKeyHex();
    return key.empty() ? Values() : Values{context.GetPHex(), context.GetGHex(), key};
}

Values replyOf(const CCryptogram& context, const std::string& peerKey)
{
    return {context.GetPHex(), context.GetGHex(), context.GetPubKeyHex(), peerKey};
}

bool hasSameGroup(const CCryptogram& context, const CryptValues& values)
{
    return values.p == context.GetPHex() && values.g == context.GetGHex();
}

/// Whether the peer holds exactly what this side does.
bool isAgreed(const CCryptogram& context, const CryptValues& values)
{
    return context.isNegotiated() && hasSameGroup(context, values) && values.senderKey == context.GetPeerPubKeyHex() &&
           values.receiverKey == context.GetPubKeyHex();
}

/// A context to propose from: the present one while its proposal is still open, else a new one.
CCryptogram openOrNew(const std::optional<CCryptogram>& context)
{
    return context && !context->isNegotiated() ? *context : CCryptogram(true);
}

/// Addresses rank with their last octet counting most.
uint32_t addressRank(std::string_view ip)
{
    return swapByteOrder(parseIpv4(ip).value_or(kNoAddress));
}

} // namespace

/// The crypt field of a "ContactAck". `context` gets what the asker's new node is to carry.
std::string CStunClient::answerCryptField(const Introduction& request, std::optional<CCryptogram>& context)
{
    const auto offered = parseCryptField(request.cryptField);
    if (!m_settings->enableEncrypt || !offered)
        return "nocrypt";
    if (const StunNode* known = FindPeerByName(request.peer.userName))
        context = known->crypt;

    if (context && context->isNegotiated() && offered->senderKey)
        DebugLog("CryptDbg There is Crypt para already in SendContactAckNak\n");

    Values values;
    if (context && isAgreed(*context, *offered)) {
        DebugLog("CryptDbg The Crypt para is well, no crypt negotionation is required! in SendContactAckNak\n");
        values = replyOf(*context, context->GetPeerPubKeyHex());
    } else if (addressRank(m_virtualAddress.ip()) > addressRank(request.peer.internalIP)) {
        DebugLog("CryptDbg  I am the boss, launch the crypt paras negotioation in SendContactAckNak\n");
        context = openOrNew(context);
        values = proposalOf(*context);
    }
    values.emplace(values.begin(), kEncrypt);
    return joined(values, ':');
}

/// Acts on the crypt field of an "IntroduceAck". Returns what the peer's new node is to carry.
std::optional<CCryptogram> CStunClient::launchKeyAgreement(const Introduction& answer)
{
    const auto offered = parseCryptField(answer.cryptField);
    if (!offered)
        return std::nullopt;
    const std::string& peer = answer.peer.userName;
    const StunNode* known = FindPeerByName(peer);
    std::optional<CCryptogram> context = known ? known->crypt : std::nullopt;
    if (context && isAgreed(*context, *offered)) {
        DebugLog("CryptDbg The Crypt para is well, no crypt negotionation is required! in RxIntroduceAck\n");
        return context;
    }

    DebugLog("CryptDbg crypt negotioatio is launched\n");
    Values values; // None at all calls on the boss to begin.
    if (outranks(peer)) {
        DebugLog("CryptDbg crypt negotioatio is launched and I am the boss, add the Init paras in RxIntroduceAck\n");
        context = openOrNew(context);
        values = proposalOf(*context);
    } else if (offered->isProposal()) {
        DebugLog("CryptDbg crypt negotioatio is launched and Peer is the boss, add the Init paras in RxIntroduceAck\n");
        // The node carries it also when the values are refused and it stays as it was made, so that the peer's next
        // request finds a context to answer from.
        context.emplace(false);
        if (context->setEncryptParameters(offered->p, offered->g, offered->senderKey) == 1)
            values = replyOf(*context, context->GetPeerPubKeyHex());
        else
            DebugLog("CryptDbg Error in setEncryptParameters in RxIntroduceAck\n");
    }
    if (!values.empty())
        DebugLog("CryptDbg CryptPara: %s in RxIntroduceAck\n", joined(values, ' ').c_str());
    SendMsgToSrv(cryptParaMessage(peer, values), kReliable);
    return context;
}

void CStunClient::RxCryptParaMsg(const CryptPara& message)
{
    DebugLog("CryptDbg This is in RxCryptParaMsg from: %s:%s to %s\n", message.sender.c_str(),
             message.virtualIP.c_str(), message.target.user.c_str());
    StunNode* peer = FindPeerByName(message.sender);
    if (!isMe(message.target) || !peer || !peer->crypt || message.keyBits != kKeyBits)
        return;

    CCryptogram& context = *peer->crypt;
    const CryptValues& values = message.values;
    const Values received{values.p.value_or(""), values.g.value_or(""), values.senderKey.value_or(""),
                          values.receiverKey.value_or("")};
    DebugLog("CryptDbg peer's crypt paras: %s   my crypt paras: %s:%s:%s:%s in RxCryptParaMsg\n",
             joined(received, ':').c_str(), context.GetPHex().c_str(), context.GetGHex().c_str(),
             context.GetPeerPubKeyHex().c_str(), context.GetPubKeyHex().c_str());
    if (isAgreed(context, values)) {
        DebugLog("CryptDbg  crypt paras negotioation succeed: %s in RxCryptParaMsg\n", joined(received, ' ').c_str());
        return;
    }

    DebugLog("CryptDbg the crypt paras is not the same! in RxCryptParaMsg\n");
    if (outranks(message.sender))
        leadKeyAgreement(message, *peer, context);
    else if (values.isProposal())
        followKeyAgreement(message, *peer, context);
}

void CStunClient::leadKeyAgreement(const CryptPara& message, const StunNode& peer, CCryptogram& context)
{
    const CryptValues& values = message.values;
    if (!values.p) {
        DebugLog("CryptDbg Begin negotionation, send crypt request to: %s:%s\n", message.sender.c_str(),
                 message.virtualIP.c_str());
        context = openOrNew(context);
        sendCryptPara(peer, proposalOf(context));
    } else if (!context.isNegotiated() && hasSameGroup(context, values) && values.senderKey &&
               values.receiverKey == context.GetPubKeyHex()) {
        DebugLog("CryptDbg End negotionation from: %s:%s\n", message.sender.c_str(), message.virtualIP.c_str());
        if (context.setEncryptParameters(std::nullopt, std::nullopt, values.senderKey) == 0)
            sendCryptPara(peer, replyOf(context, *values.senderKey));
    }
}

void CStunClient::followKeyAgreement(const CryptPara& message, const StunNode& peer, CCryptogram& context)
{
    DebugLog("CryptDbg Send crypt reply to: %s:%s\n", message.sender.c_str(), message.virtualIP.c_str());
    const CryptValues& values = message.values;
    const bool stillFits =
        hasSameGroup(context, values) && (!context.isNegotiated() || values.senderKey == context.GetPeerPubKeyHex());

    CCryptogram next = stillFits ? context : CCryptogram(false);
    if (!next.isNegotiated() && next.setEncryptParameters(values.p, values.g, values.senderKey) != 1) {
        DebugLog("CryptDbg Error! in setEncryptParameters, the peer is boss\n");
        return;
    }
    context = next;
    sendCryptPara(peer, replyOf(context, values.senderKey.value_or("")));
}

CMessageBuilder CStunClient::cryptParaMessage(const std::string& peer, const Values& values) const
{
    CMessageBuilder message("CryptPara", {groupName(), userName(), peer, m_virtualAddress.ip(), kKeyBits});
    for (const std::string& value : values)
        message.addStringField(value);
    return message;
}

void CStunClient::sendCryptPara(const StunNode& peer, const Values& values)
{
    DebugLog("CryptDbg CryptPara: %s\n", joined(values, ' ').c_str());
    const CMessageBuilder message = cryptParaMessage(peer.userName, values);
    if (peer.isDirect())
        sendTo(message, kReliable, peer);
    else
        SendMsgToSrv(message, kReliable);
}
