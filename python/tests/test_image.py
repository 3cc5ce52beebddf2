"""What print_image makes of the image it is given (no printer needed).

The byte-exact agreement of fit="fill" with examples/print_photo is tested
against the real program in test_printing.py."""

from __future__ import annotations

import numpy as np
import pytest
from PIL import Image

from zylusb import _image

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
    pieces = list(_image.chunks(page, 500))
    assert pieces[0][0] == page.ctypes.data and sum(n for _, n in pieces) == page.nbytes
    assert all(a + n == b for (a, n), (b, _) in zip(pieces, pieces[1:]))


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
