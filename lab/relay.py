"""A relay server: logs clients in, introduces them to each other, and carries what they cannot send directly."""

import argparse
import asyncio
import collections
import logging
import socket
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import NamedTuple

from .messenger import Messenger
from .users import EXAMPLE_FILE, Account, Users
from .wire import RELIABLE, UNRELIABLE, Address, format_address, pack, parse_address, unpack

DEFAULT_RANK = 3  # The lowest rank at which a client chooses between its paths.
HEARTBEAT_MS = 10_000
SILENCE_SECONDS = 120  # After which a member counts as gone.
SUCCESS, WRONG_PASSWORD, UNKNOWN_GROUP = "00", "01", "02"

log = logging.getLogger(__name__)


class Message(NamedTuple):
    """A message as the relay heard it."""

    name: str
    body: bytes
    source: Address
    time: float

    def fields(self, count: int) -> list[str]:
        return unpack(self.body, count)[0]

    def __bytes__(self):
        return pack(self.name) + self.body


@dataclass
class Member:
    """A client that is logged in, here or at a neighbour."""

    account: Account
    address: Address
    relay: Address
    last_heard: float = field(default_factory=time.monotonic)


class Relay:
    """Serves on a thread of its own until it is closed. The public members may be used from any thread."""

    def __init__(self, address: Address, users: Users, neighbours=(), rank: int = DEFAULT_RANK):
        self.address = address
        self.neighbours: list[Address] = list(neighbours)  # The other relays that serve the same users.
        self.rank = rank
        self.refusal: str | None = None  # When set, the result code with which every login is refused.
        self.ignored: set[str] = set()  # The names of messages that are acknowledged but not acted on.
        self._users = users
        self._members: dict[Account, Member] = {}
        self._history: collections.deque[Message] = collections.deque(maxlen=10_000)
        self._handlers = {
            "NetRTTTest": self._answer_probe,
            "Register": self._log_in,
            "HearBeat": self._keep_alive,
            "RequestPeerInfoByName": self._describe_member,
            "UserQuit": self._log_out,
            "IntroduceReqByName": self._begin_introduction,
            "IntroduceReqByIP": self._begin_introduction,
            "ContactAck": self._finish_introduction,
            "PathTest": self._carry,
            "PathTestAck": self._carry,
            "CryptPara": self._carry,
            "FwdMsg": self._forward,
            "MemberHere": self._note_neighbours_member,
            "MemberGone": self._forget_neighbours_member,
        }
        self._udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._udp.bind(address)
        self._loop = asyncio.new_event_loop()
        self._messenger = Messenger(self._loop, self._udp, self._dispatch)
        self._thread = threading.Thread(target=self._loop.run_forever, daemon=True)
        self._thread.start()

    def close(self):
        """Stops without a word to anyone, as a crash would."""
        if not self._loop.is_closed():
            self._loop.call_soon_threadsafe(self._loop.stop)
            self._thread.join()
            self._loop.close()
            self._udp.close()

    def delay(self, seconds: float):
        """Holds back everything that the relay sends, as distance would."""
        self._messenger.delay = seconds

    def heard(self, name: str) -> list[Message]:
        """The recent messages of that name, oldest first."""
        return [message for message in self._history.copy() if message.name == name]

    def members(self) -> dict[str, Address]:
        """The users who are logged in here."""
        return {m.account.user: m.address for m in self._members.copy().values() if m.relay == self.address}

    def tell(self, user: str, *fields):
        """Sends any message, such as "ServerQuit", to a user who is logged in here."""
        self._loop.call_soon_threadsafe(self._messenger.send, pack(*fields), self.members()[user])

    def kick_out(self, group: str, user: str):
        self._loop.call_soon_threadsafe(self._kick_out, self._members[self._users.find(group, user)], self.address)

    # ---- Who is where

    def _dispatch(self, data: bytes, source: Address):
        (name,), body = unpack(data, 1)
        message = Message(name, body, source, time.monotonic())
        if name in self._handlers and name not in self.ignored:
            self._handlers[name](message)
        self._history.append(message)

    def _member(self, account: Account | None) -> Member | None:
        member = self._members.get(account)
        return member if member and time.monotonic() - member.last_heard < SILENCE_SECONDS else None

    def _sender(self, message: Message, group: str, user: str) -> Member | None:
        """The member that a message claims to be from, if the IP bears that out. A NAT may vary the port."""
        member = self._member(self._users.find(group, user))
        return member if member and member.address[0] == message.source[0] else None

    def _own_sender(self, message: Message) -> Member | None:
        """As _sender, for a message that begins with group and user and that only our own members may send."""
        member = self._sender(message, *message.fields(2))
        return member if member and member.relay == self.address else None

    def _send(self, member: Member, data: bytes, kind: str = RELIABLE):
        """Only a member's own relay gets through its NAT, so a neighbour's member is reached through the neighbour."""
        if member.relay == self.address:
            self._messenger.send(data, member.address, kind)
        else:
            self._messenger.send(pack("FwdMsg", kind, *member.address) + data + b";", member.relay, kind)

    # ---- Sessions

    def _answer_probe(self, message: Message):
        self._messenger.send(pack("NetRTTTestAck", *message.fields(3)), message.source, UNRELIABLE)

    def _log_in(self, message: Message):
        group, user, password = message.fields(3)
        account = self._users.find(group, user)
        self._messenger.give_up(message.source)
        if code := self.refusal or self._objection(group, account, password):
            log.info("refused %r of %r with code %s", user, group, code)
            self._messenger.send(pack("AuthResult", "Failed", "", "", code), message.source)
            return
        member = Member(account, message.source, self.address)
        self._admit(member)
        self._announce("MemberHere", member)
        log.info("%s of %s logged in from %s", account.user, account.group, format_address(member.address))
        lease = pack("AuthResult", "Success", account.virtual.ip, account.virtual.netmask, SUCCESS, HEARTBEAT_MS)
        self._send(member, lease + pack("", "", "0", *member.address, "", self.rank, 0))

    def _objection(self, group: str, account: Account | None, password: str) -> str | None:
        if not self._users.has_group(group):
            return UNKNOWN_GROUP
        return None if account and account.accepts(password) else WRONG_PASSWORD

    def _admit(self, member: Member):
        """The latest login of an account wins."""
        earlier = self._member(member.account)
        if earlier and earlier.relay == self.address and earlier.address != member.address:
            self._kick_out(earlier, member.address)
        self._members[member.account] = member

    def _kick_out(self, member: Member, rival: Address):
        group, user = member.account.group, member.account.user
        self._send(member, pack("KickOutYou", group, user, group, user, rival[0], "1"))
        self._remove(member, "was kicked out")

    def _keep_alive(self, message: Message):
        member = self._own_sender(message)
        if not member:
            self._messenger.send(pack("ServerQuit"), message.source, UNRELIABLE)  # Makes it log in again.
            return
        member.last_heard = message.time
        if member.address != message.source:
            member.address = message.source
            self._send(member, pack("UpdateYourIPPort", *message.fields(2), *member.address))
        self._announce("MemberHere", member)
        self._send(member, pack("ServerHearBeat"), UNRELIABLE)

    def _describe_member(self, message: Message):
        if member := self._own_sender(message):
            facts = pack(member.account.virtual.ip, *member.address, format_address(self.address))
            self._send(member, pack("RequestPeerInfoByNameAck", *message.fields(2)) + facts)

    def _log_out(self, message: Message):
        member = self._own_sender(message)
        if member and member.address == message.source:
            self._messenger.give_up(member.address)
            self._remove(member, "logged out")

    def _remove(self, member: Member, reason: str):
        del self._members[member.account]
        self._announce("MemberGone", member)
        log.info("%s of %s %s", member.account.user, member.account.group, reason)

    # ---- Introductions

    def _begin_introduction(self, message: Message):
        asker = self._own_sender(message)
        if not asker:
            return
        group, _, target, *details = message.fields(8)
        by_name = message.name == "IntroduceReqByName"
        if asked := self._member((self._users.find if by_name else self._users.find_by_ip)(group, target)):
            self._send(asked, self._visiting_card("ContactReq", asker, *details))
        else:
            self._send(asker, pack("IntroduceNak", target, "No such user", int(by_name)))

    def _finish_introduction(self, message: Message):
        group, user, asker_name, verdict, *details = message.fields(9)
        asked, asker = self._own_sender(message), self._member(self._users.find(group, asker_name))
        if not asked or not asker:
            return
        if verdict == "OK":
            log.info("introduced %s to %s", asker.account.user, asked.account.user)
            self._send(asker, self._visiting_card("IntroduceAck", asked, *details))
        else:
            self._send(asker, pack("IntroduceNak", user, "Refused", 1))

    @staticmethod
    def _visiting_card(name: str, member: Member, local_addresses: str, *details: str) -> bytes:
        """What the relay knows of a member, then what the member says of itself."""
        account = member.account
        return pack(name, account.user, account.virtual.ip, *member.address, local_addresses, "", *details)

    # ---- Carrying

    def _carry(self, message: Message):
        """Takes a message from one member to another."""
        group, target, sender, _, path = message.fields(5)
        kind = UNRELIABLE
        if message.name == "CryptPara":
            target, sender, kind = sender, target, RELIABLE
        receiver = self._member(self._users.find(group, target))
        if not receiver or not self._sender(message, group, sender):
            return
        data = bytes(message)
        if message.name == "PathTest" and path == "2":
            data += pack(format_address(message.source))  # Where the answer must go to get through the prober's NAT.
        self._send(receiver, data, kind)

    def _forward(self, message: Message):
        """Sends an enclosed message to the address that a member or a neighbour names."""
        (kind, ip, port), enclosed = unpack(message.body, 3)
        trusted = message.source in self.neighbours or message.source in self.members().values()
        if trusted and kind in (RELIABLE, UNRELIABLE) and (address := _valid_address(ip, port)):
            self._messenger.send(enclosed.removesuffix(b";"), address, kind)

    # ---- Neighbours. These two messages are the lab's own; no client sees them.

    def _announce(self, name: str, member: Member):
        for neighbour in self.neighbours:
            self._messenger.send(pack(name, member.account.group, member.account.user, *member.address), neighbour)

    def _note_neighbours_member(self, message: Message):
        group, user, ip, port = message.fields(4)
        account, address = self._users.find(group, user), _valid_address(ip, port)
        if message.source in self.neighbours and account and address:
            self._admit(Member(account, address, message.source))

    def _forget_neighbours_member(self, message: Message):
        member = self._member(self._users.find(*message.fields(2)))
        if member and member.relay == message.source:
            del self._members[member.account]


def _valid_address(ip: str, port: str) -> Address | None:
    try:
        socket.inet_pton(socket.AF_INET, ip)
        return (ip, int(port)) if 0 < int(port) < 65536 else None
    except (OSError, ValueError):
        return None


def main():
    parser = argparse.ArgumentParser(prog="python3 -m lab.relay", description=__doc__)
    parser.add_argument("address", type=parse_address, metavar="IP:PORT", help="where clients reach this relay")
    parser.add_argument("--users", type=Path, default=EXAMPLE_FILE, metavar="FILE")
    parser.add_argument("--neighbour", type=parse_address, action="append", default=[], metavar="IP:PORT")
    parser.add_argument("--rank", type=int, default=DEFAULT_RANK, help="below 3, clients do not choose their paths")
    options = parser.parse_args()
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    relay = Relay(options.address, Users(options.users), options.neighbour, options.rank)
    log.info("relay server at %s", format_address(relay.address))
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        relay.close()


if __name__ == "__main__":
    main()
