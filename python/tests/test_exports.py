"""Every export's prototype matches the libraries: names against their
dynamic symbols, ctypes types against what the package applied."""

from __future__ import annotations

import ctypes
import os
import subprocess

import pytest

from zylusb import LibraryNotFoundError, _library
from zylusb._exports import EXPORTS
from virtual_printer import tool_env


def _library_path(name: str) -> str:
    lib = _library.load(name)
    return lib._name


def _dynamic_symbols(path: str):
    done = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, timeout=60,
                          env=tool_env(), check=True)
    # Every defined dynamic symbol: the libraries export their table and nothing else.
    return {line.split()[-1] for line in done.stdout.splitlines() if line.strip()}


@pytest.mark.parametrize("name, count", [(_library.USB, 29), (_library.MAINTE, 67)])
def test_prototypes_cover_exactly_the_exports_of_each_library(name, count):
    path = _library_path(name)
    exported = _dynamic_symbols(path)
    table = set(_library.exports_of(name))
    assert len(table) == count
    assert exported == table, f"{path}: only exported {sorted(exported - table)}, only in the table {sorted(table - exported)}"


@pytest.mark.parametrize("name", [_library.USB, _library.MAINTE])
def test_loaded_functions_carry_the_table_prototypes(name):
    lib = _library.load(name)
    rows = {row[0]: row for row in EXPORTS}
    for export in _library.exports_of(name):
        _, _ordinal, _library_name, restype, args = rows[export]
        function = getattr(lib, export)
        assert function.restype is restype, export
        assert list(function.argtypes) == [t for _, t in args], export
    # The 16-bit codes and 8-bit ids keep their widths.
    assert lib.zylusb_selectPrinter.restype is ctypes.c_uint8
    assert lib.zylusb_listupPrinter.restype is ctypes.c_uint16


def test_a_missing_library_names_what_was_tried(tmp_path, monkeypatch):
    monkeypatch.setenv("ZYLUSB_LIBRARY", str(tmp_path / "nowhere"))
    with pytest.raises(LibraryNotFoundError) as raised:
        _library.load(_library.USB)
    assert str(tmp_path / "nowhere") in str(raised.value) and "ZYLUSB_LIBRARY" in str(raised.value)
    # A directory without the maintenance library: the file it looked for is named.
    (tmp_path / "dir").mkdir()
    monkeypatch.setenv("ZYLUSB_LIBRARY", str(tmp_path / "dir"))
    with pytest.raises(LibraryNotFoundError, match="libR7310Mainte.so"):
        _library.load(_library.MAINTE)


def test_library_is_found_beside_a_configured_file(monkeypatch):
    usb = _library_path(_library.USB)
    monkeypatch.setenv("ZYLUSB_LIBRARY", usb)
    assert os.path.dirname(_library.load(_library.MAINTE)._name) == os.path.dirname(usb)
