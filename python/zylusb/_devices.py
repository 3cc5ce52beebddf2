"""Where the kit looks for printers, for the errors that find none.

The same lookup as the kit's device-access library: ``QORUSB_DEVICE_DIR``,
else ``/run/qorusb`` on Linux and the registration folder
``%ProgramData%\\qorusb`` on Windows.
"""

from __future__ import annotations

import os
import sys
from typing import Tuple

VARIABLE = "QORUSB_DEVICE_DIR"


def device_directory() -> Tuple[str, str]:
    """(directory, where its name came from), read now."""
    windows = sys.platform == "win32"
    value = os.environ.get(VARIABLE, "")
    if value:
        path, source = value, f"%{VARIABLE}%" if windows else VARIABLE
    elif windows:
        path = (os.environ.get("ProgramData") or "C:\\ProgramData") + "\\qorusb"
        source = f"%ProgramData%\\qorusb; %{VARIABLE}% is not set"
    else:
        path, source = "/run/qorusb", f"the default; {VARIABLE} is not set"
    keep = 3 if windows else 1
    while len(path) > keep and path[-1] in ("/\\" if windows else "/"):
        path = path[:-1]
    return path, source


def no_printer_text() -> str:
    """``no printer found in <directory> (<where its name came from>)``."""
    path, source = device_directory()
    return f"no printer found in {path} ({source})"
