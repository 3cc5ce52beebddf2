"""pip install into a fresh virtual environment, offline, and the README's
first example run unchanged from there against a virtual printer."""

from __future__ import annotations

import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

PACKAGE_SOURCE = Path(__file__).resolve().parent.parent

SNIPPET = """\
import numpy as np, zylusb
with zylusb.Kit() as kit:
    p = kit.printers()[0]
    p.print_image(np.zeros((1240, 1844, 3), np.uint8), copies=1)
"""


def test_pip_install_offline_and_print_from_the_installed_package(printers, tmp_path):
    # A copy, so that building leaves nothing in the source tree.
    source = tmp_path / "src"
    shutil.copytree(PACKAGE_SOURCE, source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=300)
    python = venv / "bin" / "python"
    install = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                              "--disable-pip-version-check", "--quiet", str(source)],
                             capture_output=True, text=True, timeout=300)
    assert install.returncode == 0, install.stdout + install.stderr

    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    where = subprocess.run([str(python), "-c", "import zylusb, os; print(os.path.dirname(zylusb.__file__))"],
                           capture_output=True, text=True, timeout=60, cwd=tmp_path, env=env)
    assert where.returncode == 0, where.stderr
    installed = Path(where.stdout.strip())
    assert installed.is_relative_to(venv) and (installed / "py.typed").is_file()

    before = [vp.pages() for vp in printers]
    run = subprocess.run([str(python), "-c", SNIPPET], capture_output=True, text=True, timeout=300, cwd=tmp_path,
                         env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    deadline = time.monotonic() + 60
    while not any(vp.pages() != old for vp, old in zip(printers, before)) and time.monotonic() < deadline:
        time.sleep(0.05)
    new = [json.loads(page.read_text()) for vp, old in zip(printers, before) for page in vp.pages() if page not in old]
    assert [record["sha256"] for record in new] == [hashlib.sha256(bytes(1240 * 1844 * 3)).hexdigest()]
