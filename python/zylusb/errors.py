"""Result codes and the exceptions that carry them.

Every failure of the kit reaches Python as a :class:`ZylusbError` with the
kit's 16-bit result code and the code's text from the public result table
(``include/zylusb_result.h``; codes without a text there have ``text`` None).
Callers catch the groups they can act on:

- :class:`PrinterBusyError`: the printer or its job slots are taken for now
  (1500, 1502, 2100-2107, 2200-2212, 8000); try again later.
- :class:`PaperOutError`: "No Paper" (2305); load paper and print again.
- :class:`PrinterFaultError`: other states that need a person at the printer
  (ribbon, jam, cover, cards, serviceman call: 2306-2500; "No Paper" is its
  subclass :class:`PaperOutError`).
- :class:`CommunicationError`: the printer cannot be reached or answered
  wrongly (1004, 2600-2605).
- :class:`PrinterNotFoundError`: no such printer, or it has gone (1008, 2000).

When no printer is found at all, the message names the device directory
searched (``no printer found in /run/qorusb (...)``). A call that needs an
optional package that is not installed (numpy, Pillow) raises
:class:`MissingDependencyError`, an ImportError naming the package and the
pip extra that brings it.
"""

from __future__ import annotations

from typing import Dict, Optional, Tuple, Type

from ._results import RESULT_CODES, RESULT_RANGES

_TEXTS: Dict[int, str] = {code: text for _, code, text in RESULT_CODES}
_NAMES: Dict[int, str] = {code: name for name, code, _ in RESULT_CODES}
_RANGES: Dict[str, Tuple[int, int]] = {name: (first, last) for name, first, last in RESULT_RANGES}
_CODES: Dict[str, int] = {name: code for name, code, _ in RESULT_CODES}


def result_text(code: int) -> Optional[str]:
    """The text of a result code from the public result table, or None."""
    return _TEXTS.get(code)


def result_name(code: int) -> Optional[str]:
    """The header's name of a result code (``ZYLUSB_NO_PAPER``), or None."""
    if code == 0:
        return "ZYLUSB_SUCCESS"
    name = _NAMES.get(code)
    if name is not None:
        return name
    for range_name, (first, last) in _RANGES.items():
        if first <= code <= last:
            return f"{range_name}_FIRST+{code - first}"
    return None


class ZylusbError(Exception):
    """A call of the kit failed with a result code.

    ``code`` is the kit's result code, ``text`` its text from the public
    result table (None for codes that have none), ``call`` the export that
    reported it when known.
    """

    def __init__(self, code: int, text: Optional[str] = None, call: Optional[str] = None) -> None:
        self.code = int(code)
        self.text = text if text is not None else result_text(self.code)
        self.call = call
        super().__init__(self.code, self.text)

    def __str__(self) -> str:
        where = f"{self.call}: " if self.call else ""
        what = self.text if self.text is not None else (result_name(self.code) or "no text")
        return f"{where}{what} ({self.code})"

    @staticmethod
    def from_code(code: int, call: Optional[str] = None) -> "ZylusbError":
        """The error of the group that ``code`` belongs to."""
        return error_class(code)(code, None, call)


class PrinterBusyError(ZylusbError):
    """The printer, a job slot or the printer's lock is taken for now."""


class PrinterFaultError(ZylusbError):
    """The printer reports a state that needs a person (ribbon, jam, cover, ...)."""


class PaperOutError(PrinterFaultError):
    """The printer has no paper ("No Paper")."""


class CommunicationError(ZylusbError):
    """The printer could not be reached, or its answer was wrong."""


class PrinterNotFoundError(ZylusbError):
    """No printer with that number, or the selected printer has gone."""


class MissingDependencyError(ImportError):
    """An optional package the call needs is not installed.

    ``name`` is the package (``numpy``, ``Pillow``), ``extra`` the pip extra
    of zylusb that installs it. Raw RGB bytes, listing printers and reading
    their state need neither.
    """

    _DEBIAN = {"numpy": "python3-numpy", "Pillow": "python3-pil"}

    def __init__(self, package: str, extra: str, needed_for: str) -> None:
        self.extra = extra
        debian = self._DEBIAN.get(package, package)
        super().__init__(f"{needed_for} needs {package}, which is not installed: pip install 'zylusb[{extra}]' "
                         f"(with Debian's python3: apt install {debian}, in a venv made with "
                         f"--system-site-packages)", name=package)


def _span(name: str) -> Tuple[int, int]:
    return _RANGES[name]


def _one(name: str) -> Tuple[int, int]:
    return (_CODES[name], _CODES[name])


# Which codes belong to which group, checked in order (first match wins);
# the ranges are the header's, so the groups follow the table.
_GROUPS: Tuple[Tuple[Tuple[int, int], Type[ZylusbError]], ...] = (
    (_one("ZYLUSB_NO_PAPER"), PaperOutError),
    (_one("ZYLUSB_USED_BY_ANOTHER_PROCESS"), PrinterBusyError),
    (_one("ZYLUSB_USED_BY_ANOTHER_THREAD"), PrinterBusyError),
    (_one("ZYLUSB_BUSY"), PrinterBusyError),
    (_span("ZYLUSB_BUSY_STATE"), PrinterBusyError),
    (_span("ZYLUSB_PRINTER_STATE"), PrinterBusyError),
    (_one("ZYLUSB_SELF_DIAGNOSIS_RUNNING"), PrinterBusyError),
    ((_CODES["ZYLUSB_NO_PAPER"], _CODES["ZYLUSB_SERVICEMAN_CALL"]), PrinterFaultError),
    (_one("ZYLUSB_CANNOT_OPEN_PORT"), CommunicationError),
    (_one("ZYLUSB_USB_ERROR"), CommunicationError),
    (_span("ZYLUSB_USB_ERROR"), CommunicationError),
    (_one("ZYLUSB_PRINTER_NOT_FOUND"), PrinterNotFoundError),
    (_one("ZYLUSB_NOT_RECOGNIZED"), PrinterNotFoundError),
)


def error_class(code: int) -> Type[ZylusbError]:
    """The exception class of a result code's group (ZylusbError for the rest)."""
    for (first, last), cls in _GROUPS:
        if first <= code <= last:
            return cls
    return ZylusbError
