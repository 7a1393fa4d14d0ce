#pragma once

#include "fakes/FakeClock.h"
#include "unit/client/World.h"

#include <gmock/gmock.h>

using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

/// Ann of the group Office, whose capitals are there to trip up any comparison that forgets them.
class ClientTest : public testing::Test, protected World {
protected:
    Member& annOnline(const Settings& settings = {}, int rank = 3)
    {
        Member& ann = addMember("Ann", settings);
        logIn(ann, 1, rank);
        EXPECT_EQ(ann->status(), ONLINE_STATUS);
        relay.received.clear();
        return ann;
    }

    /// The relay's ten fields about Bob.
    static std::string aboutBob(const std::string& server = "198.51.100.1:8000", const std::string& crypt = "nocrypt",
                                const std::string& localAddrs = "", const std::string& mappingPort = "")
    {
        return "Bob;10.1.0.2;192.0.2.2;5000;" + localAddrs + ";;" + server + ';' + crypt + ";2.5.8;" + mappingPort +
               ';';
    }

    /// Introduces Bob, and has him prove the direct path.
    void meetBob(const Member& ann, const std::string& server = "198.51.100.1:8000")
    {
        tell(ann, relay, "IntroduceAck;" + aboutBob(server));
        tell(ann, bob, "Hello;Bob;10.1.0.2;0;0;1;2.5.8;;" + server + ';');
        bob.received.clear();
    }

    /// Whole seconds until the condition holds.
    int64_t secondsUntil(const std::function<bool()>& condition)
    {
        const WallTime start = fake::time;
        EXPECT_TRUE(runUntil(condition));
        return (fake::time - start) / 1s;
    }

    std::shared_ptr<MemoryLog> m_statusLog = openStatusLog();
    Station& otherRelay = addStation("198.51.100.2", 8000);
    Station& bob = addStation("192.0.2.2", 5000);
    Station& stranger = addStation("192.0.2.66", 6666);
};
