// Datagrams through framing, reassembly and the field parser. Each line of the input is one datagram, in which '~'
// stands for a whole slice's worth of bytes. An empty line lets a second pass and sends a long message.
#include "fakes/FakeClock.h"
#include "fakes/FakeNetwork.h"
#include "fakes/FakeProcess.h"
#include "transport/CStringTokenizer.h"
#include "transport/MessageFields.h"
#include "unit/transport/Party.h"

#include <cstdlib>

namespace {

/// What the parser reads, the builder must be able to write so that it reads the same again.
void checkFields(std::string payload)
{
    payload += '\0';
    CMessageParser parser(payload);
    while (const auto field = parser.nextField()) {
        std::string again = CMessageBuilder::escape(*field) + ';' + '\0';
        if (CMessageParser(again).firstField() != field)
            std::abort();
    }
    parser.restOfMessage();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr Endpoint kSender{0xC0000202, 9000};
    fake::discardLogs = true;
    fake::time += 1h;
    CMsgDupChecker::instance().expire();
    fake::time = WallTime(); // Each run's socket starts counting at 0, and no datagram is known from the last run.

    Party party(1000);
    for (std::string line : CStringTokenizer({reinterpret_cast<const char*>(data), size}, '\n').remainingTokens()) {
        if (line.empty()) {
            fake::time += 1s;
            party.send(std::string(1400, ';'), size % 2 ? 'R' : 'U', kSender, 2);
            party.socket.ReTransmitReliableMsg();
        }
        if (const size_t mark = line.find('~'); mark != std::string::npos)
            line.replace(mark, 1, kSliceSize, 'p');
        fake::deliver({kSender, {fake::thisMachine, party.port}, line});
        party.socket.rxCallback();
    }
    for (const std::string& message : party.messages)
        checkFields(message);
    return 0;
}
