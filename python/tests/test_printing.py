"""Kit and Printer against real virtual printers."""

from __future__ import annotations

import ctypes
import dataclasses
import hashlib
import threading
from pathlib import Path

import numpy as np
import pytest
from PIL import Image, ImageCms

import zylusb
from zylusb import _image, _library
from conftest import SERIALS, print_photo
from virtual_printer import VirtualPrinter


def _photo(height: int, width: int, seed: int) -> np.ndarray:
    """A photo-like test image: smooth ramps with some noise."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), (x + y) % 256], axis=-1)
    return np.clip(base + rng.integers(-40, 40, base.shape), 0, 255).astype(np.uint8)


@pytest.fixture
def kit(printers):
    with zylusb.Kit(max_threads=6) as k:
        yield k


def _printer(kit, printers, k):
    return kit.printer(serial=printers[k].serial)


def test_lists_both_printers_by_serial_and_selects_one(kit, printers):
    listed = kit.printers()
    assert sorted(p.serial for p in listed) == sorted(SERIALS)
    assert sorted(p.label for p in listed) == sorted(f"ZYL-R7310 {s}" for s in SERIALS)
    assert len({p.index for p in listed}) == 2
    second = kit.printer(serial=SERIALS[1])
    assert second.serial == SERIALS[1] and second.label == f"ZYL-R7310 {SERIALS[1]}"
    assert kit.printer(label=f"ZYL-R7310 {SERIALS[0]}").serial == SERIALS[0]
    with pytest.raises(zylusb.PrinterNotFoundError):
        kit.printer(serial="ZVNOSUCH")


def test_status_reports_media_remaining_prints_and_error_states(kit, printers):
    vp = printers[0]
    printer = _printer(kit, printers, 0)
    vp.control("remaining", "321")
    status = printer.status()
    assert (status.state, status.code, status.ready) == ("ready", 0, True)
    assert (status.media_code, status.remaining_prints) == (0, 321)
    assert [p[:4] for p in [(x.media_code, x.width, x.height, x.cut_mode) for x in printer.papers()]] == [
        (0, 1844, 1240, 0), (0, 1844, 1240, 4)]
    try:
        vp.control("state", "error", "6", "1")
        status = printer.status()
        assert (status.state, status.code, status.text) == ("error", 2309, "Cover Open")
    finally:
        vp.control("state", "ready")
    assert printer.status().ready


def _jpeg(path: Path, photo: np.ndarray) -> np.ndarray:
    Image.fromarray(photo).save(path, quality=90)
    with Image.open(path) as decoded:
        return np.asarray(decoded.convert("RGB"))


def _profiles(tmp_path: Path):
    srgb = tmp_path / "srgb.icc"
    srgb.write_bytes(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    sharpen = tmp_path / "sharpen.txt"
    sharpen.write_text("0 -25 0\n-25 200 -25\n0 -25 0\n")
    return srgb, sharpen


@pytest.mark.parametrize("case", ["array at the page size", "jpeg enlarged", "array turned and shrunk",
                                  "pillow image with icc and sharpening"])
def test_page_matches_the_same_photo_printed_by_print_photo(kit, printers, reference, tmp_path, case):
    vp = printers[0]
    printer = _printer(kit, printers, 0)
    options = {}
    photo_options = []
    if case == "array at the page size":
        pixels = _photo(1240, 1844, 1)
        given = pixels
    elif case == "jpeg enlarged":
        given = tmp_path / "photo.jpg"
        pixels = _jpeg(given, _photo(360, 480, 2))
    elif case == "array turned and shrunk":
        pixels = _photo(2500, 1700, 3)
        given = pixels
    else:
        pixels = _photo(700, 1000, 4)
        given = Image.fromarray(pixels)
        srgb, sharpen = _profiles(tmp_path)
        options = {"icc": (srgb, srgb, 0), "sharpen": sharpen}
        photo_options = ["--icc", str(srgb), str(srgb), "--intent", "0", "--mtf", str(sharpen)]
    png = tmp_path / "photo.png"
    Image.fromarray(pixels).save(png)

    before = vp.pages()
    page_id = printer.print_image(given, copies=1, **options)
    ours = vp.wait_pages(before, 1)[0]
    theirs = print_photo(reference, png, *photo_options)

    assert page_id & 0xFF == ours["job"] and page_id >> 8 == printer.index
    assert (ours["width"], ours["height"], ours["copies"]) == (1844, 1240, 1)
    assert ours["sha256"] == theirs["sha256"]
    fitted = _image.fill(pixels, 1844, 1240)[0]
    if case == "array at the page size":
        assert ours["sha256"] == hashlib.sha256(pixels.tobytes()).hexdigest()
    if options:
        # The settings took effect: the page is not the plain fitted photo.
        assert ours["sha256"] != hashlib.sha256(fitted.tobytes()).hexdigest()
    else:
        assert ours["sha256"] == hashlib.sha256(fitted.tobytes()).hexdigest()


def test_copies_and_progress(kit, printers):
    vp = printers[1]
    printer = _printer(kit, printers, 1)
    seen = []
    before = vp.pages()
    printer.print_image(_photo(1240, 1844, 5), copies=3, progress=lambda done, total: seen.append((done, total)))
    record = vp.wait_pages(before, 1)[0]
    assert record["copies"] == 3
    total = 1844 * 1240 * 3
    assert seen[-1] == (total, total) and all(a[0] < b[0] for a, b in zip(seen, seen[1:]))
    printer.wait_idle(30)


def test_two_image_format_prints_the_photo_twice_on_one_sheet(kit, printers):
    vp = printers[1]
    printer = _printer(kit, printers, 1)
    pixels = _photo(1240, 1844, 11)
    before = vp.pages()
    try:
        vp.control("media", "6x9")
        two_image = [p for p in printer.papers() if p.cut_mode == 2]
        assert [(p.media_code, p.width, p.height) for p in two_image] == [(5, 1844, 1240)]
        printer.print_image(pixels, paper=two_image[0])
        record = vp.wait_pages(before, 1)[0]
    finally:
        vp.control("media", "4x6")
    # The second image, 12 blank lines, the first image.
    sheet = pixels.tobytes() + b"\xff" * (12 * 1844 * 3) + pixels.tobytes()
    assert (record["width"], record["height"], record["cut_mode"]) == (1844, 2492, 2)
    assert record["sha256"] == hashlib.sha256(sheet).hexdigest()


def test_wait_idle_waits_for_the_printer_to_finish(printers, work_dir):
    # A printer that spends 0.8 s per copy printing.
    slow = VirtualPrinter(printers[0].device_dir, "ZVPYIDLE", work_dir, extra=["--print-ms", "800"])
    try:
        with zylusb.Kit() as kit:
            printer = kit.printer(serial=slow.serial)
            page_id = printer.print_image(_photo(1240, 1844, 12), copies=2)
            status = printer.status()
            assert any(job.busy and job.page_id == page_id for job in status.jobs), status
            with pytest.raises(TimeoutError):
                printer.wait_idle(timeout=0.2)
            printer.wait_idle(timeout=60)
            assert not any(job.busy for job in printer.status().jobs)
    finally:
        slow.stop()


def test_refused_calls_raise_and_leave_the_printer_usable(kit, printers):
    vp = printers[1]
    printer = _printer(kit, printers, 1)
    with pytest.raises(zylusb.ZylusbError) as raised:
        printer.print_image(_photo(1240, 1844, 6), copies=1000)
    assert (raised.value.code, raised.value.text, raised.value.call) == (1006, "Parameter error", "zylusb_copies")
    # A paper format the loaded media does not offer.
    other = zylusb.Paper.from_entry(bytes([3, 0x0C, 0x06, 0x5C, 0x08, 1, 0, 0, 0, 0]))
    with pytest.raises(zylusb.ZylusbError) as raised:
        printer.print_image(_photo(2140, 1548, 7), paper=other)
    assert raised.value.code == 2301 and raised.value.call == "zylusb_setPrinterInfo"
    before = vp.pages()
    printer.print_image(_photo(1240, 1844, 8))
    assert len(vp.wait_pages(before, 1)) == 1


@pytest.mark.parametrize("copies", [0, -1, 1000, 65538, 2**32 + 2])
def test_copies_outside_1_to_999_are_refused_before_the_photo_is_read(kit, printers, tmp_path, copies):
    # 65538 and 2**32 + 2 printed 2 copies: the kit takes copies as 16 bits.
    vp = printers[1]
    before = vp.pages()
    with pytest.raises(zylusb.ZylusbError) as raised:
        _printer(kit, printers, 1).print_image(tmp_path / "not-read.png", copies=copies)
    assert (raised.value.code, raised.value.call) == (1006, "zylusb_copies")
    assert vp.pages() == before


@pytest.mark.parametrize("size", [(60000, 60000), (1844, 60000)])
def test_a_paper_the_printer_does_not_offer_is_refused_before_the_photo_is_read(kit, printers, tmp_path, size):
    # A made-up size was rendered first (10 GiB and 219 s for 60000 x 60000).
    printer = _printer(kit, printers, 1)
    offered = printer.papers()[0]
    made_up = dataclasses.replace(offered, width=size[0], height=size[1])
    with pytest.raises(zylusb.ZylusbError) as raised:
        printer.print_image(tmp_path / "not-read.png", paper=made_up)
    assert (raised.value.code, raised.value.call) == (2301, "zylusb_setPrinterInfo")


class _Stop(Exception):
    pass


@pytest.mark.parametrize("raised_type", [_Stop, KeyboardInterrupt])
def test_a_progress_callback_that_raises_cancels_the_page(printers, work_dir, raised_type):
    # A printer that spends a minute per copy: a page that is not cancelled
    # keeps its job slot busy.
    slow = VirtualPrinter(printers[0].device_dir, "ZVPYSTOP", work_dir, extra=["--print-ms", "60000"])
    try:
        with zylusb.Kit() as kit:
            printer = kit.printer(serial=slow.serial)
            calls = []

            def progress(done: int, total: int) -> None:
                calls.append(done)
                raise raised_type()

            before = slow.pages()
            with pytest.raises(raised_type):
                printer.print_image(_photo(1240, 1844, 15), progress=progress)
            assert len(calls) == 1
            assert not any(job.busy for job in printer.status().jobs), printer.status()
            # The printer takes the next page as usual (after the abandoned
            # one, which it received whole: white after the first lines).
            pixels = _photo(1240, 1844, 16)
            printer.print_image(pixels)
            records = slow.wait_pages(before, 2)
            assert records[-1]["sha256"] == hashlib.sha256(pixels.tobytes()).hexdigest()
    finally:
        slow.stop()


@pytest.mark.parametrize("max_threads", [0, -1, 101, 2.5])
def test_a_refused_thread_count_leaves_the_kit_free_to_open(printers, max_threads):
    with pytest.raises(ValueError):
        zylusb.Kit(max_threads=max_threads).open()
    with zylusb.Kit() as kit:
        assert sorted(p.serial for p in kit.printers()) == sorted(SERIALS)


def test_paper_out_raises_and_printing_works_again_once_cleared(kit, printers):
    vp = printers[0]
    printer = _printer(kit, printers, 0)
    before = vp.pages()
    try:
        vp.control("media", "none")
        with pytest.raises(zylusb.PaperOutError) as raised:
            printer.print_image(_photo(1240, 1844, 9))
        assert (raised.value.code, raised.value.text) == (2305, "No Paper")
        assert isinstance(raised.value, zylusb.PrinterFaultError)
        status = printer.status()
        assert (status.state, status.code, status.media_code) == ("error", 2305, None)
    finally:
        vp.control("media", "4x6")
    assert vp.pages() == before
    printer.print_image(_photo(1240, 1844, 10))
    assert len(vp.wait_pages(before, 1)) == 1


def test_an_unplugged_printer_raises_and_is_found_again_when_plugged_back(kit, printers):
    vp = printers[1]
    printer = kit.printer(serial=vp.serial)
    try:
        vp.control("unplug")
        with pytest.raises((zylusb.PrinterNotFoundError, zylusb.CommunicationError)):
            printer.print_image(_photo(1240, 1844, 13))
        assert vp.serial not in [p.serial for p in kit.printers()]
    finally:
        vp.control("replug")
    before = vp.pages()
    kit.printer(serial=vp.serial).print_image(_photo(1240, 1844, 14))
    assert len(vp.wait_pages(before, 1)) == 1


def _held_slots_and_count():
    lib = _library.load(_library.USB)
    held, count = ctypes.c_uint16(), ctypes.c_uint16()
    lib.zylusb_AttachThreadCount(ctypes.byref(held), ctypes.byref(count))
    return held.value, count.value


def test_four_threads_print_to_two_printers(printers):
    pages_per_thread = 2
    before = [vp.pages() for vp in printers]
    expected = [set(), set()]
    failures = []
    with zylusb.Kit(max_threads=5) as kit:
        targets = [kit.printer(serial=vp.serial) for vp in printers]
        start = threading.Barrier(4)

        def work(n: int) -> None:
            try:
                start.wait(timeout=30)
                for k in range(pages_per_thread):
                    targets[n % 2].print_image(_photo(1240, 1844, 100 + 10 * n + k))
            except BaseException as error:  # reported by the main thread
                failures.append((n, error))

        for n in range(4):
            for k in range(pages_per_thread):
                expected[n % 2].add(hashlib.sha256(_photo(1240, 1844, 100 + 10 * n + k).tobytes()).hexdigest())
        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=300)
        assert not any(t.is_alive() for t in threads)
        assert not failures, failures
        # Each ended thread gave its slot back; the opening thread still holds its own.
        assert _held_slots_and_count() == (1, 5)
    for k, vp in enumerate(printers):
        records = vp.wait_pages(before[k], 2 * pages_per_thread)
        assert {r["sha256"] for r in records} == expected[k]
    # The last close released everything.
    assert _held_slots_and_count() == (0, 1)


def test_kit_refuses_use_after_close_a_second_kit_and_maintenance_alongside(printers):
    kit = zylusb.Kit()
    with kit:
        printer = kit.printers()[0]
        with pytest.raises(RuntimeError, match="already open"):
            zylusb.Kit().open()
        assert printer.status().ready
    with pytest.raises(RuntimeError, match="not open"):
        printer.status()
    from zylusb import mainte

    with mainte.Maintenance():
        with pytest.raises(RuntimeError, match="in use"):
            zylusb.Kit().open()
