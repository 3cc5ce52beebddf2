"""Building and installing offline, and the package without numpy and Pillow.

- The in-tree backend's wheel and source archive: every file in RECORD with
  its sha256 and size, the kit's version, the extras; a wheel built from the
  source archive alone (no checkout around it) is the same.
- ``pip install --no-index ./python`` into a plain venv (no numpy, no
  Pillow) of each Python found: Debian's, the ``python3`` first on PATH (a
  pyenv one on our machines), pyenv's oldest and newest from 3.9 on and any
  in ``ZYL_TEST_PYTHONS`` (separated by ``:``). There the package lists the
  printers, reads their state and prints raw RGB bytes; a photo file names
  the missing package and the extra to install.
"""

from __future__ import annotations

import base64
import csv
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path
from typing import Dict, List

import pytest

from conftest import SERIALS
from virtual_printer import tool_env

PACKAGE_SOURCE = Path(__file__).resolve().parent.parent
KIT_CMAKE = PACKAGE_SOURCE.parent / "CMakeLists.txt"


def _kit_version() -> str:
    match = re.search(r"project\(zylusb VERSION ([0-9.]+)", KIT_CMAKE.read_text())
    assert match, "the kit's CMakeLists.txt names no project version"
    return match.group(1)


def _run_backend(source: Path, hook: str, out: Path) -> str:
    """Calls a hook of the backend the way a frontend does: from the source
    folder, the backend loaded from its backend-path, in a fresh process."""
    code = ("import sys; sys.path.insert(0, 'build_backend'); import zylusb_build; "
            f"print(zylusb_build.{hook}(sys.argv[1]))")
    done = subprocess.run([sys.executable, "-c", code, str(out)], cwd=source, capture_output=True, text=True,
                          timeout=120, env=tool_env({"PYTHONDONTWRITEBYTECODE": "1"}))
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def _wheel_files(wheel: Path) -> Dict[str, bytes]:
    with zipfile.ZipFile(wheel) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


def test_wheel_and_source_archive_hold_the_package_its_record_and_the_kits_version(tmp_path):
    version = _kit_version()
    out = tmp_path / "dist"
    out.mkdir()
    wheel_name = _run_backend(PACKAGE_SOURCE, "build_wheel", out)
    assert wheel_name == f"zylusb-{version}-py3-none-any.whl"
    files = _wheel_files(out / wheel_name)
    dist_info = f"zylusb-{version}.dist-info"

    # RECORD lists every other file with the urlsafe base64 sha256 of its
    # content and its size, and itself without either.
    rows = list(csv.reader(io.StringIO(files[f"{dist_info}/RECORD"].decode())))
    assert sorted(row[0] for row in rows) == sorted(files)
    for path, digest, size in rows:
        if path == f"{dist_info}/RECORD":
            assert (digest, size) == ("", "")
            continue
        expected = base64.urlsafe_b64encode(hashlib.sha256(files[path]).digest()).rstrip(b"=").decode()
        assert (digest, int(size)) == (f"sha256={expected}", len(files[path])), path

    package = sorted(p.relative_to(PACKAGE_SOURCE).as_posix() for p in (PACKAGE_SOURCE / "zylusb").glob("*.py"))
    assert sorted(p for p in files if p.endswith(".py")) == package
    assert files["zylusb/VERSION"].decode().strip() == version and "zylusb/py.typed" in files
    metadata = files[f"{dist_info}/METADATA"].decode()
    head = metadata.split("\n\n", 1)[0].splitlines()
    assert f"Version: {version}" in head and "Requires-Python: >=3.9" in head
    # numpy and Pillow only as extras: nothing is required without one.
    requires = [line for line in head if line.startswith("Requires-Dist:")]
    assert requires and all("; extra ==" in line for line in requires)
    assert {"Provides-Extra: arrays", "Provides-Extra: images"} <= set(head)
    assert "Root-Is-Purelib: true" in files[f"{dist_info}/WHEEL"].decode()

    # The source archive builds the same wheel far from the checkout.
    sdist_name = _run_backend(PACKAGE_SOURCE, "build_sdist", out)
    assert sdist_name == f"zylusb-{version}.tar.gz"
    unpacked = tmp_path / "unpacked"
    with tarfile.open(out / sdist_name) as archive:
        assert f"zylusb-{version}/PKG-INFO" in archive.getnames()
        archive.extractall(unpacked)
    again = tmp_path / "again"
    again.mkdir()
    assert _run_backend(unpacked / f"zylusb-{version}", "build_wheel", again) == wheel_name
    assert _wheel_files(again / wheel_name) == files


def _pyenv_versions() -> List[str]:
    """The oldest and the newest of pyenv's versions from 3.9 on: the ends of
    the supported range (the ones between add time, not cases)."""
    root = os.environ.get("PYENV_ROOT") or str(Path.home() / ".pyenv")
    versions = []
    for python in Path(root).glob("versions/3.*/bin/python3"):
        numbers = re.match(r"3\.(\d+)\.(\d+)$", python.parent.parent.name)
        if numbers and int(numbers.group(1)) >= 9:
            versions.append(((int(numbers.group(1)), int(numbers.group(2))), str(python)))
    versions.sort()
    return [versions[0][1], versions[-1][1]] if versions else []


def _interpreters() -> List[str]:
    """Every Python >= 3.9 found, once each (by its real executable)."""
    candidates = ["/usr/bin/python3", shutil.which("python3") or "", *_pyenv_versions(),
                  *os.environ.get("ZYL_TEST_PYTHONS", "").split(":")]
    found: Dict[str, str] = {}
    for candidate in filter(None, candidates):
        try:
            done = subprocess.run([candidate, "-c", "import sys; print(sys.executable, sys.version_info >= (3, 9))"],
                                  capture_output=True, text=True, timeout=60, env=tool_env())
        except OSError:
            continue
        if done.returncode == 0 and done.stdout.split()[-1:] == ["True"]:
            found.setdefault(os.path.realpath(done.stdout.split()[0]), candidate)
    return list(found.values())


INTERPRETERS = _interpreters()

# Run in the venv: no numpy, no Pillow; raw bytes printed, a file refused.
PROBE = """\
import hashlib, json, sys, zylusb
assert "numpy" not in sys.modules and "PIL" not in sys.modules
with zylusb.Kit() as kit:
    serials = sorted(p.serial for p in kit.printers())
    printer = kit.printer(serial=sys.argv[1])
    state = printer.status().state
    paper = printer.papers()[0]
    page = bytes((x * 7 + 3) % 256 for x in range(paper.width * paper.height * 3))
    printer.print_image(memoryview(bytearray(page)))
    try:
        printer.print_image(sys.argv[2])
        missing = None
    except zylusb.MissingDependencyError as error:
        missing = [error.name, error.extra, isinstance(error, ImportError), str(error)]
for name in ("numpy", "PIL"):
    try:
        __import__(name)
        sys.exit(name + " is importable in the plain venv")
    except ImportError:
        pass
print(json.dumps({"version": zylusb.__version__, "serials": serials, "state": state,
                  "sha256": hashlib.sha256(page).hexdigest(), "missing": missing}))
"""


@pytest.mark.parametrize("python", INTERPRETERS)
def test_pip_installs_offline_into_a_plain_venv_and_prints_raw_bytes_without_numpy(printers, tmp_path, python):
    venv = tmp_path / "venv"
    made = subprocess.run([python, "-m", "venv", str(venv)], capture_output=True, text=True, timeout=300,
                          env=tool_env())
    assert made.returncode == 0, made.stderr
    venv_python = venv / "bin" / "python"
    install = subprocess.run([str(venv_python), "-m", "pip", "install", "--no-index", "--disable-pip-version-check",
                              "--quiet", str(PACKAGE_SOURCE)], capture_output=True, text=True, timeout=300,
                             env=tool_env({"PYTHONDONTWRITEBYTECODE": "1"}))
    assert install.returncode == 0, install.stdout + install.stderr

    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    vp = printers[1]
    before = vp.pages()
    run = subprocess.run([str(venv_python), "-c", PROBE, vp.serial, str(tmp_path / "photo.jpg")], capture_output=True,
                         text=True, timeout=300, cwd=tmp_path, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    result = json.loads(run.stdout.splitlines()[-1])
    assert result["version"] == _kit_version()
    assert result["serials"] == sorted(SERIALS) and result["state"] == "ready"
    assert result["missing"][:3] == ["numpy", "images", True]
    assert "pip install 'zylusb[images]'" in result["missing"][3]
    pages = vp.wait_pages(before, 1)
    assert [page["sha256"] for page in pages] == [result["sha256"]]

    # Installed in the venv, nowhere else, and nothing built in the source tree.
    where = subprocess.run([str(venv_python), "-c", "import zylusb; print(zylusb.__file__)"], capture_output=True,
                           text=True, timeout=60, cwd=tmp_path, env=env)
    assert Path(where.stdout.strip()).is_relative_to(venv)
    assert not [p for p in PACKAGE_SOURCE.iterdir() if p.name in ("build", "dist") or p.suffix == ".egg-info"]


def test_with_debians_numpy_and_pillow_the_installed_package_prints_a_photo_file(printers, tmp_path):
    # The README's command for Debian's python: numpy and Pillow from Debian.
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=300,
                   env=tool_env())
    venv_python = venv / "bin" / "python"
    install = subprocess.run([str(venv_python), "-m", "pip", "install", "--no-index", "--disable-pip-version-check",
                              "--quiet", str(PACKAGE_SOURCE)], capture_output=True, text=True, timeout=300,
                             env=tool_env({"PYTHONDONTWRITEBYTECODE": "1"}))
    assert install.returncode == 0, install.stdout + install.stderr
    code = ("import sys, zylusb\nfrom PIL import Image\n"
            "Image.new('RGB', (300, 200), (10, 20, 30)).save(sys.argv[2])\n"
            "with zylusb.Kit() as kit:\n    kit.printer(serial=sys.argv[1]).print_image(sys.argv[2])\n")
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    vp = printers[0]
    before = vp.pages()
    run = subprocess.run([str(venv_python), "-c", code, vp.serial, str(tmp_path / "photo.png")], capture_output=True,
                         text=True, timeout=300, cwd=tmp_path, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    # A photo of one colour fills the page with that colour.
    page = vp.wait_pages(before, 1)[0]
    assert page["sha256"] == hashlib.sha256(bytes((10, 20, 30)) * page["width"] * page["height"]).hexdigest()


def test_no_printer_names_the_device_directory_searched(tmp_path):
    # A process of its own: the kit lists the printers once per process.
    empty = tmp_path / "no-devices"
    empty.mkdir()
    code = ("import sys, zylusb\nfrom zylusb import mainte\n"
            "for session in (zylusb.Kit, mainte.Maintenance):\n"
            "    try:\n        session().open()\n    except zylusb.ZylusbError as error:\n"
            "        print(type(error).__name__, error.code, error)\n")
    env = dict(os.environ, QORUSB_DEVICE_DIR=f"{empty}/", PYTHONPATH=str(PACKAGE_SOURCE))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    searched = f"no printer found in {empty} (QORUSB_DEVICE_DIR)"
    assert done.stdout.splitlines() == [
        f"CommunicationError 1004 zylusb_open: Cannot open the USB port: {searched} (1004)",
        f"CommunicationError 1004 zylusb_openDownload: Cannot open the USB port: {searched} (1004)"]
