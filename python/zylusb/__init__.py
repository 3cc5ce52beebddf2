"""The ZYL-R7310 printer kit from Python.

    import zylusb
    with zylusb.Kit() as kit:
        p = kit.printers()[0]
        p.print_image(bytes(1844 * 1240 * 3), copies=1)   # raw RGB bytes of the page
        p.print_image("photo.jpg")                          # with the extra "images" (numpy, Pillow)

ctypes over ``libR7310usb.so`` (and ``libR7310Mainte.so`` for
:mod:`zylusb.mainte`), found through ``ZYLUSB_LIBRARY``, the installed
location or a build tree beside the package. Every failure raises
:class:`ZylusbError` with the kit's result code and text; :class:`Result`
names every code and :class:`InfoTag` every printer-information tag (both
``IntEnum``, generated from the kit's public headers). numpy and Pillow
are optional (pip extras ``arrays`` and ``images``): listing printers,
reading their state and printing raw RGB bytes need neither, and a call that
needs one raises :class:`MissingDependencyError` naming it.
"""

from ._library import LibraryNotFoundError
from ._results import Result
from ._tags import InfoTag
from ._version import __version__
from .errors import (
    CommunicationError,
    MissingDependencyError,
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
    "InfoTag",
    "JobSlot",
    "Kit",
    "LibraryNotFoundError",
    "MissingDependencyError",
    "Paper",
    "PaperOutError",
    "Printer",
    "PrinterBusyError",
    "PrinterFaultError",
    "PrinterNotFoundError",
    "Result",
    "Status",
    "ZylusbError",
    "result_name",
    "result_text",
]
