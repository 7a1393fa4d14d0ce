#pragma once

#include "transport/CMessageSock.h"

class CStunClient;
class MessageReader;

/// Turns received payloads into calls of the client. A message that lacks a field that it needs is dropped here.
class CMsgDispatcher final : public CMsgHandler {
public:
    explicit CMsgDispatcher(CStunClient& client) : m_client(client) {}

    void onMessage(std::span<char> payload) override;
    void onDataFrame(PacketPtr frame, Endpoint sender) override;
    bool isVirtualAddress(Ipv4 address) const override;

private:
    struct Row {
        std::string_view name;
        void (CMsgDispatcher::*handler)(MessageReader&);
    };
    static const Row MsgFuncTable[];

    void AuthResult_func(MessageReader& in);
    void ServerQuitFunc(MessageReader& in);
    void IntroduceNak_func(MessageReader& in);
    void IntroduceAck_func(MessageReader& in);
    void ContactReq_func(MessageReader& in);
    void Hello_func(MessageReader& in);
    void UserQuit_func(MessageReader& in);
    void CryptPara_func(MessageReader& in);
    void ServerHearBeat_func(MessageReader& in);
    void KickOutYou_func(MessageReader& in);
    void NetRTTTestAck_func(MessageReader& in);
    void PathTest_func(MessageReader& in);
    void PathTestAck_func(MessageReader& in);
    void UpdateYourIPPort_func(MessageReader& in);
    void RequestPeerInfoByName_func(MessageReader& in);
    void RequestPeerInfoByNameAck_func(MessageReader& in);

    CStunClient& m_client;
};
