"""Maintenance through libR7310Mainte.so against a virtual printer."""

from __future__ import annotations

import time
from pathlib import Path

import pytest

import zylusb
from zylusb import mainte
from conftest import SERIALS
from virtual_printer import VirtualPrinter


def _firmware(path: Path, size: int, name: str, kind: str, major: int, minor: int) -> Path:
    """A firmware file ending in the record the printer keeps ("ZYLFWINF" trailer)."""
    body = bytes((i * 13 + size) & 0xFF for i in range(size - 64))
    record = b"ZYLFWINF" + name.encode().ljust(8, b"\0") + kind.encode().ljust(16, b"\0") + b"2026/12/01"
    record += bytes([major, minor, 0, 0])
    path.write_bytes(body + record.ljust(64, b"\0"))
    return path


def test_firmware_upgrade_reports_progress_and_the_new_versions(printers, tmp_path):
    files = {
        "usb": _firmware(tmp_path / "usb.bin", 10000, "USBCTRL", "USB CONTROLLER", 0x02, 0x21),
        "main": _firmware(tmp_path / "main.bin", 150000, "MAINPRG", "MAIN PROGRAM", 0x03, 0x02),
        "dsp": _firmware(tmp_path / "dsp.bin", 20000, "DSPPRG", "DSP PROGRAM", 0x04, 0x03),
        "table": _firmware(tmp_path / "table.bin", 5000, "TABLESET", "TABLE DATA", 0x05, 0x04),
    }
    seen = []
    with mainte.Maintenance() as m:
        assert sorted(m.serials()) == sorted(SERIALS)
        versions = m.upgrade_firmware(SERIALS[1], progress=lambda *a: seen.append(a), **files)
        records = m.firmware(SERIALS[1])
    assert {k: v.version_text for k, v in versions.items()} == {
        "USB": "02.21", "MAIN": "03.02", "DSP": "04.03", "TABLE": "05.04"}
    assert versions["USB"].version_bytes == (0x02, 0x21)
    assert (records[2].name, records[2].type, records[2].date) == ("MAINPRG", "MAIN PROGRAM", "2026/12/01")
    # Every file from 0 to its size, in pieces (the USB program's of 4096 bytes).
    pieces = {"USB": (10000, 4096), "MAIN": (150000, 16384), "DSP": (20000, 16384), "TABLE": (5000, 16384)}
    assert [a[0] for a in seen if a[1] == 0] == ["USB", "MAIN", "DSP", "TABLE"]
    for component, (size, piece) in pieces.items():
        reports = [a[1:] for a in seen if a[0] == component and a[1] >= 0]
        assert reports == [(sent, size) for sent in [*range(0, size, piece), size]]


def test_firmware_upgrade_waits_while_the_printer_rewrites(printers, work_dir, tmp_path):
    # A printer that takes 1.5 s to rewrite its flash reports initialising meanwhile.
    slow = VirtualPrinter(printers[0].device_dir, "ZVPYSLOW", work_dir, extra=["--flash-ms", "1500"])
    try:
        main = _firmware(tmp_path / "main.bin", 8192, "MAINPRG", "MAIN PROGRAM", 0x07, 0x01)
        seen = []
        with mainte.Maintenance() as m:
            started = time.monotonic()
            versions = m.upgrade_firmware(slow.serial, main=main, progress=lambda *a: seen.append(a))
            assert time.monotonic() - started >= 1.0
            assert versions["MAIN"].version_bytes == (7, 1) and ("MAIN", -1, 0) in seen
            with pytest.raises(TimeoutError):
                m.upgrade_firmware(slow.serial, main=main, rewrite_timeout=0.3)
    finally:
        slow.stop()


def test_error_log_reads_and_clears(printers):
    vp = printers[0]
    vp.control("state", "error", "6", "5")
    vp.control("state", "ready")
    with mainte.Maintenance() as m:
        log = m.error_log(vp.serial)
        assert log and (log[-1].category, log[-1].detail) == (6, 5)
        m.clear_error_log(vp.serial)
        assert m.error_log(vp.serial) == []


def test_unusable_firmware_files_are_refused_before_anything_is_sent(printers, tmp_path):
    vp = printers[0]
    tiny = tmp_path / "usb.bin"
    tiny.write_bytes(bytes(63))
    downloads = _download_counts(vp)
    with mainte.Maintenance() as m:
        with pytest.raises(zylusb.ZylusbError) as raised:
            m.upgrade_firmware(vp.serial, usb=tiny)
        assert raised.value.code == 1006
        with pytest.raises(ValueError):
            m.upgrade_firmware(vp.serial)
    assert _download_counts(vp) == downloads


def _download_counts(vp):
    stats = dict(item.split("=", 1) for item in vp.control("stats").split()[1:])
    return [stats.get(k, "0") for k in ("downloads", "Update_Command", "USB_firmware_download_command")]
