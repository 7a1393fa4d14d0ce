#include "fakes/FakeRouter.h"

using fake::router;

namespace platform {
namespace {

struct OpenSocket {
    OpenSocket() { ++router.openSockets; }
    ~OpenSocket() { --router.openSockets; }
};

struct ScriptedSearch final : SearchSocket, OpenSocket {
    Millis timeout{};
    size_t next = 0;

    void send(std::string_view datagram, Endpoint to) override
    {
        router.searches.push_back({to, std::string(datagram)});
    }

    std::optional<size_t> receive(std::span<char> buffer, Endpoint& from) override
    {
        if (next == router.searchAnswers.size()) {
            sleepFor(timeout);
            return std::nullopt;
        }
        const fake::Router::Message& answer = router.searchAnswers[next++];
        from = answer.peer;
        return answer.bytes.copy(buffer.data(), buffer.size());
    }
};

struct ScriptedConnection final : TcpConnection, OpenSocket {
    Endpoint peer;
    std::string answer;
    size_t sent = 0;

    void send(std::string_view bytes) override
    {
        router.requests.push_back({peer, std::string(bytes)});
        answer = router.answer(router.requests.back().bytes);
    }

    size_t receive(std::span<char> buffer, Millis timeout) override
    {
        using Then = fake::Router::Then;
        if (sent == answer.size() && router.then == Then::StartAgain)
            sent = 0;
        if (router.blockDelay > timeout || (sent == answer.size() && router.then == Then::KeepOpen)) {
            sleepFor(timeout);
            return 0;
        }
        sleepFor(router.blockDelay);
        const size_t length = answer.copy(buffer.data(), std::min(buffer.size(), router.blockSize), sent);
        sent += length;
        return length;
    }
};

} // namespace

WinsockUse::WinsockUse() = default;

WinsockUse::~WinsockUse() = default;

std::unique_ptr<SearchSocket> SearchSocket::open(Millis receiveTimeout, int& error)
{
    if (router.searchSocketFails) {
        error = 10038;
        return nullptr;
    }
    auto search = std::make_unique<ScriptedSearch>();
    search->timeout = receiveTimeout;
    return search;
}

std::unique_ptr<TcpConnection> TcpConnection::connect(Endpoint to, Millis)
{
    if (router.refusals > 0) {
        --router.refusals;
        return nullptr;
    }
    auto connection = std::make_unique<ScriptedConnection>();
    connection->peer = to;
    return connection;
}

} // namespace platform
