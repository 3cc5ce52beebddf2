"""What print_image makes of the image it is given (no printer needed).

Raw RGB bytes are the page as they are; arrays, Pillow images and files are
fitted to it.

The byte-exact agreement of fit="fill" with examples/print_photo is tested
against the real program in test_printing.py."""

from __future__ import annotations

import ctypes
import sys

import numpy as np
import pytest
from PIL import Image

import zylusb
from zylusb import _image, _page

W, H = 1844, 1240


def test_a_page_sized_array_is_written_from_the_callers_memory():
    page = np.zeros((H, W, 3), np.uint8)
    assert _image.page_lines(page, W, H, "fill") is page
    assert _image.page_lines(page, W, H, "exact") is page
    # A strided view cannot be written as it is: it is copied into lines.
    view = np.zeros((H, W * 2, 3), np.uint8)[:, ::2]
    lines = _image.page_lines(view, W, H, "fill")
    assert lines.flags.c_contiguous and not np.shares_memory(lines, view)
    # The pieces handed to zylusb_write cover the page in order, without gaps.
    written = _page.page_for(page, W, H, "fill")
    pieces = list(written.chunks(500))
    assert pieces[0][0] == page.ctypes.data and sum(n for _, n in pieces) == page.nbytes
    assert all(a + n == b for (a, n), (b, _) in zip(pieces, pieces[1:]))
    assert [n for _, n in pieces] == [500 * W * 3, 500 * W * 3, 240 * W * 3]


def _memory_at(page: _page.Page) -> bytes:
    return ctypes.string_at(page.address, page.nbytes)


RAW = bytes((x * 7 + 3) % 256 for x in range(W * H * 3))


@pytest.mark.parametrize("make, shared", ids=["bytes", "bytearray", "memoryview", "rows", "array-buffer", "read-only"],
                         argvalues=[
    (lambda: RAW, False),
    (lambda: bytearray(RAW), True),
    (lambda: memoryview(bytearray(RAW)), True),
    (lambda: memoryview(bytearray(RAW)).cast("B", (H, W * 3)), True),   # lines as rows
    (lambda: np.frombuffer(RAW, np.uint8).copy().data, True),            # an array's buffer
    (lambda: memoryview(RAW), False),                                    # read-only: copied once
])
def test_raw_rgb_bytes_are_the_page_as_they_are(make, shared):
    raw = make()
    for fit in _page.FITS:  # at the page's own size every fit leaves it as it is
        page = _page.page_for(raw, W, H, fit)
        assert (page.width, page.height, page.nbytes) == (W, H, W * H * 3)
        assert _memory_at(page) == RAW
    if shared:
        # Written straight from the caller's memory: no copy of the page.
        memoryview(raw).cast("B")[0] = 0xEE
        assert ctypes.string_at(page.address, 1) == b"\xee"


@pytest.mark.parametrize("raw, match", ids=["short", "long", "strided"], argvalues=[
    (bytes(W * H * 3 - 1), "whole page"),
    (bytearray(W * H * 3 + 3), "whole page"),
    (memoryview(bytearray(W * H * 3 * 2))[::2], "contiguous"),
])
def test_raw_bytes_must_be_the_whole_page_in_one_piece(raw, match):
    with pytest.raises(ValueError, match=match):
        _page.page_for(raw, W, H, "fill")


def test_a_short_bytes_path_is_still_a_file_path():
    with pytest.raises(FileNotFoundError):
        _page.page_for(b"/no/such/photo.jpg", W, H, "fill")


@pytest.mark.parametrize("image, error", [
    (np.zeros((H, W), np.uint8), ValueError),
    (np.zeros((H, W, 4), np.uint8), ValueError),
    (np.zeros((H, W, 3), np.uint16), ValueError),
    (np.zeros((0, W, 3), np.uint8), ValueError),
    (12345, TypeError),
])
def test_images_that_are_not_rgb_bytes_are_refused(image, error):
    with pytest.raises(error):
        _image.page_lines(image, W, H, "fill")


def test_exact_takes_the_page_size_or_turned_and_nothing_else():
    upright = np.arange(W * H * 3, dtype=np.uint32).astype(np.uint8).reshape(W, H, 3)
    turned = _image.page_lines(upright, W, H, "exact")
    assert turned.shape == (H, W, 3)
    # A quarter turn clockwise: the first column of the page is the photo's last line.
    assert np.array_equal(turned[:, 0], upright[-1])
    with pytest.raises(ValueError, match="exact"):
        _image.page_lines(np.zeros((H, W - 1, 3), np.uint8), W, H, "exact")
    with pytest.raises(ValueError, match="fit must be"):
        _image.page_lines(np.zeros((H, W, 3), np.uint8), W, H, "stretch")


def test_fit_shows_the_whole_photo_on_white():
    photo = np.zeros((620, 620, 3), np.uint8)  # square, black
    page = _image.page_lines(photo, W, H, "fit")
    left = (W - H) // 2
    assert np.all(page[:, :left] == 255) and np.all(page[:, left + H:] == 255)
    assert np.all(page[:, left:left + H] == 0)


def test_fill_turns_a_portrait_photo_and_keeps_its_centre():
    photo = np.zeros((1800, 1200, 3), np.uint8)
    photo[:, :600] = 200  # left half light: after a clockwise turn it is the top half
    page, turned = _image.fill(photo, W, H)
    assert turned and page.shape == (H, W, 3)
    assert np.all(page[: H // 2 - 2] == 200) and np.all(page[H // 2 + 2:] == 0)


def test_transparent_parts_of_a_pillow_image_are_white():
    rgba = Image.new("RGBA", (4, 2), (10, 20, 30, 0))
    rgba.putpixel((0, 0), (10, 20, 30, 255))
    pixels = _image.to_rgb_array(rgba)
    assert pixels.shape == (2, 4, 3)
    assert tuple(pixels[0, 0]) == (10, 20, 30) and tuple(pixels[1, 3]) == (255, 255, 255)
    grey = _image.to_rgb_array(Image.new("L", (3, 3), 77))
    assert grey.shape == (3, 3, 3) and np.all(grey == 77)


@pytest.mark.parametrize("absent, image, package, extra", [
    ("PIL", "photo.jpg", "Pillow", "images"),
    ("numpy", "photo.jpg", "numpy", "images"),
    ("numpy", Image.new("RGB", (4, 4)), "numpy", "images"),
    ("numpy", [[[0, 0, 0]]], "numpy", "arrays"),
])
def test_a_missing_optional_package_is_named_with_its_extra(monkeypatch, absent, image, package, extra):
    # A module set to None in sys.modules cannot be imported, as if absent.
    monkeypatch.setitem(sys.modules, absent, None)
    monkeypatch.delitem(sys.modules, "zylusb._image")
    monkeypatch.delattr(zylusb, "_image")
    with pytest.raises(zylusb.MissingDependencyError) as raised:
        _page.page_for(image, W, H, "fill")
    assert isinstance(raised.value, ImportError)
    assert (raised.value.name, raised.value.extra) == (package, extra)
    assert f"pip install 'zylusb[{extra}]'" in str(raised.value)
    # Raw bytes need neither.
    assert _page.page_for(RAW, W, H, "fill").nbytes == len(RAW)
