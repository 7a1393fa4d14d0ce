// CStunClient: what the server and others ask, and tell, about this client's own addresses.
#include "client/CStunClient.h"

void CStunClient::SendRequestPeerInfoByName(FrameKind kind)
{
    DebugLog("Sending RequestPeerInfoByName\n");
    SendMsgToSrv(CMessageBuilder("RequestPeerInfoByName", {groupName(), userName()}), kind);
}

void CStunClient::ProcessRequestPeerInfoByName(const MemberName& member)
{
    DebugLog("This is in CStunClient::ProcessRequestPeerInfoByName  %s : %s\n", member.group.c_str(),
             member.user.c_str());
    if (!isMe(member))
        return;

    if (isFromServer()) {
        // A server that has to ask has forgotten the login.
        ErrorLog("Calling RxServerQuit to relogin");
        RxServerQuit();
    } else if (m_status == ONLINE_STATUS && MyRegSrvID.empty()) {
        SendRequestPeerInfoByName(kUnreliable);
    } else if (m_status == ONLINE_STATUS) {
        sendTo(CMessageBuilder("RequestPeerInfoByNameAck", {member.group, member.user, m_virtualAddress.ip(),
                                                            m_publicIP, std::to_string(m_publicPort), MyRegSrvID}),
               kUnreliable, sender());
    }
}

void CStunClient::RxRequestPeerInfoByNameAck(const MemberName& member, const std::string& serverId)
{
    if (!isFromServer() || !isMe(member))
        return;
    ErrorLog("Setting MyRegSrvID\n");
    MyRegSrvID = serverId;
}

void CStunClient::RxUpdateYourIPPort(const AddressUpdate& update)
{
    if (m_settings->mappingPort != 0 || !isFromServer() || !isMe(update.member))
        return;
    SetMyPublicIPPort(update.ip, update.port);
    forgetAllPeers();
}
