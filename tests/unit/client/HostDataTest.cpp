/*
 * Checks the data that passes through Ann's numbered host sockets: what reaches a receiver, how
 * large a packet may be and what it tells about its sender's address. Stations play Bob and the
 * relay, tell() feeds Ann their messages and take() shows what she sent.
 */
#include "unit/client/Fixtures.h"

using namespace std::string_literals;

namespace {

struct Receiver final : CZorvaSocket {
    void SetRecvSink(CZorvaSocket*, int) override {}
    void Close() override {}
    int Send(const char* peer, const char* data, int length, int) override
    {
        // The parentheses matter: peer is a char pointer, so adding ':' to it directly would move
        // the pointer instead of joining text.
        received.push_back(peer + (':' + std::string(data, length)));
        return length;
    }

    Texts received;
};

} // namespace

using HostData = ClientTest;

TEST_F(HostData, ArrivesAsItWasSentAndOnlyAtItsOwnSocket)
{
    Member& ann = annOnline();
    Receiver receiver;
    ASSERT_TRUE(ann->openHostSocket(12));
    ann->setHostSocketReceiver(12, &receiver);
    for (const int refused : {12, 13, 8, -2})
        EXPECT_FALSE(ann->openHostSocket(refused)) << refused;

    // The number on the wire is one above the socket's, so 13 is for socket 12 and 11 for socket
    // 10. Empty data still counts, but its closing semicolon must be there.
    for (const std::string& rest : {"Ann;Bob;1;13;a\0;\\;"s, "ann;bob;1;13;;"s, // These two count.
                                    "Ann;Bob;1;13;"s, "Cy;Bob;1;13;x;"s, "Ann;Bob;1;11;x;"s, "Cy;Bob;1;12;x;"s})
        tell(ann, bob, "PathTest;Office;" + rest);
    EXPECT_THAT(receiver.received, ElementsAre("bob:a\0;\\"s, "bob:"));
    EXPECT_THAT(relay.take("PathTest"), IsEmpty()) << "only the own host's data is sent on";
    EXPECT_THAT(relay.take("IntroduceReqByName;Office;Ann;bob;"), SizeIs(1));
}

TEST_F(HostData, TheLargestSizeGoesOutWholeAndOneByteMoreNotAtAll)
{
    Member& ann = annOnline();
    meetBob(ann);
    // 1984 less the 14 characters of names and number leaves 1970 bytes.
    const std::string largest(1984 - "OfficeAnnBob10"s.size(), 'x');
    EXPECT_FALSE(ann->SendSocketPkt(10, "Bob", largest + 'x'));
    EXPECT_TRUE(ann->SendSocketPkt(10, "Bob", largest));
    run(1ms);
    for (Station* path : {&bob, &relay})
        EXPECT_THAT(path->take("PathTest;Office;bob;Ann;1;11;"), ElementsAre(EndsWith(";11;" + largest + ';')));
}

TEST_F(HostData, ShowsWhereItsSenderIsUnlessItWasRelayed)
{
    Member& ann = annOnline();
    tell(ann, relay, "IntroduceAck;" + aboutBob());
    tell(ann, relay, "PathTest;Office;Ann;Bob;1;11;x;");
    EXPECT_FALSE(ann.peer("bob").value().isDirect());
    tell(ann, stranger, "PathTest;Office;Ann;Bob;1;11;x;");
    EXPECT_TRUE(ann.peer("bob").value().isDirect());
    EXPECT_EQ(ann.peer("bob").value().externalIP, "192.0.2.66");

    static_cast<CStunBase&>(*ann.client).SendMsgToPeer("Note;hi;", 'U', "Office", "Bob");
    EXPECT_THAT(stranger.take("Note"), ElementsAre("Note;hi;"));
}
