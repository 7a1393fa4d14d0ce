"""What a newcomer runs first: the demo, the console host, and the commands that start the servers."""

import socket
import subprocess
import sys
from urllib.parse import urlencode
from urllib.request import ProxyHandler, build_opener

from lab import demo, index
from lab.users import digest_form
from lab.wire import UNRELIABLE, Datagram, pack
from lab.world import PATIENCE_SECONDS, ROOT


def test_demo(lab, capsys):
    demo.play(lab)
    output = capsys.readouterr().out
    assert "Online as alice, with the virtual address 10.8.0.1" in output
    assert "Member bob (10.8.0.2) at 203.0.113.2:18800, reached directly" in output


def test_console_host_that_does_not_log_in(lab, relay):
    pc = lab.add_pc()
    for arguments, status, last_line in [
        (["office", "alice", "guess"], 1, "Could not log in"),
        (["-CrashReport", "000000000", "QEL.log"], 0, "Started to report a crash"),
    ]:
        host = pc.start("bin/console_host.exe", *arguments, stdout=subprocess.PIPE, text=True)
        lines = host.stdout.read().splitlines()
        assert (lines[-1:], host.wait(PATIENCE_SECONDS)) == ([last_line], status), pc.printed(host)
    assert len(lab.indexes[0].queries) == 1


def test_servers_start_from_the_command_line(lab, tmp_path):
    node = lab.internet.add_node()
    (users := tmp_path / "users.txt").write_text("Club Dave pass;word 10.9.0.4/16\n")
    for command in ["lab.relay", f"{node.ip}:7000"], ["lab.index", node.ip, "--relay", f"{node.ip}:7000"]:
        server = node.spawn(sys.executable, "-m", *command, "--users", users, cwd=ROOT, stderr=subprocess.PIPE)
        assert f" at {node.ip}:".encode() in server.stderr.readline()

    query = urlencode({"group_name": "club", "user_name": "DAVE", "passwd": digest_form("pass;word")})
    with node.call(build_opener(ProxyHandler({})).open, f"http://{node.ip}{index.PATH}?{query}") as answer:
        assert answer.read().decode() == f"AuthResult;00;{node.ip};7000;"

    with node.call(socket.socket, type=socket.SOCK_DGRAM) as client:
        client.settimeout(PATIENCE_SECONDS)
        login = pack("Register", "club", "DAVE", digest_form("pass;word"))
        client.sendto(bytes(Datagram(1, UNRELIABLE, login)), (node.ip, 7000))
        assert Datagram.parse(client.recv(2000)).body.startswith(b"AuthResult;Success;10.9.0.4;255.255.0.0;00;")
