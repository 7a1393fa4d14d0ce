"""The users file, which the relay server and the index service share."""

import hashlib
import hmac
from ipaddress import IPv4Interface
from pathlib import Path
from typing import NamedTuple

EXAMPLE_FILE = Path(__file__).with_name("users.txt")


def digest_form(password: str) -> str:
    """A password as the library stores and sends it."""
    return "\x01" + hashlib.md5(password.encode("latin-1")).hexdigest()


def fold(name: str) -> bytes:
    """A name without its case. Like the library, this knows only the letters A to Z."""
    return name.encode("latin-1").lower()


class Account(NamedTuple):
    group: str
    user: str
    password: str
    virtual: IPv4Interface

    def accepts(self, offered: str) -> bool:
        """A client may append a key of its own to the digest; the lab has no use for it."""
        expected = digest_form(self.password).encode()
        return hmac.compare_digest(offered.encode("latin-1")[: len(expected)], expected)


class Users:
    def __init__(self, file: Path = EXAMPLE_FILE):
        self._by_name: dict[tuple[bytes, bytes], Account] = {}
        for line in file.read_bytes().splitlines():
            if line.strip() and not line.startswith(b"#"):
                self.add(*(word.decode("latin-1") for word in line.split()))

    def add(self, group: str, user: str, password: str, virtual_address: str):
        self._by_name[fold(group), fold(user)] = Account(group, user, password, IPv4Interface(virtual_address))

    def find(self, group: str, user: str) -> Account | None:
        return self._by_name.get((fold(group), fold(user)))

    def find_by_ip(self, group: str, virtual_ip: str) -> Account | None:
        return next((account for account in self._of(group) if str(account.virtual.ip) == virtual_ip), None)

    def has_group(self, group: str) -> bool:
        return bool(self._of(group))

    def _of(self, group: str) -> list[Account]:
        return [account for account in self._by_name.values() if fold(account.group) == fold(group)]
