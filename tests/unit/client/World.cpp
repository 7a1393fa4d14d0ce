#include "unit/client/World.h"

#include "base/File.h"
#include "base/Language.h"
#include "discovery/HttpRequest.h"
#include "fakes/FakeAdapters.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeSupportLibrary.h"
#include "fakes/FakeThread.h"
#include "upnp/PortMapping.h"

#include <utility>

namespace {

constexpr Ipv4 kFirstMachine = 0xCB007101;

World* g_world = nullptr;

void receive(Station& station, const fake::Datagram& datagram)
{
    const std::string& bytes = datagram.bytes;
    char kind = bytes[15];
    if (kind == 'R' || kind == 'S') {
        station.world.post({station.address, datagram.from, bytes.substr(0, 15) + "A;" + '\0'}, station.delay);
        if (!station.seenHeaders.insert(bytes.substr(0, 15) + datagram.from.text()).second)
            return;
    }

    std::string payload = bytes.substr(17, bytes.size() - 18);
    if (kind == 'S') {
        station.slices += payload.substr(8, payload.size() - 9);
        if (decimalValue(payload) + 1 < decimalValue(payload.substr(4)))
            return;
        payload = std::exchange(station.slices, "");
    }
    if (kind == 'A')
        return;

    if (payload.starts_with("NetRTTTest;"))
        station.send(datagram.from, "NetRTTTestAck;" + payload.substr(11, payload.size() - 11 - 501));
    const Station::Message message{kind, payload, datagram.from};
    station.received.push_back(message);
    if (station.onMessage)
        station.onMessage(message);
}

} // namespace

std::string HttpRequest(const std::string& url, const std::string&, Millis, const std::string&,
                        const std::string& hostHeader, const std::string&, const std::string&)
{
    g_world->indexRequests.push_back(url);
    g_world->indexHostHeaders.push_back(hostHeader);
    return g_world->index(url);
}

// NOLINTBEGIN(performance-unnecessary-value-param): the signatures are the real ones.
bool PortMappingCmd_Add(std::string description, std::string localIP, uint16_t externalPort, uint16_t localPort,
                        std::string protocol, uint32_t gateway)
{
    g_world->routerRequests.push_back(formatText("add %s %u -> %s:%u %s at %s", protocol.c_str(), externalPort,
                                                 localIP.c_str(), localPort, description.c_str(),
                                                 ipv4Text(swapByteOrder(gateway)).c_str()));
    return true;
}
// NOLINTEND(performance-unnecessary-value-param)

bool PortMappingCmd_Delete(const std::set<uint16_t>& externalPorts, const std::string& protocol)
{
    for (const uint16_t port : externalPorts)
        g_world->routerRequests.push_back(formatText("delete %s %u", protocol.c_str(), port));
    return true;
}

void Station::send(Endpoint to, std::string_view payload, char kind) const
{
    static int sequence = 0;
    world.post({address, to, formatText("STUN;%.9d;%c;", kind == 'D' ? 0 : ++sequence, kind).append(payload) + '\0'},
               delay);
}

Texts Station::take(std::string_view prefix)
{
    Texts taken;
    std::erase_if(received, [&](const Message& message) {
        if (message.payload.starts_with(prefix))
            taken.push_back(message.payload);
        return message.payload.starts_with(prefix);
    });
    return taken;
}

size_t Station::count(std::string_view prefix) const
{
    return std::count_if(received.begin(), received.end(),
                         [&](const Message& message) { return message.payload.starts_with(prefix); });
}

std::optional<StunNode> Member::peer(std::string_view name) const
{
    for (const StunNode& node : client->CopyConnectedMembers())
        if (node.userName == name)
            return node;
    return std::nullopt;
}

World::World()
{
    g_world = this;
    index = [](const std::string&) { return "AuthResult;00;198.51.100.1;8000;"; };
    fake::time += 1h;
    fake::adapters = {{"Ethernet", 1, {{"192.168.1.20", "255.255.255.0"}}, {"192.168.1.1"}}};
    fake::onSleep = [this](Millis duration) { sleep(duration); };
    fake::link = [this](const fake::Datagram& datagram) { route(datagram); };
    openFile(GetLanguageFilePath(), "w");
    setMessageBoxCallback([](const char* title, const char* text) {
        g_world->messageBoxes.push_back(formatText("%s: %s", title, text));
    });
}

World::~World()
{
    m_members.clear();
    *serverCache() = {};
    fake::registry.clear();
    fake::memoryLogs.clear();
    fake::onSleep = nullptr;
    fake::link = nullptr;
    fake::threadsFail = false;
    setMessageBoxCallback(nullptr);
}

Station& World::addStation(std::string_view ip, uint16_t port)
{
    return m_stations.emplace_back(Station{*this, {parseIpv4(ip).value_or(0), port}});
}

Member& World::addMember(const std::string& user, const Settings& settings)
{
    Settings& values = fake::machineKey(user).values;
    values = settings;
    values.insert({{"groupname", "Office"}, {"username", user}, {"passwd", "\x01secret"}});
    fake::thisMachine = kFirstMachine + static_cast<Ipv4>(m_members.size());
    return m_members.emplace_back(Member{fake::thisMachine, std::make_unique<CStunClient>(user)});
}

void World::logIn(Member& member, int host, int rank)
{
    runUntil([&] { return member->status() == REGISTERING_STATUS; });
    tell(member, relay,
         formatText("AuthResult;Success;10.1.0.%d;255.255.255.0;00;10000;;;7;%s;%u;;%d;0;", host,
                    member.address().ipText().c_str(), member.address().port, rank));
}

void World::run(Millis duration)
{
    runUntil([] { return false; }, duration);
}

bool World::runUntil(const std::function<bool()>& condition, Millis limit)
{
    for (const WallTime end = fake::time + limit; !condition(); step())
        if (fake::time >= end)
            return false;
    return true;
}

void World::tell(const Member& member, const Station& from, std::string_view payload, char kind)
{
    from.send(member.address(), payload, kind);
    run(from.delay + 1ms);
}

void World::step()
{
    m_inStep = true;
    for (Member& member : m_members)
        if (member.client)
            member->RunEventOnce();
    if (std::none_of(m_members.begin(), m_members.end(), [](const Member& member) { return !!member.client; }))
        sleep(100ms);
    m_inStep = false;

    if (!std::exchange(m_inThread, true)) {
        fake::runThreads();
        m_inThread = false;
    }
}

/// A client's wait ends when a datagram is due. While a query's thread sleeps, the clients go on.
void World::sleep(Millis duration)
{
    if (!m_inStep)
        return run(duration);
    const WallTime due = m_underWay.empty() ? WallTime::max() : m_underWay.begin()->first;
    fake::time = std::clamp(due, fake::time, fake::time + std::max(duration, shortestWait));
    while (!m_underWay.empty() && m_underWay.begin()->first <= fake::time)
        route(m_underWay.extract(m_underWay.begin()).mapped());
}

void World::post(const fake::Datagram& datagram, Millis delay)
{
    if (delay == 0ms)
        route(datagram);
    else
        m_underWay.emplace(fake::time + delay, datagram);
}

void World::route(const fake::Datagram& datagram)
{
    for (Station& station : m_stations)
        if (station.address == datagram.to && station.isUp)
            receive(station, datagram);
    fake::deliver(datagram);
}

std::string slotText(const char* item, const std::string& log)
{
    return std::string(textIn(fake::memoryLogs[log][item]));
}
