"""Reading printer information on the calling thread's selected printer."""

from __future__ import annotations

import ctypes

from ._results import Result
from ._sdk import Sdk
from .errors import ZylusbError

# What a failed read is reported as when the printer itself reports nothing.
COMMUNICATION = Result.USB_ERROR
# Codes of the lock wait and of an unrecognised printer, which stop a read.
_READ_BLOCKERS = (Result.USED_BY_ANOTHER_PROCESS, Result.NOT_RECOGNIZED, Result.UNDEFINED_ERROR)

# Layouts inside the blocks (their whole sizes are the header's, in _tags):
# a paper block is a count byte and up to 10 entries of 10 bytes, a firmware
# block a count byte and 38-byte records, an error-log block a count byte
# and 6-byte entries.
PAPER_ENTRY_SIZE = 10
PAPER_ENTRIES_MAX = 10
ENGID_RECORD_SIZE = 38
ERRLOG_ENTRY_SIZE = 6


def read_info(sdk: Sdk, tag: int, size: int) -> bytes:
    """The block of ``tag`` (``size`` bytes at most) from the selected printer.

    ``zylusb_getPrinterInfo`` reports no code. It fails when the printer's
    lock cannot be had or the printer cannot be reached, and reads on in
    every other printer state; so when it fails, ``zylusb_status`` is asked
    and its code is the reason if it is one of those, else the read itself
    failed: a communication error.
    """
    buffer = (ctypes.c_uint8 * size)()
    length = ctypes.c_uint32(size)
    if sdk.fn("zylusb_getPrinterInfo")(tag, buffer, ctypes.byref(length)):
        return bytes(buffer[:length.value])
    code = ctypes.c_uint16(0)
    sdk.fn("zylusb_status")(ctypes.byref(code))
    blocked = code.value in _READ_BLOCKERS or Result.USB_ERROR <= code.value <= Result.USB_ERROR_LAST
    reason = code.value if blocked else COMMUNICATION
    raise ZylusbError.from_code(reason, f"zylusb_getPrinterInfo(tag {tag})")
