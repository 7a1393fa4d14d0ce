"""The bytes of the UDP protocol: datagrams, and the fields of the messages that they carry."""

import re
from typing import NamedTuple

Address = tuple[str, int]

RELIABLE, UNRELIABLE, ACK, SLICE = "R", "U", "A", "S"
SEQUENCE_NUMBERS = 999_999_999
SLICE_SIZE = 1300

_DATAGRAM = re.compile(rb"STUN;(\d{9});([RUAS]);((?:.*;)?)\0?", re.DOTALL)
_SLICE = re.compile(rb"(\d{3});(\d{3});(.*);", re.DOTALL)
_FIELD = re.compile(rb"((?:\\.|[^\\;])*);", re.DOTALL)


class Datagram(NamedTuple):
    number: int
    kind: str
    body: bytes = b""

    def __bytes__(self):
        return b"STUN;%09d;%s;%s\0" % (self.number, self.kind.encode(), self.body)

    @classmethod
    def parse(cls, data: bytes) -> "Datagram | None":
        match = _DATAGRAM.fullmatch(data)
        return match and cls(int(match[1]), match[2].decode(), match[3])


class Slice(NamedTuple):
    """The body of a datagram that carries one piece of a long message."""

    index: int
    count: int
    piece: bytes

    def __bytes__(self):
        return b"%03d;%03d;%s;" % self

    @classmethod
    def parse(cls, body: bytes) -> "Slice | None":
        match = _SLICE.fullmatch(body)
        return cls(int(match[1]), int(match[2]), match[3]) if match and match[1] < match[2] else None


def cut(message: bytes) -> list[Slice]:
    pieces = [message[start : start + SLICE_SIZE] for start in range(0, len(message), SLICE_SIZE)]
    return [Slice(index, len(pieces), piece) for index, piece in enumerate(pieces)]


def pack(*fields) -> bytes:
    """A message from its name and fields. Texts are Latin-1, which keeps the bytes of any code page as they are."""
    return b"".join(re.sub(rb"[\\;,]", rb"\\\g<0>", str(field).encode("latin-1")) + b";" for field in fields)


def unpack(message: bytes, count: int) -> tuple[list[str], bytes]:
    """The first `count` fields, missing ones as empty texts, and the raw rest of the message."""
    fields, position = [], 0
    while len(fields) < count and (match := _FIELD.match(message, position)):
        fields.append(re.sub(rb"\\(.)", rb"\1", match[1], flags=re.DOTALL).decode("latin-1"))
        position = match.end()
    return fields + [""] * (count - len(fields)), message[position:]


def parse_address(text: str) -> Address:
    ip, port = text.split(":")
    return ip, int(port)


def format_address(address: Address) -> str:
    return "%s:%d" % address
