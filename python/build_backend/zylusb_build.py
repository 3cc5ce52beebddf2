"""The build backend of the zylusb package, from the standard library alone.

pip calls it through ``pyproject.toml`` (``backend-path``), so installing
needs no package from a registry: ``pip install --no-index ./python`` works
offline with any python3 >= 3.9. It writes the wheel (a zip of the package,
``METADATA``, ``WHEEL`` and a ``RECORD`` of every file's sha256) and the
source archive itself; an editable install is a wheel with a ``.pth`` file
naming the source folder.

The version is the kit's: ``project(... VERSION x.y.z)`` of the checkout's
CMakeLists.txt, read by ``zylusb/_version.py`` (the package reads it the same
way when it runs from the checkout) and written into the wheel and the
source archive as ``zylusb/VERSION``.
"""

from __future__ import annotations

import base64
import gzip
import hashlib
import importlib.util
import io
import os
import tarfile
import time
import zipfile
from pathlib import Path
from typing import IO, Any, Dict, List, Optional, Tuple, cast

NAME = "zylusb"
SUMMARY = "The ZYL-R7310 printer kit from Python (ctypes over libR7310usb.so and libR7310Mainte.so)"
REQUIRES_PYTHON = ">=3.9"
# Optional parts: arrays and the fitting of photos need numpy; Pillow
# images and photo files need Pillow (and numpy to fit them to the page).
EXTRAS: Dict[str, List[str]] = {"arrays": ["numpy"], "images": ["numpy", "Pillow"]}
CLASSIFIERS = ["Programming Language :: Python :: 3", "Operating System :: POSIX :: Linux",
               "Typing :: Typed"]
WHEEL_TAG = "py3-none-any"

SOURCE = Path(__file__).resolve().parent.parent
PACKAGE_DIR = SOURCE / NAME
# What the source archive holds besides the package (PKG-INFO is written).
SDIST_FILES = ("pyproject.toml", "README.md")
SDIST_DIRS = ("build_backend", "examples")
# Zip and tar entries get one fixed time, so that one source gives one
# archive; SOURCE_DATE_EPOCH overrides it (reproducible builds).
_EPOCH_DEFAULT = 315532800  # 1980-01-01, the earliest time a zip entry holds


def _version_module() -> Any:
    """zylusb/_version.py loaded on its own (the package is not imported:
    that would need its optional dependencies' absence handled here too)."""
    spec = importlib.util.spec_from_file_location("_zylusb_version", PACKAGE_DIR / "_version.py")
    assert spec is not None and spec.loader is not None
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def version() -> str:
    found: Optional[str] = _version_module().find_version(PACKAGE_DIR)
    if not found:
        raise RuntimeError(f"{NAME}: no version: neither {PACKAGE_DIR / 'VERSION'} nor the kit's CMakeLists.txt "
                           f"beside {SOURCE} (build from the kit's checkout or from a source archive)")
    return found


def _epoch() -> int:
    try:
        return max(int(os.environ["SOURCE_DATE_EPOCH"]), _EPOCH_DEFAULT)
    except (KeyError, ValueError):
        return _EPOCH_DEFAULT


def metadata(ver: str) -> str:
    """The core metadata (METADATA in the wheel, PKG-INFO in the source archive)."""
    lines = ["Metadata-Version: 2.1", f"Name: {NAME}", f"Version: {ver}", f"Summary: {SUMMARY}",
             f"Requires-Python: {REQUIRES_PYTHON}"]
    lines += [f"Classifier: {c}" for c in CLASSIFIERS]
    for extra, requirements in EXTRAS.items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {r}; extra == "{extra}"' for r in requirements]
    lines.append("Description-Content-Type: text/markdown")
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + readme


def _wheel_file() -> str:
    return f"Wheel-Version: 1.0\nGenerator: {NAME} build_backend\nRoot-Is-Purelib: true\nTag: {WHEEL_TAG}\n"


def _package_files() -> List[Tuple[str, bytes]]:
    """(archive path, content) of the package's files, sorted, and its VERSION."""
    files = [(path.relative_to(SOURCE).as_posix(), path.read_bytes())
             for path in sorted(PACKAGE_DIR.rglob("*"))
             if path.is_file() and "__pycache__" not in path.parts and path.suffix in (".py", ".typed")]
    files.append((f"{NAME}/VERSION", (version() + "\n").encode("ascii")))
    return files


def _record_hash(content: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(content).digest()).rstrip(b"=").decode("ascii")
    return f"sha256={digest}"


def _write_wheel(directory: str, files: List[Tuple[str, bytes]]) -> str:
    """A wheel of ``files`` and the dist-info of this version; returns its name."""
    ver = version()
    dist_info = f"{NAME}-{ver}.dist-info"
    entries = list(files) + [(f"{dist_info}/METADATA", metadata(ver).encode("utf-8")),
                             (f"{dist_info}/WHEEL", _wheel_file().encode("ascii"))]
    record = "".join(f"{path},{_record_hash(content)},{len(content)}\n" for path, content in entries)
    entries.append((f"{dist_info}/RECORD", (record + f"{dist_info}/RECORD,,\n").encode("utf-8")))
    name = f"{NAME}-{ver}-{WHEEL_TAG}.whl"
    stamp = _zip_time()
    with zipfile.ZipFile(Path(directory) / name, "w", compression=zipfile.ZIP_DEFLATED) as wheel:
        for path, content in entries:
            info = zipfile.ZipInfo(path, date_time=stamp)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, content)
    return name


def _zip_time() -> Tuple[int, int, int, int, int, int]:
    t = time.gmtime(_epoch())
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)


# ---------------------------------------------------------------- PEP 517 hooks


def get_requires_for_build_wheel(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def get_requires_for_build_editable(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str,
                                     config_settings: Optional[Dict[str, Any]] = None) -> str:
    ver = version()
    dist_info = Path(metadata_directory) / f"{NAME}-{ver}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(metadata(ver), encoding="utf-8")
    (dist_info / "WHEEL").write_text(_wheel_file(), encoding="ascii")
    return dist_info.name


def prepare_metadata_for_build_editable(metadata_directory: str,
                                        config_settings: Optional[Dict[str, Any]] = None) -> str:
    return prepare_metadata_for_build_wheel(metadata_directory, config_settings)


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, _package_files())


def build_editable(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                   metadata_directory: Optional[str] = None) -> str:
    """A wheel whose only file puts the source folder on the import path."""
    return _write_wheel(wheel_directory, [(f"_{NAME}_editable.pth", (str(SOURCE) + "\n").encode("utf-8"))])


def build_sdist(sdist_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    ver = version()
    top = f"{NAME}-{ver}"
    files: List[Tuple[str, bytes]] = [(name, (SOURCE / name).read_bytes()) for name in SDIST_FILES]
    for folder in SDIST_DIRS:
        files += [(path.relative_to(SOURCE).as_posix(), path.read_bytes())
                  for path in sorted((SOURCE / folder).rglob("*"))
                  if path.is_file() and "__pycache__" not in path.parts]
    files += _package_files()
    files.append(("PKG-INFO", metadata(ver).encode("utf-8")))
    name = f"{top}.tar.gz"
    with open(Path(sdist_directory) / name, "wb") as out, \
            gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=_epoch()) as compressed, \
            tarfile.open(fileobj=cast(IO[bytes], compressed), mode="w", format=tarfile.PAX_FORMAT) as sdist:
        for path, content in sorted(files):
            info = tarfile.TarInfo(f"{top}/{path}")
            info.size = len(content)
            info.mtime = _epoch()
            info.mode = 0o644
            sdist.addfile(info, io.BytesIO(content))
    return name
