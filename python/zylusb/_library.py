"""Finding and loading the kit's shared libraries, with their prototypes.

The two libraries by their names: ``R7310usb`` (:data:`USB`) and
``R7310Mainte`` (:data:`MAINTE`), whose files are ``libR7310usb.so`` and
``libR7310Mainte.so`` on Linux and ``R7310usb.dll`` and ``R7310Mainte.dll``
on Windows. On 32-bit Windows their exports use the ``__stdcall`` convention
and are loaded with ``ctypes.WinDLL``; everywhere else with ``ctypes.CDLL``.

Where a library is looked for, in order:

1. ``ZYLUSB_LIBRARY``: a directory holding the libraries, or the path of the
   printing library itself (the maintenance library is then looked for
   beside it). When set, nothing else is tried.
2. The installed location. Linux: the versioned names (``libR7310usb.so.1``)
   through the system loader's search path, then ``/usr/local/lib``,
   ``/usr/lib`` and the multiarch folder, and ``<prefix>/lib`` of this
   Python. Windows: the DLL's name through Windows' search for DLLs.
3. A build tree beside the package source (Linux: ``build/release/lib``,
   then ``build/debug/lib``; Windows: ``build/windows-x86/bin`` or
   ``build/windows-x64/bin``, after this Python's word size), for working
   from a checkout.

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
from typing import Callable, Dict, List, Optional

from ._exports import EXPORTS

USB = "R7310usb"
MAINTE = "R7310Mainte"


def _on_windows() -> bool:
    return sys.platform == "win32"


def _pointer_bits() -> int:
    return ctypes.sizeof(ctypes.c_void_p) * 8


def file_name(name: str) -> str:
    """The file of the library ``name`` (USB or MAINTE) on this system."""
    return f"{name}.dll" if _on_windows() else f"lib{name}.so"


def _soname(name: str) -> str:
    return f"lib{name}.so.1"


def loader_name() -> str:
    """The ctypes class that loads the libraries here: ``WinDLL`` on 32-bit
    Windows, where the exports are ``__stdcall`` (the callee removes the
    arguments), ``CDLL`` everywhere else (64-bit Windows has one calling
    convention)."""
    return "WinDLL" if _on_windows() and _pointer_bits() == 32 else "CDLL"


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
    if _on_windows():
        preset = "windows-x86" if _pointer_bits() == 32 else "windows-x64"
        return [root / "build" / preset / "bin"]
    return [root / "build" / preset / "lib" for preset in ("release", "debug")]


def _try_load(loader: Callable[[str], ctypes.CDLL], target: str, tried: List[str]) -> Optional[ctypes.CDLL]:
    try:
        return loader(target)
    except OSError as error:
        tried.append(f"{target}: {error}")
        return None


def _system_names(name: str) -> List[str]:
    """What the system's own search is asked for: on Windows the DLL's name,
    on Linux the library as the linker would find it, else the versioned
    name."""
    if _on_windows():
        return [file_name(name)]
    found = ctypes.util.find_library(name)
    return [found] if found else []


def load(name: str) -> ctypes.CDLL:
    """Loads ``name`` (USB or MAINTE) and sets the prototype of every export it has."""
    loader = getattr(ctypes, loader_name())
    file = file_name(name)
    tried: List[str] = []
    lib: Optional[ctypes.CDLL] = None
    configured = os.environ.get("ZYLUSB_LIBRARY")
    if configured:
        path = Path(configured)
        if path.is_dir():
            candidate = path / file
        elif path.name == file or name == USB:
            candidate = path
        else:
            candidate = path.parent / file
        if candidate.is_file():
            lib = _try_load(loader, str(candidate), tried)
        else:
            tried.append(f"{candidate} (ZYLUSB_LIBRARY={configured}): no such file")
        if lib is None:
            raise LibraryNotFoundError(file, tried)
    else:
        system = _system_names(name)
        for target in system:
            lib = _try_load(loader, target, tried)
        if not system:
            tried.append(f"{_soname(name)} through the loader's search path: not found")
        installed = [] if _on_windows() else [d / n for d in _installed_dirs() for n in (_soname(name), file)]
        for candidate in installed + [d / file for d in _build_dirs()]:
            if lib is not None:
                break
            if candidate.is_file():
                lib = _try_load(loader, str(candidate), tried)
            else:
                tried.append(f"{candidate}: no such file")
        if lib is None:
            raise LibraryNotFoundError(file, tried)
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
