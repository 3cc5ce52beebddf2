"""The ZYL-R7310 printer kit from Python.

    import numpy as np, zylusb
    with zylusb.Kit() as kit:
        p = kit.printers()[0]
        p.print_image(np.zeros((1240, 1844, 3), np.uint8), copies=1)

ctypes over ``libR7310usb.so`` (and ``libR7310Mainte.so`` for
:mod:`zylusb.mainte`), found through ``ZYLUSB_LIBRARY``, the installed
location or a build tree beside the package. Every failure raises
:class:`ZylusbError` with the kit's result code and text.
"""

from ._library import LibraryNotFoundError
from .errors import (
    CommunicationError,
    PaperOutError,
    PrinterBusyError,
    PrinterFaultError,
    PrinterNotFoundError,
    ZylusbError,
    result_name,
    result_text,
)
from .kit import JobSlot, Kit, Paper, Printer, Status

__all__ = [
    "CommunicationError",
    "JobSlot",
    "Kit",
    "LibraryNotFoundError",
    "Paper",
    "PaperOutError",
    "Printer",
    "PrinterBusyError",
    "PrinterFaultError",
    "PrinterNotFoundError",
    "Status",
    "ZylusbError",
    "result_name",
    "result_text",
]

__version__ = "0.1.0"
