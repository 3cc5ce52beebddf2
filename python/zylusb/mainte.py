"""Maintenance through ``libR7310Mainte.so``: firmware upgrade and the error log.

    from zylusb import mainte
    with mainte.Maintenance() as m:
        for entry in m.error_log("ZV000001"):
            print(entry)
        m.upgrade_firmware("ZV000001", main="main.bin", progress=print)

A maintenance session opens the library in download mode on the calling
thread and is used from that thread only. The maintenance library and
``libR7310usb.so`` share the device-access library in one process, so a
:class:`Maintenance` session and a :class:`zylusb.Kit` cannot be open at the
same time (the second one raises RuntimeError).
"""

from __future__ import annotations

import ctypes
import os
import threading
import time
import warnings
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Tuple, Union

from . import _library, _tags
from ._devices import no_printer_text
from ._info import ENGID_RECORD_SIZE, ERRLOG_ENTRY_SIZE, read_info
from ._results import Result
from ._sdk import Sdk
from ._slots import Slots, close_session, open_session
from .errors import PrinterNotFoundError, ZylusbError, result_text

PathLike = Union[str, "os.PathLike[str]"]
# Called with (component, bytes sent, bytes of the file) while a file goes
# out, and with (component, -1, 0) while the printer rewrites its flash.
FirmwareProgress = Callable[[str, int, int], None]

PRINTER_NOT_FOUND = Result.PRINTER_NOT_FOUND
PARAMETER_ERROR = Result.PARAMETER_ERROR

# The four programs in the order they are sent, with the download kind, the
# start offset and the piece size per zylusb_continue call (the USB program
# goes in pieces of 4096 with its last 64 bytes first; the others in pieces
# small enough for a lively progress report), and the component
# number of the firmware record the printer reports for each.
_PROGRAMS: Tuple[Tuple[str, int, int, int, int], ...] = (
    ("USB", 6, 0x4000, 4096, 6),
    ("MAIN", 1, 0, 16384, 2),
    ("DSP", 0, 0, 16384, 4),
    ("TABLE", 2, 0, 16384, 7),
)
_USB_TRAILER = 64
_USB_LIMIT = 0x10000
# While the printer rewrites its flash it reports an initialising state.
_REWRITING = range(Result.BUSY_STATE_FIRST, Result.BUSY_STATE_LAST + 1)


@dataclass(frozen=True)
class ErrorLogEntry:
    """One entry of the printer's error log (oldest first)."""

    category: int
    detail: int
    print_count: int


@dataclass(frozen=True)
class FirmwareRecord:
    """A firmware component as the printer reports it.

    ``version_text`` is the version as zylflash and the firmware files show
    it: the two version bytes in hex, "02.10". ``version_bytes`` are those
    raw bytes, (major, minor) = (0x02, 0x10) = (2, 16): compare versions by
    the text or by these bytes, never the bytes' decimal digits with the text.
    """

    name: str
    type: str
    date: str
    version_text: str
    version_bytes: Tuple[int, int]

    @staticmethod
    def from_record(raw: bytes) -> "FirmwareRecord":
        """A record of ``PINFTAG_ENGID`` (38 bytes: name 8, type 16, date 10, version 2, 2 more)."""
        major, minor = raw[34], raw[35]
        return FirmwareRecord(name=_text(raw[0:8]), type=_text(raw[8:24]), date=_text(raw[24:34]),
                              version_text=f"{major:02x}.{minor:02x}", version_bytes=(major, minor))

    @property
    def version(self) -> Tuple[int, int]:
        """The raw version bytes under their former name: use ``version_bytes``
        (or ``version_text`` to show them)."""
        warnings.warn("FirmwareRecord.version is the raw bytes (2, 16) of version '02.10'; use version_bytes, "
                      "or version_text to show it", DeprecationWarning, stacklevel=2)
        return self.version_bytes


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode("latin-1").rstrip()


class Maintenance:
    """A maintenance session over ``libR7310Mainte.so`` on the calling thread."""

    def __init__(self) -> None:
        self._sdk: Optional[Sdk] = None
        self._slots: Optional[Slots] = None
        self._thread = 0

    def __enter__(self) -> "Maintenance":
        self.open()
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def open(self) -> None:
        if self._slots is not None:
            raise RuntimeError("the maintenance session is already open")
        self._sdk, self._slots = open_session(_library.MAINTE, 1, open_call="zylusb_openDownload")
        self._thread = threading.get_ident()

    def close(self) -> None:
        if self._slots is None:
            return
        slots, self._slots = self._slots, None
        close_session(_library.MAINTE, slots)

    def _session(self) -> Sdk:
        if self._sdk is None or self._slots is None:
            raise RuntimeError("the maintenance session is not open")
        if threading.get_ident() != self._thread:
            raise RuntimeError("a maintenance session is used from the thread that opened it")
        return self._sdk

    def serials(self) -> List[str]:
        """The serial numbers of the attached printers, in the kit's order."""
        sdk = self._session()
        size = _tags.SERIAL_SIZE
        serials = (ctypes.c_uint8 * (_tags.MAX_PRINTERS * size))()
        count = sdk.fn("zylusb_listupPrinterSN")(serials)
        return [_text(bytes(serials[size * k:size * (k + 1)])) for k in range(min(count, _tags.MAX_PRINTERS))]

    def _select(self, sdk: Sdk, serial: Optional[str]) -> None:
        """Selects the printer with that serial number (None: the only one)."""
        known = self.serials()
        if not known:
            raise PrinterNotFoundError(PRINTER_NOT_FOUND, no_printer_text())
        if serial is None:
            if len(known) != 1:
                raise PrinterNotFoundError(PRINTER_NOT_FOUND, f"name the printer: {len(known)} attached")
            serial = known[0]
        raw = serial.encode("latin-1")
        if len(raw) > _tags.SERIAL_SIZE:
            raise ValueError(f"a serial number has at most {_tags.SERIAL_SIZE} characters")
        raw = raw.ljust(_tags.SERIAL_SIZE, b"\0")
        sdk.check("zylusb_selectPrinterSN", int.from_bytes(raw[:4], "little"), int.from_bytes(raw[4:], "little"))

    def error_log(self, serial: Optional[str] = None) -> List[ErrorLogEntry]:
        """The printer's error log, oldest entry first."""
        sdk = self._session()
        self._select(sdk, serial)
        block = read_info(sdk, _tags.InfoTag.ERRLOG, _tags.ERRLOG_SIZE)
        size = ERRLOG_ENTRY_SIZE
        count = min(block[0], (len(block) - 1) // size) if block else 0
        return [ErrorLogEntry(category=block[1 + size * k], detail=block[2 + size * k],
                              print_count=int.from_bytes(block[3 + size * k:7 + size * k], "little"))
                for k in range(count)]

    def clear_error_log(self, serial: Optional[str] = None) -> None:
        """Empties the printer's error log."""
        sdk = self._session()
        self._select(sdk, serial)
        sdk.check("zylusb_resetErrHistory")

    def firmware(self, serial: Optional[str] = None) -> Dict[int, FirmwareRecord]:
        """The firmware records of components 1-7 as the printer reports them."""
        sdk = self._session()
        self._select(sdk, serial)
        block = read_info(sdk, _tags.InfoTag.ENGID, _tags.ENGID_SIZE)
        size = ENGID_RECORD_SIZE
        records = {}
        for component in range(1, 8):
            raw = block[1 + size * (component - 1):1 + size * component]
            if len(raw) < size:
                break
            records[component] = FirmwareRecord.from_record(raw)
        return records

    def upgrade_firmware(self, serial: Optional[str] = None, *, usb: Optional[PathLike] = None,
                         main: Optional[PathLike] = None, dsp: Optional[PathLike] = None,
                         table: Optional[PathLike] = None, progress: Optional[FirmwareProgress] = None,
                         rewrite_timeout: float = 120.0) -> Dict[str, FirmwareRecord]:
        """Sends the given firmware files to one printer and waits for each rewrite.

        Files are sent in the order USB, MAIN, DSP, TABLE, as they are (the
        USB program with its last 64 bytes first, as the printer expects).
        After each file the printer rewrites its flash; the session waits
        until it reports ready again (at most ``rewrite_timeout`` seconds)
        instead of a fixed time. Returns the records the printer then
        reports for the programs sent ("USB", "MAIN", "DSP", "TABLE").
        """
        files = {"USB": usb, "MAIN": main, "DSP": dsp, "TABLE": table}
        data: Dict[str, bytes] = {}
        for name, path in files.items():
            if path is None:
                continue
            content = open(path, "rb").read()
            if name == "USB":
                if not _USB_TRAILER <= len(content) < _USB_LIMIT:
                    raise ZylusbError(PARAMETER_ERROR, f"{result_text(PARAMETER_ERROR)}: a USB program has "
                                      f"{_USB_TRAILER} to {_USB_LIMIT - 1} bytes, not {len(content)}")
                content = content[-_USB_TRAILER:] + content[:-_USB_TRAILER]
            elif not content:
                raise ZylusbError(PARAMETER_ERROR, f"{result_text(PARAMETER_ERROR)}: {path} is empty")
            data[name] = content
        if not data:
            raise ValueError("no firmware file given")
        sdk = self._session()
        self._select(sdk, serial)
        for name, kind, offset, piece, _component in _PROGRAMS:
            if name in data:
                self._send(sdk, name, kind, offset, piece, data[name], progress)
                self._wait_rewrite(sdk, name, rewrite_timeout, progress)
        records = self.firmware(serial)
        return {name: records[component] for name, _k, _o, _p, component in _PROGRAMS
                if name in data and component in records}

    @staticmethod
    def _send(sdk: Sdk, name: str, kind: int, offset: int, piece: int, content: bytes,
              progress: Optional[FirmwareProgress]) -> None:
        buffer = (ctypes.c_uint8 * len(content)).from_buffer_copy(content)
        sdk.check("zylusb_startDlMode", kind, offset, len(content))
        try:
            sent = 0
            if progress is not None:
                progress(name, 0, len(content))
            while sent < len(content):
                # The kit takes each piece from where the previous one ended.
                size = ctypes.c_uint32(min(piece, len(content) - sent))
                wanted = size.value
                sdk.check("zylusb_continue", buffer, ctypes.byref(size), fallback=Result.USB_ERROR)
                if size.value != wanted:
                    raise ZylusbError.from_code(Result.USB_ERROR, "zylusb_continue")
                sent += size.value
                if progress is not None:
                    progress(name, sent, len(content))
        finally:
            sdk.check("zylusb_endDlMode")

    @staticmethod
    def _wait_rewrite(sdk: Sdk, name: str, timeout: float, progress: Optional[FirmwareProgress]) -> None:
        deadline = time.monotonic() + timeout
        while True:
            code = ctypes.c_uint16(0)
            sdk.fn("zylusb_status")(ctypes.byref(code))
            if code.value not in _REWRITING:
                if code.value not in (Result.SUCCESS, Result.BUSY):
                    raise ZylusbError.from_code(code.value, "zylusb_status")
                return
            if time.monotonic() >= deadline:
                raise TimeoutError(f"the printer is still rewriting its {name} program after {timeout} s")
            if progress is not None:
                progress(name, -1, 0)
            time.sleep(0.2)
