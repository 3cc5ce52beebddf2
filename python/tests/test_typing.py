"""The package's type hints hold: mypy --strict over the package, its
generator and its example (Debian's mypy)."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

from virtual_printer import tool_env

PACKAGE_SOURCE = Path(__file__).resolve().parent.parent


def test_type_hints_check_strictly(tmp_path):
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
                           "zylusb", "tools", "examples", "build_backend"], capture_output=True, text=True, timeout=300,
                          cwd=PACKAGE_SOURCE, env=tool_env())
    assert done.returncode == 0, done.stdout + done.stderr
