"""A small Internet made of network namespaces: public machines, home routers with NAT, and LANs behind them.

The namespaces have no names and no link to the real machine. They last while this process holds them open or a
program runs in them, so nothing is left behind.
"""

import contextlib
import ctypes
import enum
import itertools
import os
import signal
import socket
import struct
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import NamedTuple

from .wire import Address

_CLONE_NEWNET = 0x40000000
_TAP_BYTES = 4 << 20
_libc = ctypes.CDLL(None, use_errno=True)


def _on_new_thread(function):
    """A namespace belongs to a thread, so one that is about to end can change its own at will."""
    with ThreadPoolExecutor(1) as thread:
        return thread.submit(function).result()


def _check(result: int):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{os.strerror(error)}: the lab needs the right to make network namespaces")


class Node:
    """One machine's network stack."""

    def __init__(self):
        def make_namespace():
            _check(_libc.unshare(_CLONE_NEWNET))
            return os.open("/proc/thread-self/ns/net", os.O_RDONLY)

        self.ip = ""
        self._namespace = _on_new_thread(make_namespace)
        self._children: list[subprocess.Popen] = []
        self.path = f"/proc/{os.getpid()}/fd/{self._namespace}"
        self.configure("link set lo up")

    def call(self, function, *arguments, **keywords):
        """Calls a function here. The sockets, threads and processes that it makes stay here."""

        def enter_and_call():
            _check(_libc.setns(self._namespace, _CLONE_NEWNET))
            return function(*arguments, **keywords)

        return _on_new_thread(enter_and_call)

    def run(self, *command, input: str | None = None) -> str:
        """Runs a program here to its end and returns its output."""
        environment = os.environ | {"PATH": os.environ["PATH"] + ":/usr/sbin:/sbin"}
        result = self.call(subprocess.run, command, input=input, env=environment, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"{command} failed: {result.stderr}{input or ''}")
        return result.stdout

    def spawn(self, *command, **options) -> subprocess.Popen:
        """Starts a program here, with the options of Popen. It ends with the node at the latest."""
        self._children.append(self.call(subprocess.Popen, command, **options))
        return self._children[-1]

    def configure(self, *ip_commands: str):
        self.run("ip", "-batch", "-", input="\n".join(ip_commands) + "\n")

    def nft(self, rules: str):
        self.run("nft", "-f", "-", input=rules)

    def set_kernel_option(self, name: str, value: int):
        self.call(Path("/proc/sys", name).write_text, str(value))

    def udp_counters(self) -> dict[str, int]:
        """The kernel's, such as InDatagrams (read by a program) and RcvbufErrors (lost to a full buffer)."""
        lines = self.call(Path("/proc/thread-self/net/snmp").read_text).splitlines()
        names, values = (line.split()[1:] for line in lines if line.startswith("Udp:"))
        return dict(zip(names, map(int, values)))

    def close(self):
        """Ends every process in the namespace, daemons included. Only this node can have put them there."""
        while processes := self.processes():
            for process in processes:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(process, signal.SIGKILL)
            time.sleep(0.01)
        for child in self._children:
            child.wait()
        os.close(self._namespace)

    def processes(self) -> list[int]:
        def is_here(process: int) -> bool:
            try:
                return os.path.samestat(os.stat(f"/proc/{process}/ns/net"), os.fstat(self._namespace))
            except OSError:
                return False

        return [int(name) for name in os.listdir("/proc") if name.isdigit() and is_here(int(name))]


class Nat(enum.Enum):
    PORT_PRESERVING = "masquerade"  # One outside port for all destinations, so a hole can be punched.
    RANDOM_PORTS = "masquerade fully-random"  # A new outside port for each destination, so none can.


class Router(Node):
    """A home router with the interfaces "wan" and "lan". `ip` is its public address."""

    def __init__(self, nat: Nat, subnet: str):
        super().__init__()
        self.lan_ip = f"{subnet}.1"
        self._lan_addresses = (f"{subnet}.{host}" for host in range(10, 255))
        self.set_kernel_option("net/ipv4/ip_forward", 1)
        self.configure("link add name lan type bridge", f"address add {self.lan_ip}/24 dev lan", "link set lan up")
        # Were an unsolicited packet accepted, it would take the very port that the NAT is meant to preserve.
        self.nft(
            f"""table ip home {{
                chain input {{ type filter hook input priority filter; iifname "wan" ct state new drop; }}
                chain postrouting {{ type nat hook postrouting priority srcnat; oifname "wan" {nat.value}; }}
            }}"""
        )

    def connect(self, node: Node):
        node.ip = next(self._lan_addresses)
        port = "port" + node.ip.rpartition(".")[2]
        self.configure(f"link add name {port} up master lan type veth peer name eth0 netns {node.path}")
        node.configure(f"address add {node.ip}/24 dev eth0", "link set eth0 up", f"route add default via {self.lan_ip}")


class Internet(contextlib.ExitStack):
    """One backbone router, to which everything public is wired. Closing it closes every node."""

    GATEWAY = "192.0.2.1"

    def __init__(self):
        super().__init__()
        self._subnets, self._lines = itertools.count(1), itertools.count(1)
        self._customer_addresses = (f"203.0.113.{host}" for host in range(1, 255))
        self._backbone = self._own(Node())
        self._backbone.set_kernel_option("net/ipv4/ip_forward", 1)
        self._backbone.configure(f"address add {self.GATEWAY}/32 dev lo")

    def add_node(self, ip: str | None = None, behind: Router | None = None) -> Node:
        """A machine on a router's LAN, or else one with a public address."""
        node = self._own(Node())
        if behind:
            behind.connect(node)
        else:
            self._connect(node, "eth0", ip)
        return node

    def add_router(self, nat: Nat = Nat.PORT_PRESERVING) -> Router:
        router = self._own(Router(nat, f"192.168.{next(self._subnets)}"))
        self._connect(router, "wan")
        return router

    def lose(self, percent: int):
        """Drops that share of all packets, at random."""
        self._drop(f"numgen random mod 100 < {percent}")

    def cut(self, one_ip: str, other_ip: str):
        """Drops everything between two public addresses."""
        self._drop(f"ip saddr . ip daddr {{ {one_ip} . {other_ip}, {other_ip} . {one_ip} }}")

    def _drop(self, match: str):
        self._backbone.nft(
            f"table ip faults {{ chain forward {{ type filter hook forward priority filter; {match} drop; }}; }}"
        )

    def _own(self, node):
        self.callback(node.close)
        return node

    def _connect(self, node: Node, interface: str, ip: str | None = None):
        node.ip = ip or next(self._customer_addresses)
        line = f"line{next(self._lines)}"
        self._backbone.configure(
            f"link add name {line} up type veth peer name {interface} netns {node.path}",
            f"route add {node.ip}/32 dev {line}",
        )
        node.configure(
            f"address add {node.ip}/32 dev {interface}",
            f"link set {interface} up",
            f"route add default via {self.GATEWAY} dev {interface} onlink",
        )


class Packet(NamedTuple):
    source: Address
    data: bytes


class Tap:
    """Sees the UDP datagrams that reach a node, and so which way they came."""

    def __init__(self, node: Node):
        self._raw = node.call(socket.socket, socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
        self._raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, _TAP_BYTES)
        self._packets: list[Packet] = []

    def packets(self) -> list[Packet]:
        with contextlib.suppress(BlockingIOError):
            while True:
                packet, (ip, _) = self._raw.recvfrom(65536, socket.MSG_DONTWAIT)
                udp = packet[(packet[0] & 0x0F) * 4 :]
                self._packets.append(Packet((ip, *struct.unpack_from("!H", udp)), udp[8:]))
        return self._packets

    def close(self):
        self._raw.close()
