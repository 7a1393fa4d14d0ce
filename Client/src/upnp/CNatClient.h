#pragma once

#include "platform/BlockingSocket.h"
#include "upnp/Listing.h"

#include <atomic>
#include <optional>

/// Unless 0, the only address whose answers to a search count. In network byte order.
extern std::atomic<uint32_t> ssdp_sender_filter;

/// One conversation with the home router, on one thread: init, discovery, get_description and parser_description in
/// that order, then an action. Each blocks, and on failure leaves the reason in results().
class CNatClient {
public:
    // Anything on the local network can pose as a router, so there is a limit to all that one can make us do.
    static constexpr int kAttempts = 10;       ///< Answers to a search that are looked at, and tries to connect.
    static constexpr Millis kPatience = 3s;    ///< For an answer to a search, a connection, or an answer's next bytes.
    static constexpr Millis kAnswerTime = 10s; ///< For a whole answer. What has arrived by then is the answer.
    static constexpr size_t kLongestDescription = 128 * 1024;
    static constexpr size_t kLongestReply = 16 * 1024;
    static constexpr int kMostEntries = 1000;
    static constexpr Millis kListingTime = 120s; ///< After this, a listing asks for no further entry.

    struct Url {
        std::string host;
        uint16_t port = 0;
        std::string path;

        bool operator==(const Url&) const = default;
    };

    /// Nothing unless there is a "://" and a '/' after it.
    static std::optional<Url> splitUrl(std::string_view url);

    const Listing& results() const { return m_results; }

    // ---- CNatClient.cpp

    void init();

    /// Searches the local network for a gateway device, which answers with the URL of its description.
    bool discovery();

    // ---- DeviceDescription.cpp

    bool get_description();

    /// Finds the WAN connection service in the description, and the URL that takes its actions.
    bool parser_description();

    // ---- MappingActions.cpp

    bool soap_add_mapping(const std::string& description, const std::string& localIP, uint16_t externalPort,
                          uint16_t localPort, const std::string& protocol);
    bool soap_delete_mapping(uint16_t externalPort, const std::string& protocol);

    /// Asks for entry after entry until the router refuses one. A failure keeps the lines read before it.
    bool soap_list_mappings();

private:
    static bool isOk(std::string_view answer) { return answer.find("200 OK") != std::string_view::npos; }

    /// Splits the URL and connects to it.
    std::optional<Url> connectTo(const std::string& url);

    /// The host must be a dotted quad: no name is looked up.
    bool connectTcp(const std::string& host, uint16_t port);

    /// Sends the request, reads until the router closes the connection or a limit is met, and closes.
    std::string exchange(std::string_view request, size_t longestAnswer);

    /// Puts the router's answer in reply_text; false when the router could not be reached.
    bool invoke(const char* action, const std::string& arguments);
    bool changeMapping(const char* action, const std::string& arguments, std::string refusalText);
    bool parse_mapping_entry();

    /// Always false.
    bool fail(std::string text);

    std::optional<platform::WinsockUse> m_winsock;
    std::unique_ptr<platform::TcpConnection> m_connection;
    std::string describe_url;
    std::string base_URL;
    std::string wan_service;
    std::string action_url;
    std::string reply_text;
    Listing m_results;
};
