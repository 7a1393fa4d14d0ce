"""Two console hosts, each behind a home router, log in, meet, chat and leave, all in a private network."""

import logging
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from .wire import format_address
from .world import Lab, wait_for

GROUP = "office"
_START = time.monotonic()


def show(speaker: str, text: str):
    sys.stdout.write(f"{time.monotonic() - _START:5.1f} s  {speaker:<6} {text}\n")
    sys.stdout.flush()


class ShowServerLog(logging.Handler):
    def emit(self, record):
        show(record.module, record.getMessage())


class Console:
    """A user at a console host."""

    def __init__(self, lab: Lab, user: str):
        self.user = user
        self._lines: list[str] = []
        pc = lab.add_pc(behind=lab.internet.add_router())
        show("lab", f"{user}'s PC is {pc.node.ip}, behind a NAT at {pc.public_ip}")
        arguments = (GROUP, user, lab.users.find(GROUP, user).password)
        self._host = pc.start("bin/console_host.exe", *arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def type(self, line: str):
        show(self.user, f"> {line}")
        self._host.stdin.write(line.encode() + b"\n")
        self._host.stdin.flush()

    def expect(self, text: str) -> str:
        """Waits for a line with that text, and takes it."""

        def find():
            has_ended = not self._reader.is_alive()
            line = next((line for line in self._lines if text in line), None)
            if has_ended and not line:
                raise RuntimeError(f"{self.user}'s host ended without saying {text!r}")
            return line

        line = wait_for(find, f"{self.user}'s host to say {text!r}")
        self._lines.remove(line)
        return line

    def write_to(self, other: "Console", text: str):
        self.type(f"{other.user} {text}")
        other.expect(f"From {self.user}: {text}")

    def list_members_until_direct(self):
        def is_direct():
            self.type("who")
            return "reached directly" in self.expect("Member ")

        wait_for(is_direct, "a direct path", pause=1)

    def leave(self):
        self._host.stdin.close()
        self.expect("Logged out")
        if status := self._host.wait():
            raise RuntimeError(f"{self.user}'s host ended with the status {status}")

    def _read(self):
        for line in self._host.stdout:
            text = line.decode(errors="replace").rstrip()
            show(self.user, text)
            self._lines.append(text)


def play(lab: Lab):
    relay = lab.add_relay()
    show("lab", f"a relay server is at {format_address(relay.address)}")
    alice, bob = Console(lab, "alice"), Console(lab, "bob")
    for console in alice, bob:
        console.expect("Type NAME TEXT")

    alice.write_to(bob, "Hello Bob, are you there?")
    wait_for(lambda: relay.heard("ContactAck"), "the introduction")
    bob.write_to(alice, "Loud and clear, Alice.")
    for console in alice, bob:
        console.list_members_until_direct()

    for console in alice, bob:
        console.leave()
    wait_for(lambda: not relay.members(), "the relay to see both leave")


def main():
    logging.basicConfig(level=logging.INFO, handlers=[ShowServerLog()])
    try:
        with tempfile.TemporaryDirectory() as folder, Lab(Path(folder)) as lab:
            play(lab)
    except (OSError, RuntimeError, subprocess.SubprocessError) as error:
        sys.exit(f"The demo failed: {error}")
    show("lab", "done, and cleaned up")


if __name__ == "__main__":
    main()
