"""An index service: tells a client, over HTTP, which relay servers its group may use."""

import argparse
import collections
import contextlib
import logging
import socketserver
import threading
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import parse_qsl, urlsplit

from .users import EXAMPLE_FILE, Users
from .wire import Address, format_address, parse_address

PORT = 80  # Clients ask nowhere else.
PATH = "/group/client_group_ip.php"
SUCCESS, WRONG_PASSWORD, NO_SERVER = "00", "01", "02"

log = logging.getLogger(__name__)


class IndexService:
    """Serves on threads of its own until it is closed."""

    def __init__(self, ip: str, users: Users, relays=()):
        self.relays: list[Address] = list(relays)
        self.relays_of: dict[str, list[Address]] = {}  # Other lists for single users.
        self.checks_passwords = True  # When off, it is the relay server that refuses a wrong one.
        self.stalls_after: int | None = None  # When set, only response[:stalls_after] is sent, and then nothing.
        self.hangs_up = False  # In place of stalling.
        self.padding = 0  # Blanks after the answer.
        self.queries: collections.deque[dict[str, str]] = collections.deque(maxlen=1000)
        self._users = users
        self._server = _Server((ip, PORT), _Request)
        self._server.service = self
        threading.Thread(target=self._server.serve_forever, args=[0.05], daemon=True).start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def answer(self, query: dict[str, str]) -> str:
        self.queries.append(query)
        group, user, password = (query.get(name, "") for name in ("group_name", "user_name", "passwd"))
        account = self._users.find(group, user)
        if not account or (self.checks_passwords and not account.accepts(password)):
            code, relays = WRONG_PASSWORD, []
        else:
            relays = self.relays_of.get(account.user, self.relays)
            code = SUCCESS if relays else NO_SERVER
        log.info("answered %r of %r with code %s", user, group, code)
        return f"AuthResult;{code};" + "".join(f"{ip};{port};" for ip, port in relays)


class _Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
    service: IndexService


class _Request(BaseHTTPRequestHandler):
    def handle(self):
        with contextlib.suppress(ConnectionError):  # The client may log out meanwhile.
            super().handle()

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path != PATH:
            self.send_error(HTTPStatus.NOT_FOUND)
            return
        service = self.server.service
        body = service.answer(dict(parse_qsl(url.query, encoding="latin-1"))) + " " * service.padding
        headers = ["HTTP/1.0 200 OK", "Content-Type: text/plain", "Cache-Control: no-store"]
        response = "\r\n".join([*headers, f"Content-Length: {len(body)}", "", body]).encode()
        self.wfile.write(response[: service.stalls_after])
        if service.stalls_after is not None and not service.hangs_up:
            self.rfile.read()  # Until the client gives up.

    def log_message(self, *_):
        """The usual line would show the password's digest."""


def main():
    parser = argparse.ArgumentParser(prog="python3 -m lab.index", description=__doc__)
    parser.add_argument("ip", metavar="IP", help=f"where to listen, on port {PORT}")
    parser.add_argument("--relay", type=parse_address, action="append", required=True, metavar="IP:PORT")
    parser.add_argument("--users", type=Path, default=EXAMPLE_FILE, metavar="FILE")
    options = parser.parse_args()
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    service = IndexService(options.ip, Users(options.users), options.relay)
    log.info("index service at %s", format_address((options.ip, PORT)))
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        service.close()


if __name__ == "__main__":
    main()
