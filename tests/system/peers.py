"""Members that talk to each other, and the evidence of which way their data went."""

import contextlib
import random
import re

from driver import GROUP, Driver

from lab.network import Tap
from lab.wire import SLICE_SIZE
from lab.world import wait_for

DATA_SOCKET, KNOCK_SOCKET = 10, 20
# Delays for a relay (Relay.delay), in seconds. Between namespaces a round trip can take well under a millisecond, and
# a client counts whole ones: its paths then all measure 0, and it keeps the path it has.
DISTANCE = 0.005  # Enough for the round trips through the relay to measure.
DETOUR = 0.2  # Enough to make the relay plainly the slower way, however a busy machine delays the direct one.
_DATA_OR_SLICE = re.compile(rb"STUN;\d{9};(S;|U;PathTest;[^;]*;[^;]*;[^;]*;1;%d;)" % (DATA_SOCKET + 1))


def largest_size(sender: str, receiver: str) -> int:
    return 1984 - len(GROUP + sender + receiver + str(DATA_SOCKET))


def awkward_bytes(size: int, seed: int = 0) -> bytes:
    """Rich in the bytes that mean something to the protocol, and never flagged, so that they take one path."""
    data = bytearray(random.Random(size * 1_000_003 + seed).choices(b"\0;\\," * 64 + bytes(range(256)), k=size))
    if size > 15:
        data[15] &= ~0x20
    return bytes(data)


def samples(sender: str, receiver: str) -> list[bytes]:
    """From nothing to the largest size, by way of both sides of where slicing begins."""
    largest = largest_size(sender, receiver)
    unsliced = largest - (2000 - SLICE_SIZE)
    sizes = (15, 16, 1000, unsliced, unsliced + 1, largest)
    return [b"", b"\0", b";", b"\\", b"\\;\0;", *map(awkward_bytes, sizes)]


class Peer:
    """A logged-in driver with a socket for the data under test, and another for all that only prepares it."""

    def __init__(self, driver: Driver):
        self.driver = driver
        self.name = driver.user
        self.public_ip = driver.pc.public_ip
        self.socket = driver.open_socket(DATA_SOCKET)
        self._knocks = driver.open_socket(KNOCK_SOCKET)
        self._tap = Tap(driver.pc.node)

    def close(self):
        self._tap.close()

    def knock(self, other: "Peer"):
        """Data for a stranger makes both ends ask for an introduction."""
        self._knocks.send(other.name, b"knock")

    def meet(self, other: "Peer"):
        """Returns when both introductions are over. Each starts a member afresh, so until then nothing is settled."""
        self.knock(other)
        for one, another in (self, other), (other, self):
            wait_for(lambda: any(b";IntroduceAck;" in packet.data for packet in one._tap.packets()), "an introduction")
            # A client handles datagrams in order: once it has this one, it is done with the introduction.
            count = len(one._knocks.received)
            another.knock(one)
            wait_for(lambda: len(one._knocks.received) > count, "a knock")

    @contextlib.contextmanager
    def watching_sources(self):
        """Afterwards the set holds the IPs from which data came meanwhile."""
        start, sources = len(self._tap.packets()), set()
        yield sources
        sources |= {packet.source[0] for packet in self._tap.packets()[start:] if _DATA_OR_SLICE.match(packet.data)}
        sources.discard("127.0.0.1")

    def send_samples(self, other: "Peer") -> set[str]:
        """Checks that each sample arrives once and intact. Returns the IPs from which they came."""
        other.socket.received.clear()
        expected = []
        with other.watching_sources() as sources:
            for data in samples(self.name, other.name):
                assert self.socket.send(other.name, data) == len(data)
                expected.append((self.name, data))
                wait_for(lambda: len(other.socket.received) >= len(expected), f"{len(data)} bytes to arrive")
        assert other.socket.received == expected
        return sources
