"""Messages over one UDP socket: acknowledged, resent, sliced and freed of duplicates."""

import asyncio
import contextlib
import itertools
import socket
import time
from collections.abc import Callable

from .wire import ACK, RELIABLE, SEQUENCE_NUMBERS, SLICE, SLICE_SIZE, UNRELIABLE, Address, Datagram, Slice, cut

RESEND_SECONDS = 0.5
TRIES = {RELIABLE: 30, UNRELIABLE: 3}  # An unreliable message is sent again only when it is sliced.
MEMORY_SECONDS = 30  # Longer than a client goes on resending.


class Messenger:
    """Use it only on the thread that runs `loop`."""

    def __init__(self, loop: asyncio.AbstractEventLoop, udp: socket.socket, deliver: Callable[[bytes, Address], None]):
        self.delay = 0.0  # Seconds by which every outgoing datagram is held back.
        self._loop, self._udp, self._deliver = loop, udp, deliver
        # A client remembers the numbers it has seen from an address, so a restarted sender must not repeat them.
        self._next_number = time.time_ns() % SEQUENCE_NUMBERS
        self._unacknowledged: set[tuple[Address, int]] = set()
        self._seen: set[tuple[Address, int]] = set()
        self._pieces: dict[tuple[Address, int, int], dict[int, bytes]] = {}
        udp.setblocking(False)
        loop.add_reader(udp, self._receive)

    def send(self, message: bytes, to: Address, kind: str = RELIABLE):
        if len(message) > SLICE_SIZE:
            slices = cut(message)
            for number, body in zip(itertools.count(self._take_numbers(len(slices))), slices):
                self._send_until_acknowledged(Datagram(number, SLICE, bytes(body)), to, TRIES[kind])
        elif kind == RELIABLE:
            self._send_until_acknowledged(Datagram(self._take_numbers(1), kind, message), to, TRIES[kind])
        else:
            self._transmit(Datagram(self._take_numbers(1), kind, message), to)

    def give_up(self, address: Address):
        """Stops resending to an address, whose next owner must not get what was meant for the last."""
        self._unacknowledged = {key for key in self._unacknowledged if key[0] != address}

    def _take_numbers(self, count: int) -> int:
        """The first of `count` consecutive numbers."""
        first = self._next_number if self._next_number + count <= SEQUENCE_NUMBERS else 0
        self._next_number = first + count
        return first

    def _send_until_acknowledged(self, datagram: Datagram, to: Address, tries: int):
        key = (to, datagram.number)

        def attempt(tries_left):
            if tries_left and key in self._unacknowledged:
                self._transmit(datagram, to)
                self._loop.call_later(RESEND_SECONDS + self.delay, attempt, tries_left - 1)
            else:
                self._unacknowledged.discard(key)

        self._unacknowledged.add(key)
        attempt(tries)

    def _transmit(self, datagram: Datagram, to: Address):
        def transmit():
            with contextlib.suppress(OSError):  # As good as lost on the way.
                self._udp.sendto(bytes(datagram), to)

        if self.delay:
            self._loop.call_later(self.delay, transmit)
        else:
            transmit()

    def _receive(self):
        try:
            data, source = self._udp.recvfrom(2048)
        except BlockingIOError:
            return
        match Datagram.parse(data):
            case None:
                pass
            case number, kind, _ if kind == ACK:
                self._unacknowledged.discard((source, number))
            case _, kind, body if kind == UNRELIABLE:
                self._deliver(body, source)
            case number, kind, body:
                self._transmit(Datagram(number, ACK), source)
                if not self._is_new((source, number)):
                    return
                if kind == RELIABLE:
                    self._deliver(body, source)
                elif part := Slice.parse(body):
                    self._reassemble(number, part, source)

    def _is_new(self, key: tuple[Address, int]) -> bool:
        if key in self._seen:
            return False
        self._seen.add(key)
        self._loop.call_later(MEMORY_SECONDS, self._seen.discard, key)
        return True

    def _reassemble(self, number: int, part: Slice, source: Address):
        key = (source, (number - part.index) % SEQUENCE_NUMBERS, part.count)
        if key not in self._pieces:
            self._loop.call_later(MEMORY_SECONDS, self._pieces.pop, key, None)
        pieces = self._pieces.setdefault(key, {})
        pieces[part.index] = part.piece
        if len(pieces) == part.count:
            del self._pieces[key]
            self._deliver(b"".join(pieces[index] for index in range(part.count)), source)
