"""Messaging sockets and the member list, between hosts that can reach each other."""

import subprocess

import pytest
from driver import GROUP, SETTINGS_KEY, Buffer, Status
from peers import DATA_SOCKET, DETOUR, largest_size, samples

from lab.wire import unpack
from lab.world import PATIENCE_SECONDS, wait_for


@pytest.fixture
def acquainted(request, relay, start_host, alice_and_bob):
    """Alice and Bob, who have met and reach each other directly. A parameter holds more settings for Alice."""
    alice, bob = alice_and_bob(start_host(**getattr(request, "param", {})), start_host())
    alice.meet(bob)
    alice.driver.wait_for_member("bob", reach="1")
    bob.driver.wait_for_member("alice", reach="1")
    return alice, bob


@pytest.mark.win32
def test_host_built_for_microsofts_abi_echoes_data(lab, relay, host, log_in):
    relay.delay(DETOUR)  # So that the direct path stays the faster: emulated, a test of the paths may end meanwhile.
    echo = lab.add_pc().start("tests/bin/echo_host.exe", stdin=subprocess.PIPE)
    log_in(alice=host)
    socket = host.open_socket(DATA_SOCKET)

    def echoes(data: bytes) -> bool:
        return socket.send("carol", data) == len(data) and ("carol", data) in socket.received

    # An emulated machine is easily swamped, so the knocks come slowly.
    wait_for(lambda: "carol" in relay.members(), "the echo host's login")
    wait_for(lambda: echoes(b"knock") and len(relay.heard("ContactAck")) >= 2, "both introductions", pause=0.5)
    wait_for(lambda: echoes(b"knock again"), "an echo that follows the introductions", pause=0.5)
    host.wait_for_member("carol", reach="1")

    for data in samples("alice", "carol"):
        assert socket.send("carol", data) == len(data)
        wait_for(lambda: ("carol", data) in socket.received, f"the echo of {len(data)} bytes")
    relayed = {unpack(message.body, 5)[1] for message in relay.heard("PathTest") if message.fields(5)[4] == "11"}
    assert relayed <= {b"knock;", b"knock again;"}, "the samples went directly, both ways"

    echo.stdin.close()
    assert echo.wait(PATIENCE_SECONDS) == 0
    wait_for(lambda: "carol" not in relay.members(), "the echo host's logout")


# A test of the paths would choose one only on a machine slow enough to measure the round trips, and only in time.
@pytest.mark.parametrize("acquainted", [{"EnablePathAutoSelection": 0}], ids=["no path chosen"], indirect=True)
def test_member_list_until_the_member_leaves(acquainted):
    alice, bob = acquainted
    entry = f"bob;10.8.0.2;{bob.public_ip}:18800;;1;0;2.5.8;".encode()
    too_small, enough = Buffer(len(entry)), Buffer(len(entry) + 2)
    assert alice.driver.GetConnectedMemsInfo(too_small, len(entry)) == len(entry) + 1
    assert too_small == Buffer(len(entry))
    assert alice.driver.GetConnectedMemsInfo(enough, len(entry) + 1) == len(entry) + 1
    assert enough == entry + b"\0?"
    assert alice.driver.GetConnectedMemsInfo(Buffer(500), 500) == 500
    assert alice.driver.GetAllMemInfo(Buffer(500), 500) == -1

    # A farewell waits its turn behind any greeting not yet acknowledged, and a client that leaves does not wait.
    alice.send_samples(bob)
    assert bob.driver.VPNLogOut() == 1
    wait_for(lambda: alice.driver.GetConnectedMemsInfo(enough, len(enough)) == 0, "bob to leave the list")


def test_refused_data_is_not_sent_and_flagged_data_takes_two_paths(relay, acquainted):
    alice, bob = acquainted
    too_large = bytes(largest_size("alice", "bob") + 1)
    for data, length in (too_large, len(too_large)), (bytes(5000), 5000), (b"data", -1), (None, 4):
        assert alice.socket.send("bob", data, length) == -1

    text = b"Ordinary text is flagged more often than not; "
    with bob.watching_sources() as sources:
        for count, data in enumerate([text, text * 40], 1):
            assert alice.socket.send("bob", data) == len(data)
            wait_for(lambda: len(bob.socket.received) >= 2 * count, "both copies")
    assert bob.socket.received == [("alice", text)] * 2 + [("alice", text * 40)] * 2
    assert sources == {alice.public_ip, relay.address[0]}


def test_case_of_names_does_not_matter(relay, start_host, log_in):
    alice, bob = start_host(), start_host()
    login = alice.begin("call", "VPNLogIn", "Office", "ALICE", "wonderland", None)
    log_in(bob=bob)
    assert login.result(PATIENCE_SECONDS)[0] == 1
    assert {tuple(message.fields(2)) for message in relay.heard("Register")} == {("Office", "ALICE"), (GROUP, "bob")}

    alices, bobs = alice.open_socket(), bob.open_socket()
    alices.send("Bob", b"ping")
    assert wait_for(lambda: bobs.received, "the ping") == [("alice", b"ping")]
    bobs.send("aLiCe", b"pong")
    assert wait_for(lambda: alices.received, "the pong") == [("bob", b"pong")]

    wait_for(lambda: len(relay.heard("ContactAck")) == 2, "both introductions")
    bob.wait_for_member("alice", reach="1")
    relay.kick_out(GROUP, "alice")
    alice.wait_for_status(Status.KICKED_OUT)
    wait_for(lambda: not bob.members(), "alice's farewell")


def test_socket_closed_during_a_delivery_or_after_its_client(acquainted, log_in):
    alice, bob = acquainted
    once, sender = bob.driver.open_socket(30, closes_on_delivery=True), alice.driver.open_socket(30)
    sender.send("bob", b"first")
    sender.send("bob", b"second")
    alice.send_samples(bob)
    assert once.received == [("alice", b"first")]
    bob.driver.open_socket(30).close()

    log_in(bob=bob.driver)
    left_over, bob.socket = bob.socket, bob.driver.open_socket(DATA_SOCKET)
    left_over.send("alice", b"by a new client")
    assert wait_for(lambda: alice.socket.received, "data") == [("bob", b"by a new client")]
    left_over.close()
    alice.socket.send("bob", b"to the new one")
    assert wait_for(lambda: bob.socket.received, "data") == [("alice", b"to the new one")]


def test_exports_called_from_many_threads_during_a_logout(acquainted):
    alice, bob = acquainted
    host = alice.driver
    before_and_after = {
        ("call", "GetVPNStatus", 0): (Status.ONLINE, Status.READY),
        ("call", "GetVPNStatus", 3_600_000): (Status.ONLINE, Status.READY),  # Only the logout ends this wait.
        ("call", "GetConnectedMemsInfo", bytes(500), 500): (500, -1),
        ("call", "GetAllMemInfo", bytes(500), 500): (-1, -1),
        ("call", "CreateZorvaSocket", bytes(8), DATA_SOCKET): (0, 0),
        ("send", alice.socket.pointer, "bob", b"data", 4): (4, -1),
    }
    without_result = [("call", "SetVPNDebugLevel", 0), ("call", "GetLocalListenPort", SETTINGS_KEY, bytes(4), bytes(4))]
    with bob.driver.repeating(("send", bob.socket.pointer, "alice", b"data", 4)):
        with host.repeating(*before_and_after, *without_result) as results:
            wait_for(lambda: alice.socket.received and bob.socket.received, "data both ways")
            assert host.VPNLogOut() == 1
    assert results[: len(before_and_after)] == list(before_and_after.values())
    alice.socket.close()
    assert host.quit() == 0
