"""`make bench`: the library against a bare Winsock program, and against itself with many peers."""

import contextlib
import os
import resource
import selectors
import socket
import statistics
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from lab.network import Node
from lab.wire import ACK, RELIABLE, UNRELIABLE, Address, Datagram, pack, unpack
from lab.world import Lab, wait_for

TURNS, TRIPS, STREAMED = 100, 100, 500  # Many short turns, so that a noisy moment hits all sides alike.
MANY_PEERS, IDLE_PEERS, IDLE_SECONDS = 1000, 100, 60


class Host:
    """BenchHost.cpp on a PC of its own."""

    def __init__(self, lab: Lab, user: str, echo: "Host | None" = None):
        self.user, self.pc = user, lab.add_pc()
        arguments = user, lab.users.find("office", user).password, (echo or self).pc.node.ip
        self.process = self.pc.start("bench/bench_host.exe", *arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def answer(self) -> list[float]:
        if not (line := self.process.stdout.readline()):
            raise RuntimeError(f"{self.user}'s host has ended")
        return [float(word) for word in line.split()]

    def ask(self, command: str) -> list[float]:
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()
        return self.answer()

    def wait_for_paths(self, count: int):
        wait_for(lambda: self.ask("settled") == [count], f"{self.user}'s path tests to end", pause=1)

    def cpu_seconds(self) -> float:
        """Of the host and of its wineserver, which does what Windows' kernel would do on the host's account."""
        ticks = 0
        for process in self.pc.node.processes():
            name, fields = Path(f"/proc/{process}/stat").read_text().rsplit(")", 1)
            if process == self.process.pid or "wineserver" in name:
                ticks += sum(map(int, fields.split()[11:13]))
        return ticks / os.sysconf("SC_CLK_TCK")


class Crowd:
    """Members, each on a port of its own, who introduce themselves to one host and answer its Hellos."""

    def __init__(self, node: Node, host: Address, count: int):
        self._selector, self._host, self._open = selectors.DefaultSelector(), host, True
        members = node.call(lambda: [socket.socket(type=socket.SOCK_DGRAM) for _ in range(count)])
        for number, member in enumerate(members):
            # The first Hello makes the member known. The host then greets it, and the reply proves the path.
            self._selector.register(member, selectors.EVENT_READ, f"member{number}")
            self._greet(member, f"member{number}", is_reply=0)
            wait_for(lambda: member in self._serve_once(timeout=1), "the host's Hello", pause=0)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def close(self):
        self._open = False
        self._thread.join()

    def _greet(self, member: socket.socket, name: str, is_reply: int):
        hello = pack("Hello", name, "10.8.0.99", 0, 0, is_reply, "2.5.8", "", "198.51.100.1:9000")
        member.sendto(bytes(Datagram(0, UNRELIABLE, hello)), self._host)

    def _serve(self):
        while self._open:
            self._serve_once(timeout=0.2)

    def _serve_once(self, timeout: float) -> list[socket.socket]:
        """Returns the members that have heard something."""
        ready = [key for key, _ in self._selector.select(timeout)]
        for key in ready:
            datagram = Datagram.parse(key.fileobj.recv(2048))
            if datagram.kind == RELIABLE:
                key.fileobj.sendto(bytes(Datagram(datagram.number, ACK)), self._host)
            if (fields := unpack(datagram.body, 6)[0])[0] == "Hello" and fields[5] == "0":
                self._greet(key.fileobj, key.data, is_reply=1)
        return [key.fileobj for key in ready]


def row(measure: str, figure: str, target: str, met: bool):
    print(f"{measure:<34}{figure:<58}{target:<26}{'met' if met else 'MISSED'}", flush=True)


def compare_round_trips(alice: Host, carol: Host):
    sides = (alice, "bare"), (alice, "library"), (carol, "library")
    times = [[] for _ in sides]
    for _ in range(TURNS):
        for samples, (host, carrier) in zip(times, sides):
            samples += host.ask(f"trips {carrier} {TRIPS}")
    bare, one, many = map(statistics.median, times)
    row("median round trip, 1000 bytes", f"{one / bare:.3f} x ({one:.0f} us, yardstick {bare:.0f} us)",
        "at most 1.05 x", one / bare <= 1.05)  # fmt: skip
    row(f"the same with {MANY_PEERS} known peers", f"{many / one:.3f} x ({many:.0f} us)",
        "at most 1.05 x", many / one <= 1.05)  # fmt: skip


def compare_streams(alice: Host):
    turns = {"bare": [], "library": []}
    for _ in range(TURNS):
        for carrier, results in turns.items():
            results.append(alice.ask(f"stream {carrier} {STREAMED}"))
    bare, library = (statistics.median(1e6 * count / us for count, us in results) for results in turns.values())
    bare_lost, lost = (sum(STREAMED - count for count, _ in results) for results in turns.values())
    if bare_lost:
        raise RuntimeError(f"the yardstick lost {bare_lost:.0f} messages, so its figure is worthless")
    row("messages a second, 32 in flight",
        f"{library / bare:.3f} x ({library:.0f}, yardstick {bare:.0f}), {lost:.0f} lost",
        "at least 0.95 x, no loss", library / bare >= 0.95 and lost == 0)  # fmt: skip


def main():
    resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)
    print("Measuring, for about five minutes.", flush=True)
    with tempfile.TemporaryDirectory() as folder, Lab(Path(folder)) as lab:
        relay = lab.add_relay()
        relay.delay(0.02)  # Paths that all measure 0 ms leave a client nothing to choose.
        bob = Host(lab, "bob")
        alice, carol = Host(lab, "alice", bob), Host(lab, "carol", bob)

        def crowd_around(host: Host, count: int):
            return contextlib.closing(Crowd(lab.internet.add_node(), relay.members()[host.user], count))

        for host in bob, alice, carol:
            host.answer()
            if host is not bob:
                host.ask("trips library 1")  # They meet.
        for host, count in (alice, 1), (bob, 2), (carol, 1):
            host.wait_for_paths(count)
        (heap_before,) = carol.ask("heap")

        with crowd_around(carol, MANY_PEERS):
            carol.wait_for_paths(MANY_PEERS + 1)
            per_peer = statistics.median(carol.ask("heap")[0] - heap_before for _ in range(5)) / MANY_PEERS
            compare_round_trips(alice, carol)
        carol.process.kill()
        compare_streams(alice)
        row("heap per known peer", f"{per_peer:.0f} bytes", "at most 2048", per_peer <= 2048)

        with crowd_around(alice, IDLE_PEERS - 1):
            alice.wait_for_paths(IDLE_PEERS)
            before = alice.cpu_seconds()
            time.sleep(IDLE_SECONDS)
            share = (alice.cpu_seconds() - before) / IDLE_SECONDS
        row(f"idle with {IDLE_PEERS} peers", f"{share:.2%} of a core", "at most 1%", share <= 0.01)


if __name__ == "__main__":
    main()
