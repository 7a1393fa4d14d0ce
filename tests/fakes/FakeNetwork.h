// A network of UDP sockets in memory. A datagram arrives at once, unless the test's link has other plans.
#pragma once

#include "platform/UdpSocket.h"

#include <functional>

namespace fake {

struct Datagram {
    Endpoint from;
    Endpoint to;
    std::string bytes;
};

/// The machine on which new sockets are made.
inline Ipv4 thisMachine = 0xC0000201;

/// When set, gets each datagram that leaves a machine, and decides whether and when to deliver it.
inline std::function<void(const Datagram&)> link;

void deliver(const Datagram& datagram);

bool hasDatagram(platform::IoHandle socket);

} // namespace fake
