/*
 * Checks how two clients agree on an encryption key and what the key then does to frames. A
 * proposal carries a modulus p, a base g and a public key; a context can hold p and g alone, and
 * counts as negotiated once a peer's key has been taken. One test lets two clients talk through a
 * scripted relay, while others play the peer by hand with good and bad values. In lower case al <
 * ann < bob, and of two such names the later one is the boss here.
 */
#include "transport/CStringTokenizer.h"
#include "unit/client/Fixtures.h"

using namespace std::string_literals;

namespace {

// Modulo this composite number, kFixedKey is its own square. As a peer's public key it therefore makes the secret equal
// to itself, whatever the client's private key, and a frame can be encrypted ahead of time. Its first byte is 0.
const std::string kModulus = "99302DAC7A91E3B7AFE49EC2DFF2DCB9";
const std::string kFixedKey = "12A780DEBC11CEB5D49B4ECA34BAF9";

/// The check bytes and "an Ethernet frame" under that secret, as Java's own DES encrypts them.
const std::string kCipherText =
    "\xA0\xBB\x79\x12\xCB\x96\x27\x56\x22\x85\xF4\x1A\x93\xCA\x50\x60\x97\x8D\xB0\xB8\x7F\x42\x82\xEB"s;

// EncryptMsg works in place, so the result is read back from the packet. Two contexts with the
// same key give the same result.
std::string decrypted(const CCryptogram& context)
{
    CBiDirectionString packet(kCipherText);
    EXPECT_EQ(context.EncryptMsg(packet), 0);
    return std::string(packet.view());
}

} // namespace

class KeyAgreement : public ClientTest {
protected:
    /// Has the relay introduce `asker` to `asked`, and pass on what they say to each other.
    void introduce(const Member& asker, const std::string& askerIP, const Member& asked, const std::string& askedIP)
    {
        const auto about = [](const Member& member, const std::string& ip, const std::string& crypt) {
            return formatText("%s;%s;%s;18800;;;;%s;", member->settings().userName.c_str(), ip.c_str(),
                              member.address().ipText().c_str(), crypt.c_str());
        };
        relay.onMessage = [&](const Station::Message& message) {
            const Texts fields = CStringTokenizer(message.payload, ';').remainingTokens();
            // The asked client's answer carries its encryption text in field 7, which goes on to
            // the asker as the last field of the introduction.
            if (fields[0] == "ContactAck")
                relay.send(asker.address(), "IntroduceAck;" + about(asked, askedIP, fields[7]));
            if (fields[0] == "CryptPara")
                relay.send((message.from == asker.address() ? asked : asker).address(), message.payload);
        };
        relay.send(asked.address(), "ContactReq;" + about(asker, askerIP, "encrypt"));
        run(3s);
        // The handler holds references to this call's arguments and to the local lambda, so it
        // must not outlive the call.
        relay.onMessage = nullptr;
    }

    /// Bob, who is the boss, proposes these values.
    void propose(const Member& ann, const std::string& values)
    {
        tell(ann, bob, "CryptPara;Office;Bob;Ann;10.1.0.2;128;" + values);
    }
};

TEST_F(KeyAgreement, EndsWithOneKeyWhoeverIsBossByNameAndByAddress)
{
    // As typed, "Zoe" would sort before "ann".
    for (const auto& [askerName, askedName] : {std::pair("Zoe", "ann"), std::pair("ann", "Zoe")}) {
        for (const int askerHost : {1, 3}) {
            SCOPED_TRACE(askerName + std::to_string(askerHost));
            Member& asker = addMember(askerName, {{"enable_encrypt", "1"}});
            logIn(asker, askerHost);
            Member& asked = addMember(askedName, {{"enable_encrypt", "1"}});
            logIn(asked, 2);

            for (int meeting = 0; meeting < 2; ++meeting) {
                introduce(asker, asker->virtualIP(), asked, asked->virtualIP());
                const CCryptogram one = asker.peer(lowerCased(askedName)).value().crypt.value();
                const CCryptogram other = asked.peer(lowerCased(askerName)).value().crypt.value();
                ASSERT_TRUE(one.isNegotiated() && other.isNegotiated());
                EXPECT_EQ(decrypted(one), decrypted(other));
            }
            asker.client.reset();
            asked.client.reset();
        }
    }
}

TEST_F(KeyAgreement, ValuesThatNoHonestPeerSendsChangeNothingAndGetNoReply)
{
    Member& ann = annOnline({{"enable_encrypt", "1"}});
    meetBob(ann);
    const std::string p = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61";
    const std::string before = ann.peer("bob").value().crypt.value().GetPHex();
    // In order: a key of 1, a key of p - 1 (the final 61 becomes 60), a base of 1, a negative key,
    // a key that is not hexadecimal, no key, an even p, a p of 31 digits and one of 33.
    for (const std::string& values :
         {p + ";05;01;", p + ";05;" + p.substr(0, 31) + "0;", p + ";01;07;", p + ";05;-7;", p + ";05;7g;", p + ";05;;",
          p.substr(0, 31) + "0;05;07;", p.substr(1) + ";05;07;", 'F' + p + ";05;07;"})
        propose(ann, values);
    tell(ann, bob, "CryptPara;Office;Bob;Cy;10.1.0.2;128;" + p + ";05;07;");
    EXPECT_THAT(bob.take("CryptPara"), IsEmpty());
    EXPECT_EQ(ann.peer("bob").value().crypt.value().GetPHex(), before);

    // The same proposal sent twice must bring back the same public key, so a repeat does not make
    // Ann change her key pair.
    propose(ann, p + ";05;07;");
    propose(ann, p + ";05;07;");
    const Texts replies = bob.take("CryptPara;Office;Ann;bob;10.1.0.1;128;" + p + ";05;");
    ASSERT_THAT(replies, SizeIs(2));
    EXPECT_EQ(replies[0], replies[1]);
}

TEST_F(KeyAgreement, ARefusedProposalInAnIntroductionLeavesANewContextWithoutTheValues)
{
    // The key of 1 is what gets this refused. In an introduction colons part the values, where
    // CryptPara uses semicolons.
    const std::string badProposal = "encrypt:" + kModulus + ":05:01";
    const std::string p = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61";
    for (const char* encrypt : {"0", "1"}) {
        SCOPED_TRACE(encrypt);
        Member& ann = annOnline({{"enable_encrypt", encrypt}});
        meetBob(ann);
        const std::optional<CCryptogram> old = ann.peer("bob").value().crypt;
        // If there was no earlier context, the empty text makes Not(before) below ask no more than
        // Not(IsEmpty()) does.
        const std::string before = old ? old->GetPHex() : "";
        tell(ann, relay, "IntroduceAck;" + aboutBob("", badProposal));
        EXPECT_THAT(relay.take("CryptPara"), ElementsAre("CryptPara;Office;Ann;bob;10.1.0.1;128;"));
        const std::optional<CCryptogram> context = ann.peer("bob").value().crypt;
        ASSERT_TRUE(context.has_value());
        EXPECT_FALSE(context->isNegotiated());
        EXPECT_THAT(context->GetPHex(), testing::AllOf(Not(IsEmpty()), Not(before), Not(kModulus)));
        EXPECT_EQ(context->GetPubKeyHex(), "") << "a key pair is made only for values that are taken";

        // So Bob's next proposal is taken up.
        propose(ann, p + ";05;07;");
        EXPECT_TRUE(ann.peer("bob").value().crypt.value().isNegotiated());
        ann.client.reset();
    }
}

TEST_F(KeyAgreement, ABadKeyInAReplyLeavesTheContextAsItWas)
{
    Member& ann = annOnline({{"enable_encrypt", "1"}});
    // Over Al, Ann is the boss.
    tell(ann, relay, "IntroduceAck;Al;10.1.0.3;192.0.2.66;6666;;;;encrypt;");
    const CCryptogram open = ann.peer("al").value().crypt.value();
    relay.received.clear();
    // The bad key comes first and both replies are built from the same open context, so the good
    // one can only be taken if the bad one changed nothing.
    for (const auto& [key, isTaken] : {std::pair("01", false), std::pair("07", true)}) {
        tell(ann, relay,
             formatText("CryptPara;Office;Al;Ann;10.1.0.3;128;%s;05;%s;%s;", open.GetPHex().c_str(), key,
                        open.GetPubKeyHex().c_str()));
        EXPECT_EQ(ann.peer("al").value().crypt.value().isNegotiated(), isTaken) << key;
        EXPECT_THAT(relay.take("CryptPara"), SizeIs(isTaken ? 1 : 0)) << key;
    }
}

TEST(Cryptogram, IsNegotiatedOnlyOnceItHasAKey)
{
    const CCryptogram boss(true);
    CCryptogram context(false);
    // The result 1 means that p and g are taken but a key is still missing, 0 that the key is
    // there too, and -1 that the values were refused.
    EXPECT_EQ(context.setEncryptParameters(boss.GetPHex(), boss.GetGHex(), std::nullopt), 1);
    EXPECT_FALSE(context.isNegotiated());

    // A peer whose private key is 1 has the public key g, and the secret is then this side's own public key.
    EXPECT_EQ(context.setEncryptParameters(std::nullopt, std::nullopt, "05"), 0);
    // The hex text can be shorter than 32 digits. Without the zeros in front, byteAt would read
    // the wrong places: the check bytes are bytes 0 and 8 of the 16-byte key.
    const std::string key = std::string(32 - context.GetPubKeyHex().size(), '0') + context.GetPubKeyHex();
    const auto byteAt = [&](size_t i) { return static_cast<char>(std::stoi(key.substr(2 * i, 2), nullptr, 16)); };
    const std::string checkBytes{byteAt(0), byteAt(8)};
    EXPECT_TRUE(context.CheckKeyBytes(checkBytes));
    EXPECT_FALSE(context.CheckKeyBytes(std::string_view(checkBytes).substr(0, 1)));

    EXPECT_EQ(context.setEncryptParameters(std::string(31, 'F') + 'E', std::nullopt, std::nullopt), -1) << "an even p";
    EXPECT_EQ(context.GetPHex(), boss.GetPHex());
}

TEST_F(KeyAgreement, FramesReachAnAttachedQueueOnlyWhenTheyAreWhole)
{
    Member& ann = annOnline({{"enable_encrypt", "1"}});
    auto owned = std::make_unique<CTapWriteQueue>();
    // Ann's client takes ownership in the next step, so this reference is good only while the
    // queue lives there.
    CTapWriteQueue& queue = *owned;
    ann->attachWriteQueue(std::move(owned));
    const auto outcome = [&](const std::string& frame) {
        tell(ann, bob, frame, 'D');
        const PacketPtr queued = queue.Dequeue();
        return queued ? std::string(queued->view()) : "dropped";
    };

    meetBob(ann);
    EXPECT_EQ(outcome("Bob;E;17;" + kCipherText + ';'), "dropped") << "no key yet";
    propose(ann, kModulus + ";05;" + kFixedKey + ';');

    const std::string fromBobsAddress = "........\x0A\x01\x00\x02"s;
    const std::pair<std::string, std::string> cases[] = {
        {"Bob;E;17;" + kCipherText + ';', "an Ethernet frame"},
        {"Bob;E;23;" + kCipherText + ';', "dropped"},
        {"Bob;E;-1;" + kCipherText + ';', "dropped"},
        {"Bob;E;9;" + kCipherText.substr(8) + ';', "dropped"},
        {"Bob;E;0;x;", "dropped"},
        {"Bob;E;0;", "dropped"},
        {"Bob;P;1;plain;", "plain"},
        {"Bob;P;-1;plain;", "dropped"},
        {";P;12;" + fromBobsAddress + ';', fromBobsAddress},
        {";P;11;" + fromBobsAddress.substr(1) + ';', "dropped"},
    };
    for (const auto& [frame, expected] : cases)
        EXPECT_EQ(outcome(frame), expected) << printable(frame);
}
