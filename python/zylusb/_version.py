"""The package's version: the kit's own.

The kit's version is written once, as ``project(zylusb VERSION x.y.z ...)``
in the checkout's CMakeLists.txt. An installed package has it in the file
``VERSION`` beside this module (the build backend writes it into the wheel
and the source archive); running from the checkout, it is read from
CMakeLists.txt two folders up. This module needs nothing but the standard
library: the build backend loads it on its own.
"""

from __future__ import annotations

import re
from pathlib import Path
from typing import Optional

_PROJECT = re.compile(r"project\s*\(\s*zylusb\b[^)]*?\bVERSION\s+([0-9]+(?:\.[0-9]+)*)", re.IGNORECASE)


def read_kit_version(cmake_lists: Path) -> Optional[str]:
    """The VERSION of the kit's ``project()`` in a CMakeLists.txt, or None."""
    try:
        text = cmake_lists.read_text(encoding="utf-8")
    except OSError:
        return None
    match = _PROJECT.search(text)
    return match.group(1) if match else None


def find_version(package_dir: Path) -> Optional[str]:
    """The version for the package in ``package_dir``: its VERSION file, else
    the kit's CMakeLists.txt of the checkout it sits in; None without both."""
    written = package_dir / "VERSION"
    if written.is_file():
        return written.read_text(encoding="ascii").strip()
    return read_kit_version(package_dir.parent.parent / "CMakeLists.txt")


__version__: str = find_version(Path(__file__).resolve().parent) or "0+unknown"
