"""Finding and loading the kit's shared libraries, with their prototypes.

Where a library is looked for, in order:

1. ``ZYLUSB_LIBRARY``: a directory holding the libraries, or the path of
   ``libR7310usb.so`` itself (``libR7310Mainte.so`` is then looked for beside
   it). When set, nothing else is tried.
2. The installed location: the versioned names (``libR7310usb.so.1``) through
   the system loader's search path, then ``/usr/local/lib``, ``/usr/lib`` and
   the multiarch folder, and ``<prefix>/lib`` of this Python.
3. A build tree beside the package source (``build/release/lib``, then
   ``build/debug/lib``), for working from a checkout.

A process has one session at a time (:func:`claim` enforces it and says
which is open): the kit's slots are process-wide, and the two libraries
share the outside device-access library.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Dict, List, Optional

from ._exports import EXPORTS

USB = "libR7310usb.so"
MAINTE = "libR7310Mainte.so"
_SONAME = {USB: "libR7310usb.so.1", MAINTE: "libR7310Mainte.so.1"}
_LINK_NAME = {USB: "R7310usb", MAINTE: "R7310Mainte"}


class LibraryNotFoundError(OSError):
    """The kit's library could not be found or loaded; ``tried`` lists where."""

    def __init__(self, name: str, tried: List[str]) -> None:
        self.name = name
        self.tried = tried
        lines = "\n  ".join(tried) if tried else "(nowhere)"
        super().__init__(f"{name} not found; set ZYLUSB_LIBRARY to its directory or path. Tried:\n  {lines}")


def _installed_dirs() -> List[Path]:
    dirs = [Path("/usr/local/lib"), Path("/usr/lib")]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        dirs += [Path("/usr/local/lib") / multiarch, Path("/usr/lib") / multiarch]
    dirs.append(Path(sys.prefix) / "lib")
    return dirs


def _build_dirs() -> List[Path]:
    root = Path(__file__).resolve().parent.parent.parent
    return [root / "build" / preset / "lib" for preset in ("release", "debug")]


def _try_load(target: str, tried: List[str]) -> Optional[ctypes.CDLL]:
    try:
        return ctypes.CDLL(target)
    except OSError as error:
        tried.append(f"{target}: {error}")
        return None


def load(name: str) -> ctypes.CDLL:
    """Loads ``name`` (USB or MAINTE) and sets the prototype of every export it has."""
    tried: List[str] = []
    lib: Optional[ctypes.CDLL] = None
    configured = os.environ.get("ZYLUSB_LIBRARY")
    if configured:
        path = Path(configured)
        if path.is_dir():
            candidate = path / name
        elif path.name == name or name == USB:
            candidate = path
        else:
            candidate = path.parent / name
        if candidate.is_file():
            lib = _try_load(str(candidate), tried)
        else:
            tried.append(f"{candidate} (ZYLUSB_LIBRARY={configured}): no such file")
        if lib is None:
            raise LibraryNotFoundError(name, tried)
    else:
        found = ctypes.util.find_library(_LINK_NAME[name])
        for target in [found] if found else []:
            lib = _try_load(target, tried)
        if found is None:
            tried.append(f"{_SONAME[name]} through the loader's search path: not found")
        candidates = [d / n for d in _installed_dirs() for n in (_SONAME[name], name)] + [d / name for d in _build_dirs()]
        for candidate in candidates:
            if lib is not None:
                break
            if candidate.is_file():
                lib = _try_load(str(candidate), tried)
            else:
                tried.append(f"{candidate}: no such file")
        if lib is None:
            raise LibraryNotFoundError(name, tried)
    apply_prototypes(lib, name)
    return lib


def exports_of(name: str) -> List[str]:
    """The names the library ``name`` exports, from the export table."""
    return [row[0] for row in EXPORTS if row[2] == "Both" or name == MAINTE]


def apply_prototypes(lib: ctypes.CDLL, name: str) -> None:
    """Sets argtypes and restype of every export; a missing export is an error."""
    wanted = set(exports_of(name))
    for export, _ordinal, _library, restype, args in EXPORTS:
        if export not in wanted:
            continue
        try:
            function = getattr(lib, export)
        except AttributeError as error:
            raise LibraryNotFoundError(name, [f"{lib._name}: has no export {export}"]) from error
        function.restype = restype
        function.argtypes = [argtype for _, argtype in args]


# ---------------------------------------------------------------- one user at a time

_users: Dict[str, int] = {USB: 0, MAINTE: 0}
_users_lock = threading.Lock()
_loaded: Dict[str, ctypes.CDLL] = {}


def claim(name: str) -> ctypes.CDLL:
    """The library ``name``, loaded once, for a session that opens printers.

    One session per process: the kit's thread slots and printer objects are
    process-wide, so a second session would give up the slots of the first
    (share one session between threads instead). And the two libraries go
    through one device-access library, whose open devices the second would
    find taken.
    """
    with _users_lock:
        other = MAINTE if name == USB else USB
        if _users[other]:
            raise RuntimeError(f"{other} is in use in this process (close its session first): "
                               f"{name} and {other} cannot have printers open at the same time")
        if _users[name]:
            raise RuntimeError(f"a session of {name} is already open in this process; share it between threads")
        if name not in _loaded:
            _loaded[name] = load(name)
        _users[name] += 1
        return _loaded[name]


def release(name: str) -> None:
    """Ends a session that :func:`claim` started."""
    with _users_lock:
        _users[name] = 0
