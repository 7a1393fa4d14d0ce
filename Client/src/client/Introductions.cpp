// CStunClient: meeting a peer through the server.
//
//     asker                 server                 peer
//       IntroduceReqByName ->    ContactReq     ->
//       IntroduceAck       <-    ContactAck     <-
//       Hello              <-------------------->
#include "client/CStunClient.h"

namespace {

/// A target is not asked for again until its request is this old.
constexpr Millis kRequestPause = 10s;

// The two ends of a broken path ask at different times, so that their introductions do not cross.
constexpr Millis kLeaderAsksAgainAfter = 20s;
constexpr Millis kFollowerAsksAgainAfter = 40s;

} // namespace

void CStunClient::SendIntroduceReq(const std::string& target, bool byName)
{
    if (m_introductionTimes.contains(target) || !maySend())
        return;
    if (byName)
        SetIntroState(target, IntroState::Requested);
    m_introductionTimes[target] = platform::now();

    VerboseLog("Send IntroduceReq, ask server introduce me to %s\n", target.c_str());
    SendMsgToSrv(CMessageBuilder(byName ? "IntroduceReqByName" : "IntroduceReqByIP",
                                 {groupName(), userName(), target, localAddrList(), serverAddressText(),
                                  m_settings->enableEncrypt ? "encrypt" : "nocrypt", kCoreVersion, mappingPortField()}),
                 kReliable);
}

void CStunClient::pruneIntroductionTimes()
{
    std::erase_if(m_introductionTimes, [](const auto& entry) { return age(entry.second) > kRequestPause; });
}

std::string CStunClient::mappingPortField() const
{
    return m_settings->mappingPort == 0 ? "" : std::to_string(m_settings->mappingPort);
}

void CStunClient::RxContactReq(const Introduction& request)
{
    if (!isFromServer())
        return;
    const PeerDescription& asker = request.peer;
    DebugLog("RX ContactReq from %s %s\n", asker.userName.c_str(), asker.internalIP.c_str());
    if (asker.internalIP == m_virtualAddress.ip())
        return;

    if (!m_memberIPs.empty() && !asker.internalIP.empty())
        addMemberIP(asker.internalIP, asker.userName);
    meet(request, SendContactAckNak(request, true));
    SetIntroState(asker.userName, IntroState::Contacted);
}

/// Returns the encryption context that the asker's new node is to carry, if any.
std::optional<CCryptogram> CStunClient::SendContactAckNak(const Introduction& request, bool agree)
{
    const std::string& asker = request.peer.userName;
    DebugLog("CryptDbg This is in SendContactAckNak from: %s:%s\n", asker.c_str(), request.peer.internalIP.c_str());
    if (request.cryptField)
        DebugLog("CryptDbg This is in SendContactAckNak, Crypt paras: %s\n", request.cryptField->c_str());
    if (agree)
        VerboseLog("Now send ContactAck OK to server, I agree to talk with:%s\n", asker.c_str());
    else
        VerboseLog("Now send ContactAck Refuse to server, I disagree to talk with:%s\n", asker.c_str());

    std::optional<CCryptogram> context;
    const std::string cryptField = answerCryptField(request, context);
    DebugLog("CryptDbg  crypt paras %s in SendContactAckNak\n", cryptField.c_str());
    SendMsgToSrv(
        CMessageBuilder("ContactAck", {groupName(), userName(), asker, agree ? "OK" : "Refuse", localAddrList(),
                                       agree ? serverAddressText() : "", cryptField, kCoreVersion, mappingPortField()}),
        kReliable);
    return context;
}

void CStunClient::RxIntroduceAck(const Introduction& answer)
{
    if (!isFromServer())
        return;
    const PeerDescription& peer = answer.peer;
    DebugLog("CryptDbg This is in RxIntroduceAck from: %s:%s\n", peer.userName.c_str(), peer.internalIP.c_str());
    if (answer.cryptField)
        DebugLog("CryptDbg This is in RxIntroduceAck, Crypt paras: %s\n", answer.cryptField->c_str());

    SetIntroState(peer.userName, IntroState::Acknowledged);
    if (peer.internalIP != m_virtualAddress.ip())
        meet(answer, launchKeyAgreement(answer));
}

void CStunClient::meet(const Introduction& introduction, std::optional<CCryptogram> context)
{
    StunNode* node = CreateStunNode(introduction.peer);
    if (node && context)
        node->crypt = std::move(context);
    SendHelloToAddrList(introduction.peer.externalIP, introduction.peer.externalPort, introduction.localAddrs);
}

void CStunClient::RxIntroduceNak(const IntroductionRefusal& refusal)
{
    if (!isFromServer())
        return;
    DebugLog("RX IntroduceNak, Introduct request to %s refused, reason:\"%s\"\n", refusal.target.c_str(),
             refusal.reason.c_str());
    if (refusal.byName.empty() || refusal.reason != "no such user")
        return;

    std::string name = lowerCased(refusal.target);
    if (refusal.byName == "0") {
        const StunNode* peer = FindPeerByIP(refusal.target);
        name = peer ? peer->userName : "";
    }
    RemovePeer(name);
    SetIntroState(name, IntroState::NoSuchUser);
}

void CStunClient::armReIntroduction(Endpoint unreachable)
{
    const std::string ip = unreachable.ipText();
    const auto entry = std::find_if(m_ownGroup->begin(), m_ownGroup->end(), [&](const auto& candidate) {
        return candidate.second.externalPort == unreachable.port && candidate.second.externalIP == ip;
    });
    if (entry == m_ownGroup->end())
        return;

    // The event counts only for a peer that was being reached directly.
    auto& [name, peer] = *entry;
    if (peer.change_link_status(LinkEvent::SendFailed) != 0 || ReIntroduceTimers.contains(name))
        return;
    peer.SameLan = false;
    ReIntroduceTimers[name] =
        m_timers.add_Timer(outranks(name) ? kLeaderAsksAgainAfter : kFollowerAsksAgainAfter,
                           std::bind_front(&CStunClient::ReIntroduceTimer, this, name), TimerMode::OneShot);
}

void CStunClient::ReIntroduceTimer(const std::string& user)
{
    const StunNode* peer = FindPeerByName(user);
    if (m_settings->forceForward != 1 && peer && !peer->isDirect()) {
        ErrorLog("Ask server to re-introduce %s to me!\n", user.c_str());
        SendIntroduceReq(user, true);
    }
    ReIntroduceTimers.erase(user);
}
