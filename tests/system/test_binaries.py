"""What the two DLLs show to Windows and to a linker."""

import re
import subprocess

import pytest

from lab.world import ROOT

pytestmark = pytest.mark.win32

TOOLS = {"win32": "i686-w64-mingw32-", "win64": "x86_64-w64-mingw32-"}
FORMATS = {"win32": "pei-i386", "win64": "pei-x86-64"}
WINDOWS_DLLS = set(
    "advapi32 bcrypt crypt32 dbghelp gdi32 iphlpapi kernel32 msvcrt mswsock netapi32 ntdll user32 version wininet "
    "ws2_32".split()
)
EXPORTS = {
    "DLL_TARN.dll": re.findall(r"^\w+ TARN_CALL (\w+)\(", (ROOT / "Client/include/DLL_TARN.h").read_text(), re.M),
    "QELBase.dll": [
        "MD5Sum",
        "CreateShareMemLog",
        "ReleaseShareMemLog",
        "GetShareMemLogBuf",
        "AddItemToCircularStringBuffer",
    ],
}


@pytest.mark.parametrize("name", EXPORTS)
def test_exports_imports_and_version(name, pytestconfig):
    target = pytestconfig.option.target
    dll = ROOT / "build" / target / "bin" / name
    headers = subprocess.check_output([TOOLS[target] + "objdump", "--private-headers", dll], text=True)
    resources = subprocess.check_output([TOOLS[target] + "windres", "--output-format=rc", dll], text=True)

    assert f"file format {FORMATS[target]}" in headers
    name_table = headers.partition("[Ordinal/Name Pointer] Table\n")[2].partition("\n\n")[0]
    assert sorted(line.split()[-1] for line in name_table.splitlines()) == sorted(EXPORTS[name])
    imports = {imported.lower().removesuffix(".dll") for imported in re.findall(r"DLL Name: (\S+)", headers)}
    assert "kernel32" in imports and imports <= WINDOWS_DLLS
    assert "FILEVERSION 2, 5, 8, 0" in resources and "PRODUCTVERSION 2, 5, 8, 0" in resources
