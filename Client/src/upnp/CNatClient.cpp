// Finding the router, and talking to it.
#include "upnp/CNatClient.h"

#include "base/Text.h"
#include "upnp/Countdown.h"

#include <algorithm>
#include <array>
#include <cstdio>

std::atomic<uint32_t> ssdp_sender_filter{0};

namespace {

constexpr Endpoint kSsdpGroup{0xEFFFFFFA, 1900}; // 239.255.255.250
constexpr size_t kLongestDatagram = 102400;
constexpr uint16_t kHttpPort = 80;

constexpr std::string_view kSearch = "M-SEARCH * HTTP/1.1\r\n"
                                     "HOST: 239.255.255.250:1900\r\n"
                                     "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                                     "Man: \"ssdp:discover\"\r\n"
                                     "MX: 2\r\n"
                                     "\r\n";

bool isHeeded(Endpoint sender)
{
    const uint32_t filter = ssdp_sender_filter;
    return filter == 0 || swapByteOrder(filter) == sender.ip;
}

/// The first URL in the answer, up to the end of its line.
std::optional<std::string_view> locationIn(std::string_view answer)
{
    const size_t start = answer.find("http://");
    const size_t end = answer.find('\r', start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return answer.substr(start, end - start);
}

} // namespace

std::optional<CNatClient::Url> CNatClient::splitUrl(std::string_view url)
{
    constexpr std::string_view kSchemeEnd = "://";
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    url.remove_prefix(schemeEnd + kSchemeEnd.size());

    const size_t slash = url.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view authority = url.substr(0, slash);
    const size_t colon = authority.find(':');
    return Url{std::string(authority.substr(0, colon)),
               colon == std::string_view::npos ? kHttpPort : portValue(authority.substr(colon + 1)),
               std::string(url.substr(slash))};
}

void CNatClient::init()
{
    m_results.state = NatState::Initial;
    m_winsock.emplace();
}

bool CNatClient::discovery()
{
    int error = 0;
    const auto socket = platform::SearchSocket::open(kPatience, error);
    if (!socket) {
        std::fprintf(stderr, "Windows Socket Set ReceiveTimeout to %d ms failed: %d\n",
                     static_cast<int>(kPatience.count()), error);
        return false;
    }
    socket->send(kSearch, kSsdpGroup);

    std::vector<char> buffer(kLongestDatagram);
    for (int i = 0; i < kAttempts; ++i) {
        Endpoint sender;
        const auto length = socket->receive(buffer, sender);
        if (!length)
            break;
        const std::string_view answer(buffer.data(), *length);
        if (const auto location = locationIn(answer); location && isOk(answer) && isHeeded(sender)) {
            describe_url = *location;
            m_results.state = NatState::RouterFound;
            return true;
        }
    }
    return fail("Fail to find an UPNP NAT.\n");
}

std::optional<CNatClient::Url> CNatClient::connectTo(const std::string& url)
{
    auto parts = splitUrl(url);
    if (!parts)
        fail("Fail to parseURl: " + url + "\n");
    return parts && connectTcp(parts->host, parts->port) ? parts : std::nullopt;
}

bool CNatClient::connectTcp(const std::string& host, uint16_t port)
{
    const auto router = Endpoint::parse(host, port);
    for (int i = 0; router && i < kAttempts; ++i) {
        m_connection = platform::TcpConnection::connect(*router, kPatience);
        if (m_connection) {
            m_results.state = NatState::Connected;
            return true;
        }
    }
    return fail(formatText("Fail to connect to %s:%i (using TCP)\n", host.c_str(), port));
}

std::string CNatClient::exchange(std::string_view request, size_t longestAnswer)
{
    const auto connection = std::move(m_connection);
    connection->send(request);

    std::string answer;
    std::array<char, 4096> block;
    const Countdown time(kAnswerTime);
    while (answer.size() < longestAnswer && !time.isOver()) {
        const size_t room = std::min(block.size(), longestAnswer - answer.size());
        const size_t length = connection->receive(std::span(block).first(room), std::min(kPatience, time.left()));
        if (length == 0)
            break;
        answer.append(block.data(), length);
    }
    return answer;
}

bool CNatClient::fail(std::string text)
{
    m_results.state = NatState::Ended;
    m_results.error_text = std::move(text);
    return false;
}
