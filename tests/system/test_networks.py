"""Two members on networks such as users have. Each test checks the data, and the path that carried it."""

import itertools
import time

import pytest
from peers import DATA_SOCKET, DETOUR, DISTANCE, Peer, awkward_bytes

from lab.network import Nat
from lab.relay import Relay
from lab.world import wait_for


def data_heard(relay: Relay, sender: Peer) -> int:
    """How much data the relay got straight from that member."""
    tail = [sender.name, "1", str(DATA_SOCKET + 1)]
    return sum(message.fields(5)[2:] == tail for message in relay.heard("PathTest"))


def send_until_something_arrives(sender: Peer, receiver: Peer):
    """Keeps numbered data flowing, and checks whatever comes out."""
    numbers, sent = itertools.count(), set()
    receiver.socket.received.clear()

    def send_one():
        sent.add(data := awkward_bytes(200, next(numbers)))
        sender.socket.send(receiver.name, data)
        return receiver.socket.received

    assert {data for _, data in list(wait_for(send_one, "data to arrive again"))} <= sent


@pytest.fixture
def behind_nats(lab, start_host, alice_and_bob):
    return lambda nat: alice_and_bob(*(start_host(lab.internet.add_router(nat)) for _ in range(2)))


@pytest.fixture
def two_relays(lab):
    """One for alice and one for bob."""
    relays = lab.add_relay(), lab.add_relay()
    lab.indexes[0].relays_of = {"alice": [relays[0].address], "bob": [relays[1].address]}
    return relays


def test_one_lan_goes_direct(lab, relay, start_host, alice_and_bob):
    home = lab.internet.add_router()
    alice, bob = alice_and_bob(start_host(home), start_host(home))
    alice.meet(bob)
    for sender, receiver in (alice, bob), (bob, alice):
        address = f"{receiver.driver.pc.node.ip}:18800"
        sender.driver.wait_for_member(receiver.name, address=address, path="0", reach="1", same_lan="1")
        assert sender.send_samples(receiver) == {sender.driver.pc.node.ip}


def test_port_preserving_nats_go_direct_through_a_punched_hole(relay, behind_nats):
    relay.delay(DETOUR)  # So that the direct path stays the faster, should a test of the paths end meanwhile.
    alice, bob = behind_nats(Nat.PORT_PRESERVING)
    alice.meet(bob)
    for sender, receiver in (alice, bob), (bob, alice):
        sender.driver.wait_for_member(receiver.name, address=f"{receiver.public_ip}:18800", reach="1", same_lan="0")
        assert sender.send_samples(receiver) == {sender.public_ip}


@pytest.mark.slow
def test_nats_with_random_ports_go_through_the_relay(relay, behind_nats):
    relay.delay(DISTANCE)
    alice, bob = behind_nats(Nat.RANDOM_PORTS)
    alice.meet(bob)
    assert alice.send_samples(bob) == {relay.address[0]}, "before a path is chosen"
    for sender, receiver in (alice, bob), (bob, alice):
        assert sender.driver.wait_for_member(receiver.name, path="1").reach == "0"
        assert sender.send_samples(receiver) == {relay.address[0]}


@pytest.mark.slow
def test_members_of_two_relays_go_through_the_peers_relay(two_relays, behind_nats):
    own, peers = two_relays
    own.delay(DETOUR)
    alice, bob = behind_nats(Nat.RANDOM_PORTS)
    alice.meet(bob)
    assert alice.driver.wait_for_member("bob", path="2").reach == "0"
    assert alice.send_samples(bob) == {peers.address[0]}
    assert data_heard(peers, alice) and not data_heard(own, alice)


def test_own_relay_passes_data_on_when_the_peers_relay_is_out_of_reach(lab, two_relays, behind_nats):
    own, peers = two_relays
    own.delay(DISTANCE)  # So that, should a test of the paths end meanwhile, it chooses the own relay.
    alice, bob = behind_nats(Nat.RANDOM_PORTS)
    lab.internet.cut(alice.public_ip, peers.address[0])
    alice.meet(bob)
    assert alice.send_samples(bob) == {peers.address[0]}
    assert data_heard(own, alice) and not data_heard(peers, alice)


def test_force_forward_keeps_to_the_relay_though_a_direct_path_is_open(relay, start_host, alice_and_bob):
    alice, bob = alice_and_bob(start_host(ForceForward=1), start_host())
    alice.meet(bob)
    assert alice.send_samples(bob) == bob.send_samples(alice) == {relay.address[0]}
    assert alice.driver.members() == {}


@pytest.mark.slow
def test_a_fifth_of_all_packets_lost(lab, relay, start_host, alice_and_bob):
    lab.internet.lose(percent=20)
    # Here a third of the probes or more go unanswered, so it would be chance which path a test of them chose.
    alice, bob = alice_and_bob(
        start_host(lab.internet.add_router(), EnablePathAutoSelection=0), start_host(lab.internet.add_router())
    )
    wait_for(lambda: alice.knock(bob) or "bob" in alice.driver.members(), "the introduction")
    alice.driver.wait_for_member("bob", reach="1")

    sent = []

    def send_one():
        sent.append(awkward_bytes(1900 if len(sent) % 4 == 0 else 300, len(sent)))
        alice.socket.send("bob", sent[-1])
        return len(bob.socket.received) >= 150

    with bob.watching_sources() as sources:
        wait_for(send_one, "enough data to arrive")
    arrived = [data for _, data in bob.socket.received]
    assert set(arrived) <= set(sent) and len(set(arrived)) == len(arrived)
    assert set(sent[:100]) - set(arrived), "nothing was lost"
    assert alice.public_ip in sources


@pytest.mark.slow
def test_data_goes_on_through_the_relay_when_the_direct_path_is_cut(lab, relay, behind_nats, figure):
    relay.delay(DETOUR)
    alice, bob = behind_nats(Nat.PORT_PRESERVING)
    alice.meet(bob)
    alice.driver.wait_for_member("bob", path="0", reach="1")
    relay.delay(0)
    assert alice.send_samples(bob) == {alice.public_ip}

    lab.internet.cut(alice.public_ip, bob.public_ip)
    start = time.monotonic()
    with bob.watching_sources() as sources:
        send_until_something_arrives(alice, bob)
    figure("recovery from a cut direct path", time.monotonic() - start)
    assert sources == {relay.address[0]}
    assert alice.driver.members()["bob"].reach == "2"


@pytest.mark.slow
def test_both_move_and_meet_again_when_their_relay_dies(lab, behind_nats, figure):
    doomed, spare = lab.add_relay(), lab.add_relay()
    spare.delay(2 * DETOUR)
    alice, bob = behind_nats(Nat.RANDOM_PORTS)
    spare.delay(0)
    alice.meet(bob)
    assert alice.send_samples(bob) == {doomed.address[0]}

    doomed.close()
    start = time.monotonic()
    with bob.watching_sources() as sources:
        send_until_something_arrives(alice, bob)
    figure("recovery from a dead relay", time.monotonic() - start)
    assert sources == {spare.address[0]}
    assert spare.members().keys() == {"alice", "bob"}

    # A login forgets all members, so whoever is listed now has been met again.
    wait_for(lambda: alice.knock(bob) or (alice.driver.members() and bob.driver.members()), "a new introduction")
    assert spare.heard("ContactAck")
    assert bob.send_samples(alice) == {spare.address[0]}
