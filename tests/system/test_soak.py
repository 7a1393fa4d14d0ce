"""Rough handling. These are short here, and run at their full length with --soak."""

import contextlib
import itertools
import random
import socket
import time

import pytest
from driver import GROUP, SETTINGS_KEY, Driver, Status

from lab.wire import ACK, RELIABLE, SLICE, UNRELIABLE, Datagram, Slice, pack
from lab.world import PATIENCE_SECONDS, wait_for

pytestmark = pytest.mark.slow

# Seconds from the login to the logout: at once, during the index request, while probing, about when the login ends.
MOMENTS = (0, 0.02, 0.3, 0.7, 2, 6.55)
# The driver's own locks each make a handle, once, when threads first meet there. A leak would come with every round.
LATE_HANDLES = 2
EXPORTS = [
    ("call", "GetVPNStatus", 50),
    ("call", "GetConnectedMemsInfo", bytes(500), 500),
    ("call", "GetAllMemInfo", bytes(500), 500),
    ("call", "GetLocalListenPort", SETTINGS_KEY, bytes(4), bytes(4)),
    ("call", "SetVPNDebugLevel", 0),
]


def cycle(host: Driver, window: int, moment: float | None, times_out: bool):
    """From a loaded library to none. Without a moment it goes as far as meeting Bob and agreeing on a key."""
    if moment is None:
        assert host.VPNLogIn("back office", "alice", "wonderland", host.callback) == 0  # Shows a popup.
    assert host.VPNLogIn_Async(GROUP, "alice", "wonderland", host.callback, window) == 1
    messages = host.open_socket()
    with host.repeating(*EXPORTS, ("send", messages.pointer, "bob", b"data", 4)):
        if moment is None:
            host.wait_for_member("bob", reach="1")
        else:
            time.sleep(moment)
        assert (host.LogOutVPN(bytes(4)) if times_out else host.VPNLogOut()) == 1
    messages.close()
    host.unload()
    wait_for(lambda: not host.is_loaded(), "the library's last thread to let go of it")


@pytest.mark.win32
def test_cycles_of_load_login_logout_and_unload_leave_nothing_behind(
    lab, relay, start_host, log_in, pytestconfig, record_property
):
    cycles = 100 if pytestconfig.option.soak else 7
    log_in(bob=start_host(enable_encrypt=1))
    pc = lab.add_pc()
    pc.add_screen()
    host = Driver(pc)
    host.configure(enable_encrypt=1, EnableUPNPAutoPortMapping=1)
    host.ask("repeat-pause", 1)  # A host that sends flat out fills the client's own port, and no login gets through.
    window = host.notify_window()

    # What the system sets up at first use, it keeps.
    cycle(host, window, None, False)
    before = host.usage()

    chance = random.Random(1)
    for count, moment in zip(range(cycles), itertools.cycle((*MOMENTS, None))):
        host.load()
        cycle(host, window, moment and moment * chance.uniform(0.95, 1.05), times_out=count % 2 == 1)

    def settled() -> bool:
        now = host.usage()
        return now.handles <= before.handles + LATE_HANDLES and now.threads <= before.threads

    with contextlib.suppress(TimeoutError):
        wait_for(settled, "the last threads to end")
    growth = f"from {before} to {host.usage()}"
    record_property(f"{cycles} cycles", growth)
    assert settled(), growth
    assert len(host.posted) == cycles + 1
    assert host.quit() == 0


def originals() -> list[Datagram]:
    """One of every datagram that a client understands."""
    about_eve = ("eve", "10.8.0.6", "203.0.113.66", 666, "1,192.168.6.6,", "", "198.51.100.6:9", "encrypt", "2.5.8", "")
    messages = [
        pack("AuthResult", "Failed", "10.6.0.6", "255.0.0.0", "01", 10000, "", "", 0, "203.0.113.66", 666, "", 3, 0),
        pack("ServerQuit"),
        pack("ServerHearBeat"),
        pack("KickOutYou", GROUP, "alice", "a", "b", "c", 1),
        pack("UpdateYourIPPort", GROUP, "alice", "203.0.113.66", 666),
        pack("NetRTTTestAck", 1, 0, "198.51.100.1"),
        pack("RequestPeerInfoByName", GROUP, "alice"),
        pack("RequestPeerInfoByNameAck", GROUP, "alice", "10.8.0.1", "203.0.113.66", 666, "id"),
        pack("IntroduceAck", *about_eve),
        pack("ContactReq", *about_eve),
        pack("IntroduceNak", "bob", "no such user", 1),
        pack("Hello", "eve", "10.8.0.6", 0, 0, 0, "2.5.8", "1,192.168.6.6,", "198.51.100.6:9"),
        pack("UserQuit", "eve"),
        pack("CryptPara", GROUP, "eve", "alice", "10.8.0.6", 128, "F" * 30 + "61", "05", "07"),
        pack("PathTest", GROUP, "alice", "eve", 7, 2, "198.51.100.6:9", "aaa", "203.0.113.67:1"),
        pack("PathTest", GROUP, "alice", "eve", 1, 31) + b"data;",
        pack("PathTestAck", GROUP, "alice", "eve", 7, 0),
    ]
    return [
        *(Datagram(0, kind, message) for message in messages for kind in (RELIABLE, UNRELIABLE)),
        *(Datagram(0, SLICE, bytes(Slice(0, count, b"x" * 1300))) for count in (2, 999)),
        Datagram(0, SLICE, bytes(Slice(0, 1, messages[11]))),
        Datagram(0, ACK),
        Datagram(0, "D", b"eve;E;6;0123456789abcdef;"),
        Datagram(0, "D", b";P;12;0123456789abcdef;"),
    ]


def mutated(data: bytes, chance: random.Random) -> bytes:
    data = bytearray(data)
    for _ in range(chance.randint(1, 3)):
        at = chance.randrange(len(data) + 1)
        length = chance.choice((0, 1, 1, 1, 4, 40))
        data[at : at + length] = chance.choice(
            (b"", b";", b"\\", b"\0", b"%d" % chance.getrandbits(40), chance.randbytes(1), data[:at])
        )
    return bytes(data)


def test_mutated_datagrams_from_a_stranger_disturb_neither_the_login_nor_a_peer(
    lab, relay, start_host, alice_and_bob, pytestconfig, record_property
):
    total, batch = 1_000_000 if pytestconfig.option.soak else 20_000, 25
    alice, bob = alice_and_bob(start_host(), start_host())
    target, stranger = relay.members()["alice"], lab.internet.add_node()
    flood, pacer = (lab.enter_context(stranger.call(socket.socket, type=socket.SOCK_DGRAM)) for _ in range(2))
    pacer.settimeout(PATIENCE_SECONDS)
    before, counted = alice.driver.usage(), alice.driver.pc.node.udp_counters()

    chance, patterns = random.Random(1), originals()
    for first in range(0, total, batch):
        for number in range(first, first + batch):
            flood.sendto(mutated(bytes(chance.choice(patterns)._replace(number=number)), chance), target)
        # Once this is acknowledged the client has read the whole batch, so none is lost to a full buffer.
        pacer.sendto(bytes(Datagram(first, RELIABLE, pack("Nothing"))), target)
        assert pacer.recv(100) == bytes(Datagram(first, ACK))

    counters = alice.driver.pc.node.udp_counters()
    read, dropped = (counters[name] - counted[name] for name in ("InDatagrams", "RcvbufErrors"))
    assert read >= total + total // batch and dropped == 0
    assert alice.driver.GetVPNStatus(0) == Status.ONLINE
    assert len(relay.heard("Register")) == 2, "the login has been the same all along"
    assert bob.send_samples(alice)
    after = alice.driver.usage()
    record_property(f"{total} mutated datagrams", f"{read} read in all, {dropped} dropped, from {before} to {after}")
