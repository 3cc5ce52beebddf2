"""One form of the firmware version: zylflash, the library and the package
read the same printer and agree.

zylflash shows each program's version as its two bytes in hex ("02.10");
the library hands out the raw bytes (PINFTAG_ENGID); the package offers the
text as zylflash shows it and the bytes as ``version_bytes``. Versions are
chosen whose hex and decimal forms differ, so that a decimal rendering of
the bytes cannot pass.
"""

from __future__ import annotations

import ctypes
import re
import subprocess
import warnings
from typing import Dict, Tuple

import pytest

from zylusb import _library, mainte
from virtual_printer import SOURCE_ROOT, VirtualPrinter, program, tool_env

SERIAL = "ZVFWVER1"
# Program -> the version given to make-firmware ("MM.mm", hex bytes).
VERSIONS = {"USB": "02.10", "MAIN": "03.1a", "DSP": "0a.ff", "TABLE": "10.01"}
# Where each program's record is in PINFTAG_ENGID: after the count byte,
# 38 bytes per component; the version is bytes 34 and 35 of a record.
COMPONENTS = {"MAIN": 2, "DSP": 4, "USB": 6, "TABLE": 7}
ENGID, ENGID_SIZE, RECORD_SIZE = 3, 267, 38
ZERO_WAITS = "[TIME]\nUSB_WAIT_TIME=0\nMAIN_WAIT_TIME=0\nDSP_WAIT_TIME=0\nTABLE_WAIT_TIME=0\nDISP_WAIT_TIME=0\n"


@pytest.fixture
def upgraded(printers, work_dir, tmp_path):
    """A third printer beside the session's two, upgraded by zylflash (only
    it: --serial); yields zylflash's output."""
    device_dir = printers[0].device_dir
    printer = VirtualPrinter(device_dir, SERIAL, work_dir)
    try:
        files = tmp_path / "firmware"
        subprocess.run([str(SOURCE_ROOT / "scripts" / "make-firmware"), "--date", "2026/12/01",
                        *[arg for name, ver in VERSIONS.items() for arg in (f"--{name.lower()}-version", ver)],
                        str(files)], check=True, capture_output=True, timeout=120, env=tool_env())
        ini = (files / "upgrade.ini").read_text()
        (files / "upgrade.ini").write_text(ini[:ini.index("[TIME]")] + ZERO_WAITS)
        flash = subprocess.run([program("ZYL_ZYLFLASH", "zylflash"), "--serial", SERIAL, "upgrade.ini"], cwd=files,
                               capture_output=True, timeout=300, stdin=subprocess.DEVNULL,
                               env=tool_env({"QORUSB_DEVICE_DIR": str(device_dir)}))
        output = flash.stdout.decode("utf-8", "replace")
        assert flash.returncode == 0, output + flash.stderr.decode("utf-8", "replace")
        yield output
    finally:
        printer.stop()


def _zylflash_versions(output: str) -> Dict[str, str]:
    """The "Version = ..." line under each program's heading."""
    found = re.findall(r"----- (\w+) -----\n(?:.*\n){3}Version += (\S+) \n", output)
    return dict(found)


def _library_version_bytes(serial: str) -> Dict[str, Tuple[int, int]]:
    """The raw version bytes of each program, read with the library's own calls."""
    lib = _library.load(_library.MAINTE)
    code = ctypes.c_uint16()
    assert lib.zylusb_openDownload(-1, ctypes.byref(code)), code.value
    try:
        listed = (ctypes.c_uint8 * (128 * 8))()
        assert lib.zylusb_listupPrinterSN(listed) >= 1
        raw = serial.encode().ljust(8, b"\0")
        assert lib.zylusb_selectPrinterSN(int.from_bytes(raw[:4], "little"), int.from_bytes(raw[4:], "little"),
                                          ctypes.byref(code)) and code.value == 0
        block = (ctypes.c_uint8 * ENGID_SIZE)()
        length = ctypes.c_uint32(ENGID_SIZE)
        assert lib.zylusb_getPrinterInfo(ENGID, block, ctypes.byref(length)) and length.value == ENGID_SIZE
    finally:
        lib.zylusb_close()
    at = {name: 1 + RECORD_SIZE * (component - 1) for name, component in COMPONENTS.items()}
    return {name: (block[start + 34], block[start + 35]) for name, start in at.items()}


def test_zylflash_the_library_and_the_package_show_one_firmware_version(upgraded):
    shown = _zylflash_versions(upgraded)
    assert shown == VERSIONS

    raw = _library_version_bytes(SERIAL)
    assert raw == {name: (int(text[:2], 16), int(text[3:], 16)) for name, text in VERSIONS.items()}

    with mainte.Maintenance() as session:
        records = session.firmware(SERIAL)
    package = {name: records[component] for name, component in COMPONENTS.items()}
    assert {name: record.version_text for name, record in package.items()} == shown
    assert {name: record.version_bytes for name, record in package.items()} == raw
    # The text comes first where a record is shown.
    assert repr(package["USB"]).index("version_text='02.10'") < repr(package["USB"]).index("version_bytes=(2, 16)")

    # The former name still answers, with the raw bytes, and says what to use.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert package["USB"].version == (2, 16)
    assert [w.category for w in caught] == [DeprecationWarning] and "version_text" in str(caught[0].message)
