// All that a logged-in client can be told. Each line of the input is one message: a letter for who says it (r the
// relay, b the peer Bob, s a stranger, d Bob in a data frame, h the client's own host), then the payload.
// A line "t" lets time pass, and a line "l" completes a login that is under way.
#include "fakes/FakeProcess.h"
#include "transport/CStringTokenizer.h"
#include "unit/client/World.h"

namespace {

/// Reads all of the data, for the sanitizer's sake.
struct Receiver final : CZorvaSocket {
    void SetRecvSink(CZorvaSocket*, int) override {}
    void Close() override {}
    int Send(const char* peer, const char* data, int length, int) override
    {
        last = peer + std::string(data, length);
        return length;
    }

    std::string last;
};

} // namespace

// What one run frees fits many times over. The usual 256 MB would keep every allocation out of the processor's cache.
extern "C" const char* __asan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "quarantine_size_mb=8";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kMostLines = 40;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fake::discardLogs = true;
    switchDebugLog(size % 4 == 0); // So that the log lines' arguments are evaluated too.

    Receiver receiver;
    World world;
    world.shortestWait = 1001ms; // Every step fires the client's fastest timer.
    *serverCache() = {{{1, world.relay.address.text()}}, platform::now(), "", ""}; // The first login needs no search.
    const auto log = openStatusLog();
    const Station& bob = world.addStation("192.0.2.2", 5000);
    const Station& stranger = world.addStation("192.168.1.66", 6666);
    Member& bea =
        world.addMember("Bea", {{"enable_encrypt", input.starts_with('e') ? "1" : "0"}, {"ShowDebugMsg", "1"}});
    world.logIn(bea);
    bea->attachWriteQueue(std::make_unique<CTapWriteQueue>());
    bea->openHostSocket(10);
    bea->setHostSocketReceiver(10, &receiver);

    CStringTokenizer lines(input, '\n');
    for (size_t count = 0; count < kMostLines; ++count) {
        const std::string line = lines.nextToken().value_or("");
        if (line.empty())
            break;
        const std::string_view payload = std::string_view(line).substr(1);
        switch (line[0]) {
        case 'r':
            world.tell(bea, world.relay, payload, 'R');
            break;
        case 'b':
            world.tell(bea, bob, payload);
            break;
        case 's':
            world.tell(bea, stranger, payload);
            break;
        case 'd':
            world.tell(bea, bob, payload, 'D');
            break;
        case 'h':
            bea->SendSocketPkt(10, "Bob", payload);
            break;
        case 't':
            world.run(10s);
            break;
        case 'l':
            if (bea->status() != ONLINE_STATUS)
                world.logIn(bea);
            break;
        default:
            break;
        }
    }
    world.run(1ms);
    return 0;
}
