"""The test's end of Driver.cpp: a Windows program with the library loaded, worked from Python."""

import contextlib
import enum
import itertools
import subprocess
import threading
from concurrent.futures import Future
from typing import NamedTuple

from lab.world import PATIENCE_SECONDS, Pc, wait_for

GROUP = "office"
SETTINGS_KEY = r"SOFTWARE\zorva\qel\Nuvamo\VpnClient"
LOGIN_RESULT_MESSAGE = 0x818


class Status(enum.IntEnum):
    READY, REGISTERING, ONLINE, REFUSED, SERVER_QUIT, RESERVED, KICKED_OUT, INDEX_QUERY = range(8)


class Member(NamedTuple):
    """An entry of GetConnectedMemsInfo."""

    name: str
    virtual_ip: str
    address: str
    path: str
    reach: str
    same_lan: str
    version: str


class Usage(NamedTuple):
    """What the driver's process holds."""

    handles: int
    threads: int
    peak_kib: int
    committed_kib: int


class Buffer(bytearray):
    """An argument that an export writes to. It starts out as question marks, to show what was left alone."""

    def __init__(self, size: int, fill: bytes = b"?"):
        super().__init__(fill * size)

    @property
    def text(self) -> str:
        return self[: self.index(0)].decode("latin-1")

    @property
    def number(self) -> int:
        return int.from_bytes(self, "little", signed=True)


def _encode(value) -> str:
    if isinstance(value, str):
        value = value.encode("latin-1")
    return "x" + value.hex() if isinstance(value, (bytes, bytearray)) else str(int(value or 0))


def _decode(word: bytes) -> bytes | int:
    return bytes.fromhex(word[1:].decode()) if word.startswith(b"x") else int(word)


class Driver:
    """Exports are methods: `driver.VPNLogIn("office", "alice", "wonderland", None)`. Any thread may call them.

    An argument is a number, None for a null pointer, a text, bytes, or a Buffer.
    """

    def __init__(self, pc: Pc):
        self.pc = pc
        self.user = ""  # Who last logged in.
        self.boxes: list[tuple[str, str]] = []
        self.posted: list[tuple[int, int, int]] = []
        self._received: dict[int, list[tuple[str, bytes]]] = {}
        self._repeating = 0
        self._tags = itertools.count()
        self._replies: dict[bytes, Future] = {}
        self._input_lock = threading.Lock()
        self.process = pc.start("tests/bin/driver.exe", stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=-1)
        threading.Thread(target=self._read, daemon=True).start()
        (self.callback,) = self.ask("callback")
        self.load()

    # ---- The library

    def load(self):
        assert self.ask("load") != [0], "the library did not load"

    def unload(self):
        assert self.ask("unload") == [1]

    def is_loaded(self) -> bool:
        return self.ask("module") != [0]

    def __getattr__(self, export: str):
        if not export[0].isupper():
            raise AttributeError(export)

        def call(*arguments) -> int:
            result, *written = self.ask("call", export, *arguments)
            for argument, contents in zip([a for a in arguments if isinstance(a, (str, bytes, Buffer))], written):
                if isinstance(argument, Buffer):
                    argument[:] = contents
            return result

        return call

    def pointer(self) -> Buffer:
        """Room for a pointer, null at first."""
        return Buffer(4 if self.pc.build.name == "win32" else 8, b"\0")

    def members(self) -> dict[str, Member]:
        text = Buffer(4096)
        if self.GetConnectedMemsInfo(text, len(text)) != len(text):
            return {}
        fields = text.text.split(";")[:-1]
        entries = (Member(*fields[at : at + len(Member._fields)]) for at in range(0, len(fields), len(Member._fields)))
        return {member.name: member for member in entries}

    def wait_for_status(self, status: Status):
        wait_for(lambda: self.GetVPNStatus(0) == status, f"the status {status.name}")

    def wait_for_member(self, name: str, **facts: str) -> Member:
        """Waits until the member is listed with those fields, such as reach="1"."""

        def listed():
            member = self.members().get(name)
            return member if member and member._replace(**facts) == member else None

        return wait_for(listed, f"{self.user} to list {name} with {facts}")

    def open_socket(self, id: int = 10, closes_on_delivery: bool = False) -> "Socket":
        socket = self.pointer()
        assert self.CreateZorvaSocket(socket, id) == 1
        received = self._received[socket.number] = []
        self.ask("listen", socket.number, closes_on_delivery)
        return Socket(self, socket.number, received)

    # ---- The rest of Windows

    def configure(self, key: str = SETTINGS_KEY, **values):
        for name, value in values.items():
            assert self.ask("set", key, name, str(value)) == [0]

    def settings(self, key: str = SETTINGS_KEY) -> dict[str, str]:
        texts = [text.decode("latin-1") for text in self.ask("values", key)]
        return dict(zip(texts[::2], texts[1::2]))

    def notify_window(self) -> int:
        """A window whose messages land in `posted`."""
        (window,) = self.ask("window")
        assert window != 0
        return window

    def usage(self) -> Usage:
        return Usage(*self.ask("usage"))

    def visible_windows(self) -> list[tuple[int, int]]:
        sizes = self.ask("visible")
        return list(zip(sizes[::2], sizes[1::2]))

    # ---- Commands

    def ask(self, command: str, *arguments) -> list:
        """Runs a command on the driver's main thread."""
        return self._submit("", command, arguments).result(PATIENCE_SECONDS)

    def begin(self, command: str, *arguments) -> Future:
        """Runs a command on a new thread."""
        return self._submit("&", command, arguments)

    @contextlib.contextmanager
    def repeating(self, *commands: tuple):
        """Runs each command in a loop of its own meanwhile. Afterwards the list holds their first and last results."""
        self._repeating = 0
        self.ask("repeating", True)
        loops = [self.begin("repeat", *command) for command in commands]
        wait_for(lambda: self._repeating == len(loops), "the loops to start")
        results = []
        yield results
        self.ask("repeating", False)
        results += [tuple(loop.result(PATIENCE_SECONDS)) for loop in loops]

    def quit(self) -> int:
        """Lets the program return from main, and gives its exit status."""
        self.process.stdin.close()
        return self.process.wait(PATIENCE_SECONDS)

    def _submit(self, prefix: str, command: str, arguments) -> Future:
        with self._input_lock:
            tag = f"{prefix}{next(self._tags)}"
            reply = self._replies[tag.encode()] = Future()
            self.process.stdin.write(" ".join([tag, command, *map(_encode, arguments)]).encode() + b"\n")
            self.process.stdin.flush()
        return reply

    def _read(self):
        for line in self.process.stdout:
            match line.split():
                case b"reply", tag, *values:
                    self._replies.pop(tag).set_result([_decode(value) for value in values])
                case b"box", title, text:
                    self.boxes.append((_decode(title).decode("latin-1"), _decode(text).decode("latin-1")))
                case b"posted", *values:
                    self.posted.append(tuple(map(int, values)))
                case b"data", socket, peer, data:
                    self._received[int(socket)].append((_decode(peer).decode("latin-1"), _decode(data)))
                case [b"repeating"]:
                    self._repeating += 1
                case _:
                    print("driver:", line)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(PATIENCE_SECONDS)
        for reply in list(self._replies.values()):
            reply.set_exception(RuntimeError(f"the driver ended without a reply: {self.pc.printed(self.process)}"))


class Socket(NamedTuple):
    """A messaging socket, and the senders and data that it has received."""

    driver: Driver
    pointer: int
    received: list[tuple[str, bytes]]

    def send(self, peer: str, data: bytes | None, length: int | None = None) -> int:
        return self.driver.ask("send", self.pointer, peer, data, len(data) if length is None else length)[0]

    def close(self):
        self.driver.ask("close", self.pointer)
