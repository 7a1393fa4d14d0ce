"""The ways into a session and out of it."""

import re
import time

import pytest
from driver import GROUP, LOGIN_RESULT_MESSAGE, SETTINGS_KEY, Buffer, Driver, Status

from lab.users import digest_form
from lab.world import INDEX_HOSTS, PATIENCE_SECONDS, wait_for

ALICE = (GROUP, "alice", "wonderland")
DIGEST = digest_form("wonderland")
SUCCEEDED, FAILED = (LOGIN_RESULT_MESSAGE, 1, 0), (LOGIN_RESULT_MESSAGE, 0, 0)
POPUP_SIZE = (181, 116)
FAR_AWAY = 0.4  # Seconds of delay: more than a busy machine adds.


def virtual_ip(host: Driver, client: int) -> str:
    address = Buffer(16)
    assert host.GetStunClientIPAndNetmask(client, address, len(address)) == 1
    return address.text


def first_lines(boxes) -> list[str]:
    return [text.splitlines()[0] for _, text in boxes]


@pytest.mark.win32
def test_synchronous_login_and_logout(lab, relay, host, figure):
    start = time.monotonic()
    assert host.VPNLogIn(*ALICE, host.callback) == 1
    figure("first login", time.monotonic() - start)

    assert host.GetVPNStatus(0) == Status.ONLINE
    assert host.boxes[-1] == ("Message", "Login Success!\n\n\n")
    assert lab.indexes[0].queries[0] == {"group_name": GROUP, "user_name": "alice", "passwd": DIGEST, "vendor": "0"}
    assert relay.members() == {"alice": (host.pc.public_ip, 18800)}
    group, user, password, is_first, machine, language, version = relay.heard("Register")[0].fields(7)
    assert (group, user, password, is_first, language, version) == (GROUP, "alice", DIGEST, "1", "Chinese", "2.5.8")
    assert re.fullmatch("[0-9a-f]{32}", machine)

    wait_for(lambda: b"Setting MyRegSrvID" in host.pc.log(), "the end of the login's exchange")
    assert host.VPNLogOut() == 1
    assert host.GetVPNStatus(0) == Status.READY
    wait_for(lambda: not relay.members(), "the relay to hear of the logout")
    assert host.quit() == 0


def test_asynchronous_login_and_a_second_with_the_remembered_password(relay, host):
    window = host.notify_window()
    assert host.VPNLogIn_Async(*ALICE, host.callback, window) == 1
    assert host.GetVPNStatus(0) == Status.INDEX_QUERY
    assert wait_for(lambda: host.posted, "the result") == [SUCCEEDED]
    assert host.GetVPNStatus(0) == Status.ONLINE

    assert host.VPNLogIn_Async(GROUP, "alice", None, None, window) == 1
    wait_for(lambda: len(host.posted) == 2, "the second result")
    assert host.posted == [SUCCEEDED, SUCCEEDED]
    assert [login.fields(4)[2:] for login in relay.heard("Register")] == [[DIGEST, "1"]] * 2
    assert first_lines(host.boxes) == ["Login Success!"], "the second login had no callback"


def test_two_instances_log_in_side_by_side(lab, relay, host):
    clients = {}
    for user in "alice", "bob":
        key, password = rf"SOFTWARE\Test\{user}", digest_form(lab.users.find(GROUP, user).password)
        host.configure(key, groupname=GROUP, username=user, passwd=password, EnableUPNPAutoPortMapping=0)
        clients[user] = host.pointer()
        assert host.CreateInstance(key, clients[user], host.callback) == 1
    assert virtual_ip(host, clients["alice"].number) == "0.0.0.0"

    def step_both():
        assert [host.RunStunClientEventOnce(client.number) for client in clients.values()] == [1, 1]
        return all(host.GetStunClientStatus(client.number) == Status.ONLINE for client in clients.values())

    wait_for(step_both, "both logins")
    assert [virtual_ip(host, client.number) for client in clients.values()] == ["10.8.0.1", "10.8.0.2"]
    assert {user: port for user, (_, port) in relay.members().items()} == {"alice": 18800, "bob": 18801}
    assert host.GetVPNStatus(0) == Status.READY, "neither is the current client"

    wait_for(lambda: step_both() and host.pc.log().count(b"Setting MyRegSrvID") == 2, "the end of both exchanges")
    for client in clients.values():
        assert host.ReleaseInstance(client) == 1 and client.number == 0
    wait_for(lambda: not relay.members(), "both logouts")


@pytest.mark.parametrize(
    "refuser, box",
    [
        ("index", ("Error", "Wrong username or password!")),
        ("relay", ("Message", "Login failed!\nWrong username or password!\n\n")),
    ],
    ids=["index", "relay"],
)
def test_wrong_password(lab, relay, host, refuser, box):
    lab.indexes[0].checks_passwords = refuser == "index"
    assert host.VPNLogIn(GROUP, "alice", "guess", host.callback) == 0
    assert host.boxes == [box]
    assert host.GetVPNStatus(0) == Status.READY, "the refused client is gone"

    assert host.VPNLogIn_Async(GROUP, "alice", "guess", host.callback, host.notify_window()) == 1
    assert wait_for(lambda: host.posted, "the result") == [FAILED]
    assert host.GetVPNStatus(0) == Status.READY
    assert len(relay.heard("Register")) == (2 if refuser == "relay" else 0)


def test_name_cannot_add_a_parameter_to_the_index_query(lab, host):
    group = "R&vendor=%41+#"
    assert host.VPNLogIn(group, "alice", "wonderland", None) == 0
    assert lab.indexes[0].queries[0] == {"group_name": group, "user_name": "alice", "passwd": DIGEST, "vendor": "0"}


def test_rejected_input_shows_a_popup_and_stores_nothing(lab):
    pc = lab.add_pc()
    pc.add_screen()
    host = Driver(pc)
    assert POPUP_SIZE not in host.visible_windows()

    assert host.VPNLogIn("back office", "alice", "wonderland", host.callback) == 0
    wait_for(lambda: POPUP_SIZE in host.visible_windows(), "the popup")
    for rejected in (GROUP, "a lice", "x"), (GROUP, "alice", "x y"), ("", "a", "x"), (GROUP, "", "x"), (GROUP, "a", ""):
        assert host.LogInVPN(*rejected, None, host.callback) == 0

    settings = host.settings()
    assert settings["rempasswd"] == "true"
    assert not settings.keys() & {"groupname", "username", "passwd"}
    assert host.VPNLogIn(GROUP, "alice", None, host.callback) == 0, "nor is a password remembered"
    assert not host.boxes and not lab.indexes[0].queries

    host.unload()
    wait_for(lambda: not host.is_loaded(), "the popups to end and let go of the library")


@pytest.mark.slow
@pytest.mark.parametrize(
    "failure", ["refuses", "is unreachable", "stalls", "stalls in the body", "hangs up in the body", "says too much"]
)
def test_second_index_host_takes_over_when_the_first(lab, relay, host, log_in, failure):
    first, second = lab.indexes
    if failure == "refuses":
        first.close()
    elif failure == "is unreachable":
        # Wine ignores the connect time-out and leaves it to the kernel, which by default tries for two minutes.
        host.pc.node.set_kernel_option("net/ipv4/tcp_syn_retries", 2)
        lab.internet.cut(host.pc.public_ip, INDEX_HOSTS["index1.zorva.test"])
    elif failure == "says too much":
        first.padding = 1 << 20
    else:
        first.stalls_after = 0 if failure == "stalls" else -5
        first.hangs_up = failure == "hangs up in the body"
    log_in(alice=host)
    assert (len(first.queries), len(second.queries)) == (int(failure not in ("refuses", "is unreachable")), 1)


def test_faster_relay_is_chosen_and_once_lost_is_replaced_from_the_cache(lab, host, log_in, figure):
    slower, faster = lab.add_relay(), lab.add_relay()
    slower.delay(FAR_AWAY)
    log_in(alice=host)
    assert "alice" in faster.members() and not slower.heard("Register")

    slower.delay(0)
    start = time.monotonic()
    faster.tell("alice", "ServerQuit")
    wait_for(slower.members, "the login at the other relay")
    host.wait_for_status(Status.ONLINE)
    figure("move to a cached server", time.monotonic() - start)

    assert len(lab.indexes[0].queries) == 1 and len(slower.heard("NetRTTTest")) == 3
    assert slower.heard("Register")[0].fields(4)[3] == "0", "not a first login"
    assert first_lines(host.boxes) == ["Login Success!"]


@pytest.mark.parametrize("failure", ["sends it away", "does not answer"])
def test_login_goes_to_the_next_relay_when_the_best(lab, host, log_in, failure):
    best, other = lab.add_relay(), lab.add_relay()
    other.delay(FAR_AWAY)
    if failure == "sends it away":
        best.refusal = "56"
    else:
        best.ignored.add("Register")
        host.configure(loginTimerout=3000)
    log_in(alice=host)
    assert best.heard("Register") and "alice" in other.members()
    assert first_lines(host.boxes) == ["Login Success!"]


def test_second_login_of_an_account_kicks_the_first_out(relay, start_host, log_in):
    first, second = start_host(), start_host()
    assert first.VPNLogIn("Office", "Alice", "wonderland", None) == 1
    log_in(alice=second)
    first.wait_for_status(Status.KICKED_OUT)

    assert first.VPNLogOut() == 1
    assert relay.members() == {"alice": (second.pc.public_ip, 18800)}
    assert second.GetVPNStatus(0) == Status.ONLINE


@pytest.mark.parametrize("stage", ["NetRTTTest", "Register"])
def test_logout_during_a_login(relay, host, log_in, stage):
    relay.ignored.add("Register")
    assert host.VPNLogIn_Async(*ALICE, host.callback, host.notify_window()) == 1
    wait_for(lambda: relay.heard(stage), stage)
    assert host.VPNLogOut() == 1
    assert wait_for(lambda: host.posted, "the result") == [FAILED]
    assert host.GetVPNStatus(0) == Status.READY and not host.boxes

    relay.ignored.clear()
    log_in(bob=host)
    assert host.posted == [FAILED]


def test_client_left_by_a_timed_out_logout_does_not_overwrite_the_next_login(relay, host, log_in):
    host.ask("hold-box")
    assert host.LogInVPN(*ALICE, None, host.callback) == 1
    wait_for(lambda: host.boxes, "the worker to get stuck in the callback")
    assert host.LogOutVPN(Buffer(4, b"\0")) == 1
    log_in(bob=host)

    # Settings are written back in the order of their names, and this one is the last.
    host.configure(vendor="not written back")
    host.ask("release-box")
    wait_for(lambda: host.settings()["vendor"] != "not written back", "the old client's end")
    settings = host.settings()
    assert (settings["username"], settings["passwd"]) == ("bob", digest_form("builder"))
    assert host.GetVPNStatus(0) == Status.ONLINE


def test_instance_made_during_a_login_does_not_get_its_credentials(relay, host):
    host.ask("hold-box")
    assert host.LogInVPN(*ALICE, None, host.callback) == 1
    wait_for(lambda: host.boxes, "the worker to get stuck in the callback")
    login = host.begin("call", "LogInVPN", GROUP, "bob", "builder", None, None)
    host.wait_for_status(Status.READY)  # The login is now waiting for that worker.

    key, instance = r"SOFTWARE\Test\other", host.pointer()
    assert host.CreateInstance(key, instance, None) == 1
    host.ask("release-box")
    assert login.result(PATIENCE_SECONDS)[0] == 1
    assert (host.settings()["username"], host.settings(key).get("passwd")) == ("bob", None)


def test_library_may_be_freed_right_after_a_logout(relay, host, log_in):
    def free_and_load_again():
        host.unload()
        wait_for(lambda: not host.is_loaded(), "the last thread to let go of the library")
        host.load()

    # With the monitor thread still asleep.
    assert host.VPNLogIn_Async(*ALICE, None, host.notify_window()) == 1
    assert host.VPNLogOut() == 1
    free_and_load_again()
    assert wait_for(lambda: host.posted, "the result") == [FAILED]

    # With the worker thread stuck in the host.
    host.ask("hold-box")
    assert host.LogInVPN(*ALICE, None, host.callback) == 1
    wait_for(lambda: host.boxes, "the worker to get stuck in the callback")
    assert host.LogOutVPN(Buffer(4, b"\0")) == 1
    host.unload()
    assert host.is_loaded()
    host.ask("release-box")
    wait_for(lambda: not host.is_loaded(), "the worker to let go of the library")

    # With no thread left.
    host.load()
    log_in(bob=host)
    assert host.VPNLogOut() == 1
    free_and_load_again()
    assert host.quit() == 0


def test_settings_come_from_the_registry_and_go_back_to_it(lab, relay, start_host, log_in):
    long_value = "long " * 400
    host = start_host(LocalPortOffset=7, GUILanguage="English", Unknown="kept", Long=long_value)
    log_in(alice=host)
    assert relay.members()["alice"][1] == 18807
    assert relay.heard("Register")[0].fields(6)[5] == "English"
    server_port, local_port = Buffer(4), Buffer(4)
    host.GetLocalListenPort(SETTINGS_KEY, server_port, local_port)
    assert (server_port.number, local_port.number) == (relay.address[1], 18807)

    assert "heartBeatToPeersTxInterval" not in host.settings()
    assert host.VPNLogOut() == 1
    settings = host.settings()
    expected = {
        **{"groupname": GROUP, "username": "alice", "passwd": DIGEST, "UserKey2": str(relay.address[1])},
        **{"LocalPortOffset": "7", "GUILanguage": "English", "Unknown": "kept", "Long": long_value},
        **{"heartBeatToPeersTxInterval": "10000", "ForceForward": "0", "EnablePathAutoSelection": "1"},
    }
    assert {name: settings.get(name) for name in expected} == expected
    assert len(settings["UserKey1"]) == len("%s:%d;" % relay.address) and relay.address[0] not in settings["UserKey1"]


def test_no_log_shows_a_secret(relay, start_host, log_in):
    key = "key-7f3a9"
    host = start_host(IKeyValue=key)
    for switch in "EnableDebugPrintPkt", "QEL_EnableDebug":
        (host.pc.drive_c / switch).touch()
    host.SetVPNDebugLevel(2)
    log_in(alice=host)
    assert relay.heard("Register")[0].fields(3)[2] == DIGEST + key
    wait_for(lambda: b"Now Send heartbeat to TS Server" in host.pc.log(), "a line of debug level 2")
    assert host.VPNLogOut() == 1

    logs = b"".join(file.read_bytes() for file in host.pc.folder.iterdir() if file.suffix.lower() == ".log")
    assert b"Received auth result" in logs
    for secret in "wonderland", DIGEST[1:9], DIGEST[-8:], key:
        assert secret.encode() not in logs
