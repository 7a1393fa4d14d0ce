"""Everything put together: an Internet with index services, relay servers and Windows PCs on it."""

import contextlib
import os
import shutil
import socket
import subprocess
import time
from pathlib import Path

from .index import IndexService
from .network import Internet, Node, Router
from .relay import Relay
from .users import Users

ROOT = Path(__file__).resolve().parent.parent
INDEX_HOSTS = {"index1.zorva.test": "192.0.2.11", "index2.zorva.test": "192.0.2.12"}
RELAY_PORT = 9000
PATIENCE_SECONDS = 120  # Generous, since only a failure waits that long.
_PRINTED_TAIL_BYTES = 3000


def wait_for(condition, what: str, seconds: float = PATIENCE_SECONDS, pause: float = 0.02):
    """Asks `condition` again and again until its result is true, and returns that result."""
    deadline = time.monotonic() + seconds
    while not (result := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {seconds} s in vain for {what}")
        time.sleep(pause)
    return result


class Pc:
    """A Windows machine: a network node, a Wine prefix, and a folder with the library, where its logs land too."""

    def __init__(self, node: Node, public_ip: str, folder: Path, target: str):
        self.node = node
        self.public_ip = public_ip
        self.folder = folder / "program"
        self.drive_c = folder / "wine/drive_c"
        self.build = ROOT / "build" / target
        self._etc = folder / "etc"
        self._printed = folder / "printed"
        self._started: list[tuple[subprocess.Popen, Path]] = []
        shutil.copytree(self.build / "bin", self.folder, ignore=shutil.ignore_patterns("*.LOG"))
        self._printed.mkdir()
        self._write_name_service()
        # Wine's errors tell why a program ended before it did anything, as one may on a busy machine.
        complaints = os.environ | {"WINEDEBUG": os.environ.get("WINEDEBUG", "-all,err+all")}
        settings = subprocess.check_output(
            [ROOT / "scripts/wine-prefix", target, folder / "wine"], text=True, env=complaints
        )
        self.environment = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
        self.environment |= dict(line.split("=", 1) for line in settings.splitlines()) | {"TMPDIR": str(folder)}
        self._start_wineserver()

    def start(self, program: str, *arguments: str, **options) -> subprocess.Popen:
        """Runs a program of the build, such as "bin/console_host.exe", from this PC's folder, with Popen's options.

        Unless the options say otherwise, what it prints on its standard error, Wine's own complaints among them,
        goes to a file, for `printed`."""
        copy = self.folder / Path(program).name
        if not copy.exists():
            shutil.copy(self.build / program, copy)
        with_own_names = 'for file in "$0"/*; do mount --bind "$file" "/etc/${file##*/}" || exit; done; exec "$@"'
        command = ["unshare", "--mount", "sh", "-c", with_own_names, self._etc, self.environment["WINE"], copy]
        return self._spawn(copy.stem, *command, *arguments, cwd=self.folder, **options)

    def printed(self, process: subprocess.Popen | None = None) -> str:
        """How the programs started here ended, or have not yet, and the end of what each printed on its standard
        error. Only that of `process`, when one is given."""
        reports = []
        for started, errors in self._started:
            if process in (None, started):
                status = "still running" if started.poll() is None else f"ended with exit status {started.returncode}"
                tail = errors.read_bytes()[-_PRINTED_TAIL_BYTES:].decode("latin-1")
                printing = f", after printing:\n{tail}" if tail else ""
                reports.append(f"{errors.stem.partition('-')[2]} {status}{printing}")
        return "\n".join(reports)

    def add_screen(self):
        """Lets the programs that start from now on show windows."""
        screen = self.node.spawn(*"Xvfb -displayfd 1 -nolisten tcp -nolisten unix".split(), stdout=subprocess.PIPE)
        self.environment["DISPLAY"] = f":{int(screen.stdout.readline())}"

    def log(self) -> bytes:
        """What the library has written to QEL.LOG."""
        file = self.folder / "QEL.LOG"
        return file.read_bytes() if file.exists() else b""

    def _start_wineserver(self):
        # Debian's wineserver ends with the last program of its prefix. A program that starts meanwhile can neither
        # reach it nor start another until it has gone, and waits only a few seconds for that. So on a busy machine a
        # program that follows another may end at once. One server that stays is reached by every program at once.
        server = self._spawn("wineserver", self.environment["WINESERVER"], "--persistent")
        if server.wait(PATIENCE_SECONDS) != 0:  # The server goes on in the background once it can be reached.
            raise RuntimeError(f"Wine's server did not start: {self.printed(server)}")

    def _spawn(self, name: str, *command, **options) -> subprocess.Popen:
        if "stderr" in options:
            return self.node.spawn(*command, env=self.environment, **options)
        errors = self._printed / f"{len(self._started) + 1}-{name}.txt"
        with open(errors, "wb") as file:
            process = self.node.spawn(*command, env=self.environment, stderr=file, **options)
        self._started.append((process, errors))
        return process

    def _write_name_service(self):
        # Wine stalls at every start if the machine's own name does not resolve.
        hosts = [f"127.0.0.1 localhost {socket.gethostname()}", *(f"{ip} {name}" for name, ip in INDEX_HOSTS.items())]
        self._etc.mkdir()
        (self._etc / "hosts").write_text("\n".join(hosts) + "\n")
        (self._etc / "nsswitch.conf").write_text("hosts: files\n")


class Lab(contextlib.ExitStack):
    """Starts with the two index services. Closing it ends all that was added to it."""

    def __init__(self, folder: Path, target: str = "win64"):
        super().__init__()
        self.target = target
        self.users = Users()
        self.relays: list[Relay] = []
        self.pcs: list[Pc] = []
        self._folder = folder
        self.internet = self.enter_context(Internet())
        self.indexes = [self._serve(ip, IndexService, ip, self.users) for ip in INDEX_HOSTS.values()]

    def add_relay(self) -> Relay:
        """A relay on an IP of its own, known to the index services and to the other relays."""
        address = (f"198.51.100.{len(self.relays) + 1}", RELAY_PORT)
        relay = self._serve(address[0], Relay, address, self.users, [other.address for other in self.relays])
        for other in self.relays:
            other.neighbours.append(address)
        for index in self.indexes:
            index.relays.append(address)
        self.relays.append(relay)
        return relay

    def add_pc(self, behind: Router | None = None) -> Pc:
        node = self.internet.add_node(behind=behind)
        self.pcs.append(Pc(node, (behind or node).ip, self._folder / f"pc{len(self.pcs) + 1}", self.target))
        return self.pcs[-1]

    def _serve(self, ip: str, service, *arguments):
        return self.enter_context(contextlib.closing(self.internet.add_node(ip).call(service, *arguments)))
