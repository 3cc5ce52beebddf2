"""The libraries' file names and loader class on each system, with the
system faked: no library is loaded (a fake loader records what it was asked
for), so the Windows choices are checked on Linux too."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import List, Tuple

import pytest

from zylusb import LibraryNotFoundError, _library
from zylusb._exports import EXPORTS


class _FakeLibrary:
    """Stands in for ctypes.CDLL / ctypes.WinDLL: records the class and the
    path; a bare name (Windows' own DLL search) is not found."""

    loaded: List[Tuple[str, str]] = []

    def __init__(self, path: str) -> None:
        if not os.path.isabs(path):
            raise OSError(f"{path}: not found by the system's search")
        _FakeLibrary.loaded.append((type(self).__name__, path))
        self._name = path

    def __getattr__(self, export: str):
        function = type("Function", (), {})()
        self.__dict__[export] = function
        return function


class WinDLL(_FakeLibrary):
    pass


class CDLL(_FakeLibrary):
    pass


@pytest.fixture
def system(monkeypatch):
    """fake(platform, bits): this process as seen by the package."""
    _FakeLibrary.loaded = []
    monkeypatch.setattr(ctypes, "WinDLL", WinDLL, raising=False)
    monkeypatch.setattr(ctypes, "CDLL", CDLL)

    def fake(platform: str, bits: int) -> None:
        monkeypatch.setattr(sys, "platform", platform)
        monkeypatch.setattr(_library, "_pointer_bits", lambda: bits)

    return fake


@pytest.mark.parametrize("platform, bits, usb, mainte, loader", [
    ("linux", 64, "libR7310usb.so", "libR7310Mainte.so", "CDLL"),
    ("linux", 32, "libR7310usb.so", "libR7310Mainte.so", "CDLL"),
    # 32-bit Windows: the exports are __stdcall, the callee pops the arguments.
    ("win32", 32, "R7310usb.dll", "R7310Mainte.dll", "WinDLL"),
    ("win32", 64, "R7310usb.dll", "R7310Mainte.dll", "CDLL"),
])
def test_names_and_loader_of_each_system(system, tmp_path, monkeypatch, platform, bits, usb, mainte, loader):
    system(platform, bits)
    assert (_library.file_name(_library.USB), _library.file_name(_library.MAINTE)) == (usb, mainte)
    assert _library.loader_name() == loader

    # Loaded from ZYLUSB_LIBRARY with that class, under that name, with
    # every prototype of the table applied.
    for name in (usb, mainte):
        (tmp_path / name).write_bytes(b"")
    monkeypatch.setenv("ZYLUSB_LIBRARY", str(tmp_path / usb))
    lib = _library.load(_library.MAINTE)
    assert _FakeLibrary.loaded == [(loader, str(tmp_path / mainte))]
    for export, _ordinal, _which, restype, args in EXPORTS:
        assert getattr(lib, export).restype is restype, export
        assert getattr(lib, export).argtypes == [t for _, t in args], export


@pytest.mark.parametrize("bits, preset", [(32, "windows-x86"), (64, "windows-x64")])
def test_windows_searches_the_dll_search_then_its_build_tree(system, monkeypatch, bits, preset):
    system("win32", bits)
    monkeypatch.delenv("ZYLUSB_LIBRARY", raising=False)
    # The package as if in a checkout at /nowhere.
    monkeypatch.setattr(_library, "__file__", "/nowhere/python/zylusb/_library.py")
    with pytest.raises(LibraryNotFoundError) as raised:
        _library.load(_library.USB)
    tried = raised.value.tried
    assert tried[0].startswith("R7310usb.dll: ")
    assert tried[1:] == [f"/nowhere/build/{preset}/bin/R7310usb.dll: no such file"]
    assert "R7310usb.dll not found" in str(raised.value)
