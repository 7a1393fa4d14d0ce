// The HTTP client, through the real WinINet, against a scripted server.
#include "base/File.h"
#include "discovery/HttpRequest.h"
#include "discovery/RobustHTTPClient.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include <winsock2.h>

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

/// Long enough for an emulated machine; only the cases that stall use it up.
constexpr Millis kTimeout = 20s;
constexpr Millis kShortTimeout = 2s;

enum class Then { Close, Stall, Drip };

std::string answer(const std::string& body, size_t length, const std::string& status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
           body;
}

const std::string kUnsized = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";

/// Gives every request the same reply.
class Server {
public:
    explicit Server(const std::string& reply, Then then = Then::Close)
    {
        static uint16_t lastPort = 8000;
        WSADATA winsock;
        WSAStartup(MAKEWORD(2, 2), &winsock);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port = ++lastPort);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        listen(m_listener, 1);
        m_thread = std::thread([=, this] {
            for (SOCKET client; (client = accept(m_listener, nullptr, nullptr)) != INVALID_SOCKET; closesocket(client))
                serve(client, reply, then);
        });
    }

    ~Server()
    {
        m_ending = true;
        closesocket(m_listener);
        m_thread.join();
    }

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    uint16_t port;
    std::string request;
    std::atomic<int> requests = 0;

private:
    void serve(SOCKET client, const std::string& reply, Then then)
    {
        request.clear();
        for (char byte; !request.ends_with(request.starts_with("POST") ? "=end" : "\r\n\r\n"); request += byte)
            if (recv(client, &byte, 1, 0) != 1)
                return;
        ++requests;
        send(client, reply.data(), static_cast<int>(reply.size()), 0);
        // At this pace a single chunk of the body would outlast the whole test's time limit.
        for (; then != Then::Close && !m_ending; Sleep(700))
            if (then == Then::Drip)
                send(client, "x", 1, 0);
    }

    SOCKET m_listener;
    std::atomic<bool> m_ending = false;
    std::thread m_thread;
};

} // namespace

TEST(Http, TheRequestKeepsItsEscapesAndCarriesItsHeaders)
{
    const std::string body(3000, 'b');
    const Server server(answer(body, body.size()));
    EXPECT_EQ(HttpGetWithHost(server.url("/a.php?x=%01%26%20%25&y=1"), kTimeout, "index.test"), body);
    EXPECT_THAT(server.request, AllOf(StartsWith("GET /a.php?x=%01%26%20%25&y=1 HTTP/1.1\r\n"),
                                      HasSubstr("\r\nHost: index.test\r\n"), HasSubstr("Windows NT 5.2; Zorva)")));

    EXPECT_EQ(HttpRequest(server.url(), "POST", kTimeout, "the=end", "", "C:\\body.txt", "X-More: 1\r\n"),
              "C:\\body.txt");
    EXPECT_THAT(server.request,
                AllOf(HasSubstr("x-www-form-urlencoded\r\n"), HasSubstr("X-More: 1\r\n"), EndsWith("the=end")));
    char saved[4000];
    EXPECT_EQ(std::fread(saved, 1, sizeof saved, openFile("C:\\body.txt", "rb").get()), body.size());
}

TEST(Http, AWholeBodyIsTakenHoweverItEnds)
{
    const std::string longest(kLongestHttpText, 'x');
    EXPECT_TRUE(HttpGetWithHost(Server(kUnsized + longest).url(), kTimeout, "") == longest);
    EXPECT_EQ(HttpGetWithHost(Server(kChunked + "2\r\nwh\r\n3\r\nole\r\n0\r\n\r\n").url(), kTimeout, ""), "whole");
}

TEST(Http, AFileMustBeWholeTooAndOneThatCannotBeOpenedLeavesTheBodyAsText)
{
    EXPECT_EQ(HttpGet(Server(answer("cut", 9)).url(), kTimeout, "", "C:\\body.txt", ""), "");
    EXPECT_EQ(HttpGet(Server(answer("text", 4)).url(), kTimeout, "", "C:\\no\\such\\folder", ""), "text");
}

TEST(Http, ARequestThatIsRefusedTakesItsWholeTime)
{
    const WallTime start = platform::now();
    EXPECT_EQ(HttpGetWithHost("http://127.0.0.1:9/", 700ms, ""), "");
    EXPECT_GE(age(start).count(), 700);
}

TEST(Http, AnythingButAWholeAnswerInTimeIsAFailure)
{
    const struct {
        const char* name;
        std::string reply;
        Then then;
    } cases[] = {
        {"not found", answer("body", 4, "404 Not Found"), Then::Close},
        {"cut", answer("body", 5), Then::Close},
        {"too long", answer(std::string(kLongestHttpText + 1, 'x'), kLongestHttpText + 1), Then::Close},
        {"silent", "", Then::Stall},
        {"stalled", kUnsized + "body", Then::Stall},
        {"stalled between chunks", kChunked + "4\r\nbody\r\n", Then::Stall},
        {"dripping in a chunk", kChunked + "FFFFF\r\n", Then::Drip},
        {"dripping", answer("", 1'000'000), Then::Drip},
    };
    for (const auto& test : cases) {
        const Server server(test.reply, test.then);
        const std::string result =
            HttpGetWithHost(server.url(), test.then == Then::Close ? kTimeout : kShortTimeout, "");
        EXPECT_TRUE(result.empty()) << test.name;
    }
}

TEST(Http, TheServerThatAnsweredIsAskedFirstNextTime)
{
    const Server useless(answer("no", 2));
    const Server good(answer("yes", 3));
    RobustHTTPClient client([](std::string_view response) { return response == "yes"; }, kTimeout);
    client.AddServer("127.0.0.1", useless.port, "");
    client.AddServer("localhost", good.port, "");
    EXPECT_EQ(client.Request("/1"), "yes");
    EXPECT_EQ(client.Request("/2"), "yes");
    EXPECT_EQ(client.GetCurrentServerHost(), "localhost");
    EXPECT_EQ(useless.requests, 1);
}

TEST(Http, ARoundWithoutAnAnswerAsksEachServerOnceAndEndsWhereItBegan)
{
    const Server first(answer("body", 4, "404 Not Found"));
    const Server second(answer("", 0));
    RobustHTTPClient client(nullptr, kTimeout);
    EXPECT_EQ(client.Request("/"), "");
    client.AddServer("127.0.0.1", first.port, "");
    client.AddServer("localhost", second.port, "");
    EXPECT_EQ(client.Request(""), "");

    for (const int round : {1, 2}) {
        EXPECT_EQ(client.Request("/"), "");
        EXPECT_EQ(client.GetCurrentServerHost(), "localhost");
        EXPECT_EQ(first.requests, round);
        EXPECT_EQ(second.requests, round);
    }
}
