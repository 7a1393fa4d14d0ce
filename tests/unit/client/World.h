// Real clients on the fake network and the fake clock, among stations whose every word the test dictates.
#pragma once

#include "client/CStunClient.h"
#include "fakes/FakeNetwork.h"

#include <list>

using Texts = std::vector<std::string>;
using Settings = std::map<std::string, std::string>;

class World;

/// A relay server, a peer or a stranger. It acknowledges what it should, and answers server probes.
struct Station {
    struct Message {
        char kind;
        std::string payload;
        Endpoint from;
    };

    void send(Endpoint to, std::string_view payload, char kind = 'U') const;

    /// Removes and returns the payloads received so far that begin with the prefix.
    Texts take(std::string_view prefix);
    size_t count(std::string_view prefix) const;

    World& world;
    Endpoint address;
    bool isUp = true;
    Millis delay = 0ms; ///< Of all that it sends.
    std::function<void(const Message&)> onMessage{};
    std::vector<Message> received{};
    std::string slices{};
    std::set<std::string> seenHeaders{};
};

struct Member {
    Endpoint address() const { return {machine, client->settings().localPort}; }
    std::optional<StunNode> peer(std::string_view name) const;
    CStunClient* operator->() const { return client.get(); }

    Ipv4 machine;
    std::unique_ptr<CStunClient> client;
};

class World {
public:
    World();
    ~World();

    Station& addStation(std::string_view ip, uint16_t port);

    /// A new client of the group "Office", at 203.0.113.n for the n-th one.
    Member& addMember(const std::string& user, const Settings& settings = {});

    /// Takes a member through the search and the login to `relay`. It gets 10.1.0.`host`/24.
    void logIn(Member& member, int host = 1, int rank = 3);

    /// Runs every client, and every index query, for at least that long.
    void run(Millis duration);

    /// False when the time ran out first.
    bool runUntil(const std::function<bool()>& condition, Millis limit = 120s);

    /// Sends, and lets the member deal with it.
    void tell(const Member& member, const Station& from, std::string_view payload, char kind = 'U');

    void post(const fake::Datagram& datagram, Millis delay);

private:
    std::list<Station> m_stations;

public:
    Station& relay = addStation("198.51.100.1", 8000);

    /// A client with nothing to do waits at least this long. More makes time pass in fewer steps.
    Millis shortestWait = 0ms;

    // The index service, the router and the host
    std::function<std::string(const std::string& url)> index;
    Texts indexRequests;
    Texts indexHostHeaders; ///< The Host header of each index request, in the same order.
    Texts routerRequests;
    Texts messageBoxes;

private:
    void step();
    void sleep(Millis duration);
    void route(const fake::Datagram& datagram);

    std::list<Member> m_members;
    std::multimap<WallTime, fake::Datagram> m_underWay;
    bool m_inStep = false;
    bool m_inThread = false;
};

/// The text in a slot of the client's status log, or of a peer's.
std::string slotText(const char* item, const std::string& log = "");
