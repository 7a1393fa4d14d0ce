"""Tests of the built library in the lab. Each test has a whole network to itself."""

import contextlib
import os
from concurrent.futures import ThreadPoolExecutor

import pytest

pytest.register_assert_rewrite("driver", "peers")

from driver import GROUP, Driver
from peers import Peer

from lab.network import Router
from lab.world import Lab

LOG_TAIL_BYTES = 6000


def pytest_addoption(parser):
    parser.addoption("--target", choices=["win64", "win32"], default="win64", help="the build to test")
    parser.addoption("--soak", action="store_true", help="run the soak tests at their full length")


def pytest_xdist_auto_num_workers(config):
    return 0 if config.option.target == "win32" else min(2 * len(os.sched_getaffinity(0)), 16)


def pytest_collection_modifyitems(config, items):
    if config.option.target == "win32":
        config.hook.pytest_deselected(items=[item for item in items if not item.get_closest_marker("win32")])
        items[:] = [item for item in items if item.get_closest_marker("win32")]
    items.sort(key=lambda item: not item.get_closest_marker("slow"))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item):
    report = (yield).get_result()
    if report.failed and (lab := getattr(item, "funcargs", {}).get("lab")):
        for pc in lab.pcs:
            report.sections.append((f"QEL.LOG of {pc.node.ip}", pc.log()[-LOG_TAIL_BYTES:].decode("latin-1")))
            report.sections.append((f"Programs of {pc.node.ip}", pc.printed()))
            if (crash := pc.folder / "ERRORLOG.TXT").exists():
                report.sections.append((f"ERRORLOG.TXT of {pc.node.ip}", crash.read_text("latin-1")[-LOG_TAIL_BYTES:]))


def pytest_terminal_summary(terminalreporter):
    for report in terminalreporter.getreports("passed"):
        for name, text in report.user_properties:
            terminalreporter.line(f"Measured: {name}: {text}")


@pytest.fixture
def figure(record_property):
    """Records a duration for the summary. No test asserts one."""
    return lambda name, seconds: record_property(name, f"{seconds:.2f} s")


@pytest.fixture
def lab(tmp_path, pytestconfig):
    with Lab(tmp_path, pytestconfig.option.target) as lab:
        yield lab


@pytest.fixture
def relay(lab):
    return lab.add_relay()


@pytest.fixture
def start_host(lab):
    """Starts a driver on a new PC, public or behind a router, with those settings in its registry."""

    def start(behind: Router | None = None, **settings) -> Driver:
        driver = Driver(lab.add_pc(behind))
        # Looking for a router that is not there would only slow the logout down.
        driver.configure(**{"EnableUPNPAutoPortMapping": 0} | settings)
        return driver

    return start


@pytest.fixture
def host(start_host):
    return start_host()


@pytest.fixture
def log_in(lab):
    """`log_in(alice=one, bob=other)` logs those drivers in as those users, all at once."""

    def one(user: str, driver: Driver):
        driver.user = user
        assert driver.VPNLogIn(GROUP, user, lab.users.find(GROUP, user).password, driver.callback) == 1, driver.boxes

    def all_at_once(**drivers: Driver):
        with ThreadPoolExecutor() as threads:
            list(threads.map(one, drivers, drivers.values()))

    return all_at_once


@pytest.fixture
def alice_and_bob(lab, log_in):
    """Logs two drivers in, and makes peers of them that have not met yet."""

    def make(one: Driver, other: Driver) -> tuple[Peer, Peer]:
        log_in(alice=one, bob=other)
        return tuple(lab.enter_context(contextlib.closing(Peer(driver))) for driver in (one, other))

    return make
