"""Turning what the caller hands in into the page's RGB lines.

``fit="fill"`` is the kit's own fitting (examples/print_photo, photo_fit.cpp)
computed the same way, operation for operation in double precision, so the
same photo gives the same page bytes from Python and from C++: turned a
quarter clockwise when that keeps more of the photo, scaled to cover the page,
the overflow cut off evenly; area averaging when shrinking, bilinear when
enlarging. ``fit="fit"`` scales the whole photo into the page (white
borders); ``fit="exact"`` takes a photo of the page's size as it is (or turned
a quarter when only that fits).

An array already of the page's size, uint8 and C-contiguous, is passed on as
it is: the page is written straight from the caller's memory.

This module needs numpy (it is imported only for images that are not raw
RGB bytes); Pillow images and photo files need Pillow as well.
"""

from __future__ import annotations

import os
from typing import Any, Tuple

import numpy as np
import numpy.typing as npt

from ._page import FITS, ImageLike
from .errors import MissingDependencyError

# An image or page: H x W x 3 bytes.
Pixels = npt.NDArray[np.uint8]

# Output lines computed at a time, which bounds the memory of the scaling.
_BAND = 64


def to_rgb_array(image: ImageLike) -> Pixels:
    """An H x W x 3 uint8 array from a numpy array, a Pillow image or a file path."""
    if isinstance(image, np.ndarray):
        if image.ndim != 3 or image.shape[2] != 3 or image.dtype != np.uint8:
            raise ValueError(f"an image array must be H x W x 3 uint8, not {image.shape} {image.dtype}")
        if image.shape[0] == 0 or image.shape[1] == 0:
            raise ValueError("the image is empty")
        return image
    if isinstance(image, (str, bytes, os.PathLike)):
        try:
            from PIL import Image, ImageOps  # type: ignore[import]
        except ImportError:
            raise MissingDependencyError("Pillow", "images", "reading a photo file") from None
        with Image.open(image) as opened:
            opened.load()
            return _pillow_to_array(ImageOps.exif_transpose(opened))
    try:
        from PIL import Image
    except ImportError:  # pragma: no cover - Pillow absent, and not an array
        raise TypeError("image must be raw RGB bytes, a numpy array or, with Pillow, an image or a file "
                        f"path, not {type(image).__name__}") from None
    if isinstance(image, Image.Image):
        return _pillow_to_array(image)
    raise TypeError(f"image must be raw RGB bytes, a numpy array, a Pillow image or a file path, not "
                    f"{type(image).__name__}")


def _pillow_to_array(image: Any) -> Pixels:
    from PIL import Image

    if image.mode in ("RGBA", "LA", "PA") or (image.mode == "P" and "transparency" in image.info):
        # Transparent parts over white, as the kit's example reads PNG files.
        rgba = image.convert("RGBA")
        white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        image = Image.alpha_composite(white, rgba)
    return np.asarray(image.convert("RGB"), dtype=np.uint8)


def _lround(values: npt.NDArray[np.float64]) -> Pixels:
    """C's lround for values >= 0 (halves away from zero), clamped to bytes."""
    whole = np.floor(values)
    rounded = whole + (values - whole >= 0.5)
    clipped: Pixels = np.clip(rounded, 0, 255).astype(np.uint8)
    return clipped


def _kept_share(pw: int, ph: int, width: int, height: int) -> float:
    scale = max(width / pw, height / ph)
    return (width / scale) * (height / scale) / (float(pw) * ph)


def _rotate_quarter(src: Pixels) -> Pixels:
    """A quarter turn clockwise (a view, no copy)."""
    return np.rot90(src, k=-1)


def _resample_band(src: Pixels, step: float, offset_x: float, offset_y: float, width: int,
                   rows: npt.NDArray[np.int64]) -> Pixels:
    """Output lines ``rows`` (indexes) of the scaled photo, each width pixels."""
    h, w = src.shape[0], src.shape[1]
    sx = offset_x + (np.arange(width, dtype=np.float64) + 0.5) * step
    sy = offset_y + (rows.astype(np.float64) + 0.5) * step
    if step > 1.0:
        # Shrinking: the mean of the source pixels under each footprint,
        # edges repeated; sums of small integers are exact in any order.
        x0 = np.floor(sx - step / 2).astype(np.int64)
        x1 = np.ceil(sx + step / 2).astype(np.int64)
        y0 = np.floor(sy - step / 2).astype(np.int64)
        y1 = np.ceil(sy + step / 2).astype(np.int64)
        ylo, yhi = int(y0.min()), int(y1.max())
        xlo, xhi = int(x0.min()), int(x1.max())
        band = src[np.clip(np.arange(ylo, yhi), 0, h - 1)][:, np.clip(np.arange(xlo, xhi), 0, w - 1)]
        across = np.zeros((band.shape[0], band.shape[1] + 1, 3), dtype=np.int64)
        np.cumsum(band, axis=1, dtype=np.int64, out=across[:, 1:])
        columns = across[:, x1 - xlo] - across[:, x0 - xlo]
        down = np.zeros((columns.shape[0] + 1, width, 3), dtype=np.int64)
        np.cumsum(columns, axis=0, out=down[1:])
        sums = down[y1 - ylo] - down[y0 - ylo]
        counts = (y1 - y0)[:, None] * (x1 - x0)[None, :]
        return _lround(sums / counts[:, :, None])
    # Enlarging: bilinear between the four nearest pixels, in the order the
    # kit's example computes it. The horizontal step of a source line is the
    # same for every output line that uses it, so it is computed once per line.
    fx = sx - 0.5
    fy = sy - 0.5
    xi = np.floor(fx)
    yi = np.floor(fy)
    ax = (fx - xi)[None, :, None]
    ay = (fy - yi)[:, None, None]
    xa = np.clip(xi.astype(np.int64), 0, w - 1)
    xb = np.clip(xi.astype(np.int64) + 1, 0, w - 1)
    ya = np.clip(yi.astype(np.int64), 0, h - 1)
    yb = np.clip(yi.astype(np.int64) + 1, 0, h - 1)
    used, where = np.unique(np.concatenate([ya, yb]), return_inverse=True)
    lines = src[used]
    across = (1 - ax) * lines[:, xa] + ax * lines[:, xb]
    upper = across[where[:len(ya)]]
    lower = across[where[len(ya):]]
    return _lround((1 - ay) * upper + ay * lower)


def _resample(src: Pixels, scale: float, offset_x: float, offset_y: float, width: int,
              height: int) -> Pixels:
    out = np.empty((height, width, 3), dtype=np.uint8)
    step = 1.0 / scale
    for first in range(0, height, _BAND):
        rows = np.arange(first, min(first + _BAND, height))
        out[first:first + len(rows)] = _resample_band(src, step, offset_x, offset_y, width, rows)
    return out


def fill(photo: Pixels, width: int, height: int) -> Tuple[Pixels, bool]:
    """The photo covering width x height, centred; and whether it was turned."""
    ph, pw = photo.shape[0], photo.shape[1]
    turn = _kept_share(ph, pw, width, height) > _kept_share(pw, ph, width, height)
    src = _rotate_quarter(photo) if turn else photo
    sh, sw = src.shape[0], src.shape[1]
    scale = max(width / sw, height / sh)
    offset_x = (sw - width / scale) / 2
    offset_y = (sh - height / scale) / 2
    return _resample(src, scale, offset_x, offset_y, width, height), turn


def contain(photo: Pixels, width: int, height: int) -> Pixels:
    """The whole photo inside width x height, centred on white."""
    ph, pw = photo.shape[0], photo.shape[1]
    turn = (pw > ph) != (width > height) and pw != ph
    src = _rotate_quarter(photo) if turn else photo
    sh, sw = src.shape[0], src.shape[1]
    scale = min(width / sw, height / sh)
    tw = max(1, min(width, round(sw * scale)))
    th = max(1, min(height, round(sh * scale)))
    page = np.full((height, width, 3), 255, dtype=np.uint8)
    top, left = (height - th) // 2, (width - tw) // 2
    page[top:top + th, left:left + tw] = _resample(src, scale, 0.0, 0.0, tw, th)
    return page


def page_lines(image: ImageLike, width: int, height: int, fit: str) -> Pixels:
    """The page (height x width x 3, uint8, C-contiguous) for ``image``."""
    if fit not in FITS:
        raise ValueError(f"fit must be one of {FITS}, not {fit!r}")
    photo = to_rgb_array(image)
    ph, pw = photo.shape[0], photo.shape[1]
    if (ph, pw) == (height, width) and fit in ("fill", "exact"):
        # Already the page: at scale 1 the fitting is the identity.
        return np.ascontiguousarray(photo)
    if fit == "exact":
        if (pw, ph) == (height, width):
            return np.ascontiguousarray(_rotate_quarter(photo))
        raise ValueError(f"fit='exact' needs a {width} x {height} image (or turned), not {pw} x {ph}")
    if fit == "fill":
        return fill(photo, width, height)[0]
    return contain(photo, width, height)
