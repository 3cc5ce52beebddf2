"""Checked calls of the exports: a failure always becomes a ZylusbError."""

from __future__ import annotations

import ctypes
from typing import Any, Dict

from ._exports import EXPORTS
from ._results import Result
from .errors import ZylusbError

_RESTYPE: Dict[str, Any] = {row[0]: row[3] for row in EXPORTS}
_REPORTS_CODE = {row[0] for row in EXPORTS if row[4] and row[4][-1][0] == "rResult"}

# Reported when an export fails without storing a code: "Undefined error".
UNDEFINED = Result.UNDEFINED_ERROR


class Sdk:
    """One loaded library; :meth:`check` calls an export and raises on failure."""

    def __init__(self, lib: ctypes.CDLL) -> None:
        self.lib = lib

    def fn(self, name: str) -> Any:
        """The raw export (prototype set), for calls that report no code."""
        return getattr(self.lib, name)

    def check(self, name: str, *args: Any, fallback: int = UNDEFINED) -> Any:
        """Calls an export that reports a code, adding its ``rResult``.

        The call failed when the code is not 0, or when a BOOL or pointer
        result says so; then the code (``fallback`` when the export failed
        without storing one) is raised as the error of its group. Returns
        the export's own return value.
        """
        if name not in _REPORTS_CODE:
            raise TypeError(f"{name} reports no result code")
        code = ctypes.c_uint16(0)
        ret = getattr(self.lib, name)(*args, ctypes.byref(code))
        restype = _RESTYPE[name]
        failed = code.value != 0
        if restype is ctypes.c_int32 or restype is ctypes.c_void_p:
            failed = failed or not ret
        if failed:
            raise ZylusbError.from_code(code.value or fallback, name)
        return ret
