"""Port mapping on a home router: miniupnpd where a router behaves, and a scripted one where it does not."""

import contextlib
import re
import socket
import threading
from pathlib import Path
from typing import NamedTuple

import pytest
from driver import GROUP, Driver, Status

from lab.network import Nat, Router, Tap
from lab.world import wait_for

LOCAL_PORT = 18800
SSDP_GROUP, SSDP_PORT = "239.255.255.250", 1900
NO_ROUTER = "Fail to find an UPNP NAT.\n"
NO_ROOT = "The device descripe XML file is not a valid XML file. Cann't find root element.\n"


class Listing(NamedTuple):
    description: str
    error_text: str
    lines: list[str]


def list_mappings(host: Driver) -> Listing:
    """Asks until a listing has ended: on a slow machine, or with a slow router, the first call gets none."""

    def ended() -> Listing | None:
        result, status, *texts = host.ask("mappings")
        assert result == 1
        description, error_text, *lines = (text.decode("latin-1") for text in texts)
        return Listing(description, error_text, lines) if status == 8 else None

    return wait_for(ended, "a listing")


def open_sockets(host: Driver) -> list[str]:
    """The kernel keeps a closed connection for a while, but then shows no process for it."""
    sockets = host.pc.node.run("ss", "--all", "--tcp", "--udp", "--processes").splitlines()
    return [line for line in sockets if "users:" in line]


class Miniupnpd:
    """Makes a router take port mappings."""

    def __init__(self, router: Router, folder: Path):
        self._router = router
        router.nft(
            """table inet filter {
                chain miniupnpd {}
                chain prerouting_miniupnpd {}
                chain postrouting_miniupnpd {}
                chain forward { type filter hook forward priority filter; jump miniupnpd; }
                chain prerouting { type nat hook prerouting priority dstnat; jump prerouting_miniupnpd; }
            }"""
        )
        # It refuses to map behind an address that is set aside for documentation. This one is only a label.
        settings = folder / "miniupnpd.conf"
        settings.write_text("ext_ifname=wan\nlistening_ip=lan\next_ip=100.1.1.1\nforce_igd_desc_v1=yes\n")
        with open(folder / "miniupnpd.log", "w") as log:
            router.spawn("/usr/sbin/miniupnpd", "-d", "-f", settings, "-P", folder / "miniupnpd.pid", stderr=log)
        wait_for(lambda: f":{SSDP_PORT} " in router.run("ss", "--udp", "--listening", "--numeric"), "miniupnpd")

    def mappings(self) -> dict[int, str]:
        """Where the kernel sends each mapped port."""
        rules = self._router.run("nft", "-nn", "list", "chain", "inet", "filter", "prerouting_miniupnpd")
        return {int(port): target for port, target in re.findall(r"dport (\d+) dnat .*to (\S+)", rules)}


class Ears:
    """Counts the packets that reach a router from its LAN for the router itself, for a group or for all, as a search
    and the requests to the router's services do. What the router only passes on is not counted."""

    def __init__(self, router: Router):
        self._router = router
        router.nft(
            """table ip ears {
                counter heard {}
                chain prerouting {
                    type filter hook prerouting priority raw;
                    iifname "lan" fib daddr type { local, broadcast, multicast } counter name heard;
                }
            }"""
        )

    def packets(self) -> int:
        counter = self._router.run("nft", "list", "counter", "ip", "ears", "heard")
        return int(re.search(r"packets (\d+)", counter)[1])


class BadRouter:
    """Answers a search, and then treats each request for its description as `serve` does."""

    def __init__(self, ip: str, serve):
        self.connections: list[socket.socket] = []
        self._serve = serve
        self._http = socket.create_server((ip, 80))
        self._ssdp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._ssdp.bind(("", SSDP_PORT))
        membership = socket.inet_aton(SSDP_GROUP) + socket.inet_aton(ip)
        self._ssdp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
        self._answer = f"HTTP/1.1 200 OK\r\nLOCATION: http://{ip}/root.xml\r\n\r\n".encode()
        self._in_background(self._answer_searches)
        self._in_background(self._accept)

    def close(self):
        for each in (self._ssdp, self._http, *self.connections):
            with contextlib.suppress(OSError):
                each.shutdown(socket.SHUT_RDWR)  # Wakes the thread that waits on it.
            each.close()

    @staticmethod
    def _in_background(function, *arguments):
        def until_closed():
            with contextlib.suppress(OSError):
                function(*arguments)

        threading.Thread(target=until_closed, daemon=True).start()

    def _answer_searches(self):
        while asker := self._ssdp.recvfrom(2048)[1]:
            self._ssdp.sendto(self._answer, asker)

    def _accept(self):
        while True:
            self.connections.append(self._http.accept()[0])
            self._in_background(self._serve, self.connections[-1])


def stall(connection: socket.socket):
    connection.sendall(b"HTTP/1.1 200 OK\r\n\r\n<?xml version=")


def flood(connection: socket.socket):
    while True:
        connection.sendall(b"<root>" * 1000)


@pytest.fixture
def router(lab):
    return lab.internet.add_router(Nat.RANDOM_PORTS)  # So that the public port differs from the local one.


@pytest.fixture
def miniupnpd(router, tmp_path):
    return Miniupnpd(router, tmp_path)


@pytest.fixture
def host(start_host, router, relay):
    return start_host(behind=router, EnableUPNPAutoPortMapping=1)


@pytest.fixture
def misbehave(lab, router):
    """`misbehave(serve)` starts a BadRouter on the router, or on another machine."""
    return lambda serve, node=router, ip=router.lan_ip: lab.enter_context(
        contextlib.closing(node.call(BadRouter, ip, serve))
    )


@pytest.mark.win32
def test_a_login_maps_the_port_the_host_lists_it_and_the_logout_deletes_it(lab, miniupnpd, host, relay, log_in):
    log_in(alice=host)
    public_address, pc = relay.members()["alice"], host.pc.node
    port = public_address[1]
    assert wait_for(miniupnpd.mappings, "the mapping") == {port: f"{pc.ip}:{LOCAL_PORT}"}

    stranger = lab.internet.add_node()
    with contextlib.closing(Tap(pc)) as tap, stranger.call(socket.socket, type=socket.SOCK_DGRAM) as udp:
        udp.sendto(b"knock", public_address)
        wait_for(lambda: any(packet.data == b"knock" for packet in tap.packets()), "a packet through the mapping")

    listing = list_mappings(host)
    assert listing.lines == [f"{port}/UDP[Quillmar_{pc.ip}]-->{pc.ip}:{LOCAL_PORT}\r\n"]
    assert listing.error_text == "Totally 1 mapping entries.\n"
    assert listing.description.startswith("HTTP/1.1 200 OK\r\n") and listing.description.endswith("</root>")

    host.VPNLogOut()
    wait_for(lambda: not miniupnpd.mappings(), "the mapping to go")


def test_the_logout_deletes_the_port_that_was_mapped_not_the_latest(miniupnpd, host, relay, log_in):
    host.SetVPNDebugLevel(2)
    log_in(alice=host)
    (port,) = wait_for(miniupnpd.mappings, "the mapping")
    relay.tell("alice", "UpdateYourIPPort", GROUP, "alice", host.pc.public_ip, port ^ 1)
    wait_for(lambda: b"UpdateYourIPPort" in host.pc.log(), "the address update")

    host.VPNLogOut()
    wait_for(lambda: not miniupnpd.mappings(), "the mapping to go")


def test_with_auto_mapping_off_the_router_hears_nothing_of_a_session(router, miniupnpd, start_host, relay, log_in):
    ears = Ears(router)
    host = start_host(behind=router, EnableUPNPAutoPortMapping=0)
    log_in(alice=host)
    assert host.VPNLogOut() == 1

    # An add or a delete runs on a thread of its own that has sent all it sends when it ends, and every thread of the
    # library holds it loaded. So once the library is gone, nothing of it is left that could still send; the logout
    # alone would not do, since it waits for a delete for a while only, and for an add not at all.
    host.unload()
    wait_for(lambda: not host.is_loaded(), "the last thread to let go of the library")
    assert ears.packets() == 0


def test_another_device_on_the_lan_cannot_pose_as_the_router(lab, router, host, log_in, misbehave):
    device = lab.internet.add_node(behind=router)
    impostor = misbehave(stall, device, device.ip)
    log_in(alice=host)
    assert list_mappings(host).error_text == NO_ROUTER
    assert not impostor.connections


@pytest.mark.parametrize(
    "serve, error_text", [(None, NO_ROUTER), (stall, NO_ROOT), (flood, NO_ROOT)], ids=["silent", "stalling", "endless"]
)
def test_a_bad_router_affects_neither_the_login_nor_the_unloading(host, log_in, misbehave, serve, error_text):
    if serve:
        misbehave(serve)
    log_in(alice=host)
    listing = list_mappings(host)
    assert (listing.error_text, listing.lines) == (error_text, [])
    assert len(listing.description) <= 128 * 1024
    assert host.GetVPNStatus(0) == Status.ONLINE
    assert open_sockets(host)

    # Unless the router floods it, the logout leaves the deleting thread behind, still waiting.
    assert host.VPNLogOut() == 1
    host.unload()
    wait_for(lambda: not host.is_loaded(), "the last thread to let go of the library")
    wait_for(lambda: not open_sockets(host), "every socket to close")
    assert host.quit() == 0
