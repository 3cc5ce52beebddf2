"""The page handed to ``zylusb_write``: where its bytes are and what keeps them.

Raw RGB bytes (``bytes``, ``bytearray``, ``memoryview``: width x height x 3
bytes, lines top to bottom, R G B) are the page as they are and need no
other package. Everything else (arrays, Pillow images, photo files) is
fitted to the page by :mod:`zylusb._image`, which needs numpy (and Pillow
for images and files); without them the call raises
:class:`~zylusb.errors.MissingDependencyError`.
"""

from __future__ import annotations

import ctypes
import os
from typing import Any, Iterator, Tuple, Union

from .errors import MissingDependencyError

FITS = ("fill", "fit", "exact")
RAW_TYPES = (bytes, bytearray, memoryview)
# A bytes object this short without a zero byte is a file path, as before
# raw pages were taken: no page is that small, and no path holds a zero.
_PATH_BYTES_MAX = 4096

# What print_image takes: raw RGB bytes, an H x W x 3 uint8 numpy array, a
# Pillow image or a file path.
ImageLike = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", Any]


class Page:
    """The bytes of one page (height x width x 3) in memory."""

    def __init__(self, width: int, height: int, address: int, keep: object) -> None:
        self.width = width
        self.height = height
        self.address = address
        self.nbytes = width * height * 3
        self._keep = keep  # the memory at address lives as long as this

    def chunks(self, lines: int) -> Iterator[Tuple[int, int]]:
        """(address, byte count) of consecutive pieces of ``lines`` lines."""
        line_bytes = self.width * 3
        for first in range(0, self.height, lines):
            n = min(lines, self.height - first)
            yield self.address + first * line_bytes, n * line_bytes


def _is_path(raw: bytes) -> bool:
    return len(raw) < _PATH_BYTES_MAX and b"\0" not in raw


def raw_page(image: Union[bytes, bytearray, memoryview], width: int, height: int) -> Page:
    """The page straight from the caller's bytes (a read-only buffer that is
    no ``bytes`` object is copied once)."""
    view = memoryview(image)
    expected = width * height * 3
    if view.nbytes != expected:
        raise ValueError(f"raw RGB bytes must be the whole page, {width} x {height} x 3 = {expected} bytes "
                         f"(lines top to bottom, R G B), not {view.nbytes}")
    if not view.c_contiguous:
        raise ValueError("raw RGB bytes must be one contiguous buffer")
    flat = view.cast("B") if view.ndim != 1 or view.format != "B" else view
    if not flat.readonly:
        buffer = (ctypes.c_uint8 * expected).from_buffer(flat)
        return Page(width, height, ctypes.addressof(buffer), (buffer, flat))
    data = image if isinstance(image, bytes) else flat.tobytes()
    # A c_char_p made from bytes points at the object's own storage.
    pointer = ctypes.c_char_p(data)
    address = ctypes.cast(pointer, ctypes.c_void_p).value
    assert address is not None
    return Page(width, height, address, (pointer, data))


def page_for(image: ImageLike, width: int, height: int, fit: str) -> Page:
    """The page of ``image`` for a paper of width x height."""
    if fit not in FITS:
        raise ValueError(f"fit must be one of {FITS}, not {fit!r}")
    if isinstance(image, (bytearray, memoryview)) or (isinstance(image, bytes) and not _is_path(image)):
        return raw_page(image, width, height)
    try:
        from . import _image
    except ImportError as error:
        if error.name != "numpy":
            raise
        if isinstance(image, (str, bytes, os.PathLike)):
            raise MissingDependencyError("numpy", "images", "printing a photo file") from None
        if type(image).__module__.startswith("PIL."):
            raise MissingDependencyError("numpy", "images", "printing a Pillow image") from None
        raise MissingDependencyError("numpy", "arrays",
                                     f"printing a {type(image).__name__} (anything but raw RGB bytes)") from None
    lines = _image.page_lines(image, width, height, fit)
    return Page(width, height, lines.ctypes.data, lines)
