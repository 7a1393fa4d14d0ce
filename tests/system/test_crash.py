"""A fault on one of the library's threads. The kinds of fault and the report's text are in tests/unit/crash."""

import re
import struct

import pytest
from driver import GROUP

from lab.world import PATIENCE_SECONDS, wait_for

ACCESS_VIOLATION = 0xC0000005
EXCEPTION_STREAM = 6


def exception_code_in(dump: bytes) -> int:
    signature, _, count, directory = struct.unpack_from("<4sIII", dump)
    assert signature == b"MDMP"
    streams = {kind: at for kind, _, at in struct.iter_unpack("<III", dump[directory : directory + 12 * count])}
    _thread, _, code = struct.unpack_from("<III", dump, streams[EXCEPTION_STREAM])
    return code


@pytest.mark.win32
def test_fault_in_a_host_callback_is_reported_and_then_reaches_the_host(lab, relay, host):
    folder = host.pc.folder
    host.configure(r"SOFTWARE\zorva\QELClient", ZoClientId="123456789")
    host.ask("note-faults")
    (callback,) = host.ask("faulting-callback")

    host.begin("call", "VPNLogIn", GROUP, "alice", lab.users.find(GROUP, "alice").password, callback)
    host.process.wait(PATIENCE_SECONDS)

    assert int((folder / "filtered.txt").read_text(), 16) == ACCESS_VIOLATION
    assert exception_code_in((folder / "CRASH.DMP").read_bytes()) == ACCESS_VIOLATION

    report = (folder / "ERRORLOG.TXT").read_bytes().decode("latin-1")
    assert report.startswith("driver caused an Access Violation (0xc0000005) \r\nin module driver.exe at ")
    assert "\r\nException handler called in DLL_TARN - WorkerThreadProc.\r\n" in report
    assert report.endswith("\r\n===== [end of ERRORLOG.TXT] =====\r\n")
    (library,) = (entry for entry in report.split("\r\nModule ") if "\\DLL_TARN.dll\r\n" in entry)
    assert re.search(r"FileVer:    2\.5\.8\.\d+\r\n   ProdVer:    2\.5\.8\.\d+\r\n", library)

    restarted = folder / "restarted.txt"
    command_line = wait_for(lambda: restarted.exists() and restarted.read_text(), "the host to be started again")
    program = "Z:" + str(folder / "driver.exe").replace("/", "\\")
    assert command_line == f'"{program}" -CrashReport 123456789 QEL.log '
