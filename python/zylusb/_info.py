"""Reading printer information on the calling thread's selected printer."""

from __future__ import annotations

import ctypes

from ._sdk import Sdk
from .errors import ZylusbError

# What a failed read is reported as when the printer itself reports nothing.
COMMUNICATION = 2600
# Codes of the lock wait and of an unrecognised printer, which stop a read.
_READ_BLOCKERS = (1500, 2000, 2504)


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
    reason = code.value if code.value in _READ_BLOCKERS or 2600 <= code.value <= 2605 else COMMUNICATION
    raise ZylusbError.from_code(reason, f"zylusb_getPrinterInfo(tag {tag})")
