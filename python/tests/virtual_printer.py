"""A virtual printer for the tests: a real zyl-virtual-printer process.

Paths of the programs come from the environment (CTest sets them), else
from the release build tree beside the source:

- ``ZYL_VIRTUAL_PRINTER``, ``ZYL_PRINTER_CTL``, ``ZYL_PRINT_PHOTO``,
  ``ZYL_ZYLFLASH``: the programs.
"""

from __future__ import annotations

import json
import os
import subprocess
import time
from pathlib import Path
from typing import Dict, List, Optional, Sequence

SOURCE_ROOT = Path(__file__).resolve().parent.parent.parent
_BIN = SOURCE_ROOT / "build" / "release" / "bin"


def program(variable: str, name: str) -> str:
    return os.environ.get(variable) or str(_BIN / name)


def tool_env(extra: Optional[Dict[str, str]] = None) -> Dict[str, str]:
    """The environment for a child program: without the sanitizer preload
    that this Python may run with (the programs bring their own runtime)."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    env.update(extra or {})
    return env


class VirtualPrinter:
    """One zyl-virtual-printer in ``device_dir``; pages go to ``out_dir``."""

    def __init__(self, device_dir: Path, serial: str, work_dir: Path, extra: Sequence[str] = ()) -> None:
        self.device_dir = device_dir
        self.serial = serial
        self.out_dir = work_dir / f"out-{serial}"
        self.out_dir.mkdir(parents=True, exist_ok=True)
        self.state_file = work_dir / f"{serial}.state"
        self.log_file = work_dir / f"{serial}.log"
        self.socket = device_dir / f"7d3a-0b52-{serial}.sock"
        with open(self.log_file, "wb") as log:
            self.process = subprocess.Popen(
                [program("ZYL_VIRTUAL_PRINTER", "zyl-virtual-printer"), "--dir", str(device_dir), "--serial", serial,
                 "--foreground", "--out", str(self.out_dir), "--state", str(self.state_file), *extra],
                stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=tool_env())
        deadline = time.monotonic() + 20
        while not self.socket.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"virtual printer {serial} did not start: {self.log_file.read_text()}")
            time.sleep(0.02)

    def control(self, *command: str) -> str:
        """Sends one control command; returns the answer line ("ok ...")."""
        done = subprocess.run(
            [program("ZYL_PRINTER_CTL", "zyl-printer-ctl"), "--dir", str(self.device_dir), "--serial", self.serial,
             *command], capture_output=True, text=True, timeout=20, env=tool_env())
        if done.returncode != 0:
            raise RuntimeError(f"zyl-printer-ctl {' '.join(command)}: {done.stdout}{done.stderr}")
        return done.stdout.strip()

    def pages(self) -> List[Path]:
        """The JSON records of the pages written so far (complete pages only)."""
        return sorted(p for p in self.out_dir.glob("*.json") if p.with_suffix(".png").exists())

    def wait_pages(self, before: Sequence[Path], count: int, timeout: float = 60.0) -> List[dict]:
        """The records of ``count`` pages that arrived after ``before``."""
        known = set(before)
        deadline = time.monotonic() + timeout
        while True:
            new = [p for p in self.pages() if p not in known]
            if len(new) >= count:
                return [json.loads(p.read_text()) for p in sorted(new)]
            if time.monotonic() > deadline:
                raise TimeoutError(f"{self.serial}: {len(new)} of {count} pages after {timeout} s")
            time.sleep(0.05)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
