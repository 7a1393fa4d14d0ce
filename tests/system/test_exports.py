"""The small exports, and what every export makes of missing arguments."""

import hashlib
import time

from driver import GROUP, SETTINGS_KEY, Buffer, Status

from lab.world import wait_for


def test_without_a_client(host):
    version, pop_status, server_port, local_port = Buffer(8), Buffer(4), Buffer(4), Buffer(4)
    assert host.GetCoreVersion(version) == 1 and version == b"2.5.8\0??"
    assert host.GetPopStatus(pop_status) == 1 and pop_status.number == 1
    host.GetLocalListenPort(SETTINGS_KEY, server_port, local_port)
    assert (server_port.number, local_port.number) == (0, 18800)

    out = Buffer(64)
    calls = [
        (0, "CreateInstance", None, host.pointer(), None),
        (0, "CreateInstance", SETTINGS_KEY, None, None),
        (0, "ReleaseInstance", None),
        (0, "ReleaseInstance", host.pointer()),
        (0, "RunStunClientEventOnce", None),
        (0, "VPNLogIn", None, "alice", "wonderland", None),
        (0, "VPNLogIn_Async", GROUP, None, "wonderland", None, None),
        (0, "LogInVPN", GROUP, "alice", None, out, None),
        (1, "VPNLogOut"),
        (1, "LogOutVPN", None),
        (0, "GetStunClientStatus", None),
        (0, "GetVPNStatus", 600_000),
        (0, "GetVPNRunFlag"),
        (0, "GetCoreVersion", None),
        (0, "GetPopStatus", None),
        (0, "GetStunClientIPAndNetmask", None, out, len(out)),
        (-1, "GetAllMemInfo", out, len(out)),
        (-1, "GetConnectedMemsInfo", out, len(out)),
        (0, "CreateZorvaSocket", out, 10),
        (0, "GetEncryptPair", None, "b", out, out),
        (0, "GetEncryptPair", "a", None, out, out),
        (0, "GetEncryptPair", "a", "b", None, out),
        (0, "GetEncryptPair", "a", "b", out, None),
        (None, "GetLocalListenPort", None, out, out),
        (None, "GetLocalListenPort", "", out, out),
        (None, "GetLocalListenPort", SETTINGS_KEY, None, out),
        (None, "GetLocalListenPort", SETTINGS_KEY, out, None),
    ]
    for expected, export, *arguments in calls:
        result = getattr(host, export)(*arguments)
        assert expected in (None, result) and out == Buffer(64), (export, arguments)


def test_encrypt_pair(host):
    def md5(text: str) -> str:
        return hashlib.md5(text.encode()).hexdigest()

    challenge, response = Buffer(44), Buffer(34)
    before = int(time.time())
    assert host.GetEncryptPair("first", "second", challenge, response) == 1
    assert challenge.text[:32] in (md5(f"first{number}") for number in range(32768))
    assert before - 1 <= int(challenge.text[32:]) <= time.time()
    assert response.text == md5(challenge.text + "second")
    assert challenge.endswith(b"\0?") and response.endswith(b"\0?")


def test_with_a_client(relay, host):
    client = host.pointer()
    assert host.LogInVPN(GROUP, "alice", "wonderland", client, None) == 1
    host.wait_for_status(Status.ONLINE)
    assert host.GetStunClientStatus(client.number) == Status.ONLINE
    assert host.settings()["username"] == "alice", "the default key serves even if no other login has chosen it"

    for size, result, text in (9, 1, b"10.8.0.1\0?"), (5, 1, b"10.8\0?????"), (0, 0, b"?" * 10), (-1, 0, b"?" * 10):
        address = Buffer(10)
        assert (host.GetStunClientIPAndNetmask(client.number, address, size), address) == (result, text)
    assert host.GetStunClientIPAndNetmask(client.number, None, 16) == 0

    out = Buffer(64)
    assert (host.GetConnectedMemsInfo(out, 64), host.GetAllMemInfo(out, 64), out) == (0, -1, Buffer(64))
    assert (host.GetConnectedMemsInfo(None, 64), host.GetConnectedMemsInfo(out, 0)) == (-1, -1)

    host.open_socket(10)
    assert [host.CreateZorvaSocket(host.pointer(), id) for id in (10, 8, 11, -2, 1000)] == [0, 0, 0, 0, 1]
    assert host.CreateZorvaSocket(None, 12) == 0

    for _ in range(2):
        wait_for(host.GetVPNRunFlag, "the worker loop to turn")
    assert host.VPNLogOut() == 1
    host.GetVPNRunFlag()
    assert host.GetVPNRunFlag() == 0


def test_first_login_flag_marks_the_next_login(lab, host, log_in):
    relays = [lab.add_relay(), lab.add_relay()]
    log_in(alice=host)
    first, second = sorted(relays, key=lambda relay: not relay.members())
    host.SetFirstLoginFlag()
    first.tell("alice", "ServerQuit")
    assert wait_for(lambda: second.heard("Register"), "the next login")[0].fields(4)[3] == "1"
