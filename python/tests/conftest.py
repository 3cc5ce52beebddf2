"""Fixtures: virtual printers started for the session and stopped after.

- ``printers``: two printers (ZVPY0001, ZVPY0002) in one device directory,
  which QORUSB_DEVICE_DIR names for the package under test.
- ``reference``: a third printer in a directory of its own, on which
  examples/print_photo prints the same photos for comparison.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Iterator, List

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from virtual_printer import VirtualPrinter, program, tool_env  # noqa: E402

SERIALS = ("ZVPY0001", "ZVPY0002")


@pytest.fixture(scope="session")
def work_dir() -> Iterator[Path]:
    path = Path(tempfile.mkdtemp(prefix="zylusb-py-"))
    yield path
    if os.environ.get("ZYL_KEEP_TEST_DIRS") != "1":
        shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="session")
def printers(work_dir: Path) -> Iterator[List[VirtualPrinter]]:
    device_dir = work_dir / "devices"
    device_dir.mkdir()
    os.environ["QORUSB_DEVICE_DIR"] = str(device_dir)
    started: List[VirtualPrinter] = []
    try:
        for serial in SERIALS:
            started.append(VirtualPrinter(device_dir, serial, work_dir))
        yield started
    finally:
        for printer in started:
            printer.stop()


@pytest.fixture(scope="session")
def reference(work_dir: Path) -> Iterator[VirtualPrinter]:
    device_dir = work_dir / "reference-devices"
    device_dir.mkdir()
    printer = VirtualPrinter(device_dir, "ZVREF001", work_dir)
    try:
        yield printer
    finally:
        printer.stop()


def print_photo(reference: VirtualPrinter, photo: Path, *options: str) -> dict:
    """Prints ``photo`` (PNG) with examples/print_photo on the reference
    printer; returns the page's record."""
    before = reference.pages()
    done = subprocess.run([program("ZYL_PRINT_PHOTO", "print_photo"), *options, str(photo)], capture_output=True,
                          text=True, timeout=180, env=tool_env({"QORUSB_DEVICE_DIR": str(reference.device_dir)}))
    assert done.returncode == 0, done.stdout + done.stderr
    return reference.wait_pages(before, 1)[0]
