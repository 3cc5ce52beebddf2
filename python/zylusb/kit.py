"""The kit from Python: :class:`Kit`, :class:`Printer` and what they report."""

from __future__ import annotations

import ctypes
import operator
import os
import threading
import time
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Callable, Dict, Iterator, List, Optional, Sequence, Tuple, Union

from . import _library, _page, _tags
from ._devices import no_printer_text
from ._info import PAPER_ENTRIES_MAX, PAPER_ENTRY_SIZE, read_info
from ._results import Result
from ._sdk import Sdk
from ._slots import Slots, check_max_threads, close_session, open_session
from .errors import PrinterNotFoundError, ZylusbError, result_text

PathLike = Union[str, "os.PathLike[str]"]
# ICC profiles: (photo profile, printer profile) or with a rendering intent 0-3.
IccProfiles = Union[Tuple[PathLike, PathLike], Tuple[PathLike, PathLike, int]]
# Sharpening: nine integers, the 3 x 3 kernel row by row with 100 meaning 1,
# or a sharpening file holding them.
Sharpen = Union[Sequence[int], PathLike]
# Progress of a page: (bytes written, bytes of the page).
Progress = Callable[[int, int], None]

PARAMETER_ERROR = Result.PARAMETER_ERROR
PRINTER_NOT_FOUND = Result.PRINTER_NOT_FOUND
PAPER_NOT_AVAILABLE = Result.PAPER_NOT_AVAILABLE
# Copies the kit takes for one page.
COPIES_MIN, COPIES_MAX = 1, 999
TWO_IMAGE_CUT_MODE = 2
# Lines handed to one zylusb_write (the kit processes them in its own chunks).
_LINES_PER_WRITE = 128


@dataclass(frozen=True)
class Paper:
    """A paper format the loaded media offers (an entry of ``PINFTAG_PAPER``)."""

    width: int
    height: int
    media_code: int
    cut_mode: int
    attribute: int
    entry: bytes

    @staticmethod
    def from_entry(entry: bytes) -> "Paper":
        return Paper(width=entry[1] | entry[2] << 8, height=entry[3] | entry[4] << 8, media_code=entry[0],
                     cut_mode=entry[6], attribute=entry[5], entry=bytes(entry))


@dataclass(frozen=True)
class JobSlot:
    """One of the printer's two job slots."""

    page_id: int
    busy: bool


@dataclass(frozen=True)
class Status:
    """What the printer reports about itself.

    ``state`` is "ready", "busy" (a job slot, the panel, initialising...) or
    "error" (no paper, ribbon, jam, cover, serviceman call...); ``code`` and
    ``text`` the kit's result code for it (0 when ready). ``media_code``,
    ``remaining_prints`` and ``lifetime_prints`` come from the printer's
    status block (None where it reports no media).
    """

    state: str
    code: int
    text: Optional[str]
    media_code: Optional[int]
    remaining_prints: Optional[int]
    lifetime_prints: Optional[int]
    jobs: Tuple[JobSlot, JobSlot]

    @property
    def ready(self) -> bool:
        return self.state == "ready"


def _state_of(code: int) -> str:
    if code == 0:
        return "ready"
    if code == Result.SELF_DIAGNOSIS_RUNNING or Result.BUSY <= code <= Result.PRINTER_STATE_LAST:
        return "busy"
    return "error"


def _jobs(block: bytes) -> Tuple[JobSlot, JobSlot]:
    return (JobSlot(page_id=block[0] | block[1] << 8, busy=block[10] != 0),
            JobSlot(page_id=block[2] | block[3] << 8, busy=block[17] != 0))


class Printer:
    """One attached printer of a :class:`Kit`.

    ``index`` is the kit's printer number, ``label`` the printer's unique
    string, ``serial`` its 8-character serial number. Every method may be
    called from any thread of the kit; calls on one printer from several
    threads take turns.
    """

    def __init__(self, kit: "Kit", index: int, label: str, serial: str) -> None:
        self._kit = kit
        self.index = index
        self.label = label
        self.serial = serial

    def __repr__(self) -> str:
        return f"Printer(index={self.index}, serial={self.serial!r}, label={self.label!r})"

    def status(self) -> Status:
        """The printer's state, media and remaining prints.

        A printer that reports an error or a busy state gives a Status with
        that code; a printer that cannot be reached raises.
        """
        with self._kit._use(self) as sdk:
            code = ctypes.c_uint16(0)
            sdk.fn("zylusb_status")(ctypes.byref(code))
            state = _state_of(code.value)
            if code.value and (code.value < Result.BUSY or Result.USB_ERROR <= code.value <= Result.USB_ERROR_LAST):
                raise ZylusbError.from_code(code.value, "zylusb_status")
            block = read_info(sdk, _tags.InfoTag.STATUS, _tags.STATUS_SIZE)
            jobs = _jobs(read_info(sdk, _tags.InfoTag.JOBSTATUS, _tags.JOBSTATUS_SIZE))
        media = block[8] if len(block) > 8 else None
        return Status(state=state, code=code.value, text=result_text(code.value) if code.value else None,
                      media_code=None if media in (None, 0xFF) else media,
                      remaining_prints=int.from_bytes(block[4:8], "little") if len(block) >= 8 else None,
                      lifetime_prints=int.from_bytes(block[0:4], "little") if len(block) >= 4 else None, jobs=jobs)

    def papers(self) -> List[Paper]:
        """The paper formats the loaded media offers, in the printer's order."""
        with self._kit._use(self) as sdk:
            return self._papers(sdk)

    def _papers(self, sdk: Sdk) -> List[Paper]:
        block = read_info(sdk, _tags.InfoTag.PAPER, _tags.PAPER_SIZE)
        count = min(block[0], PAPER_ENTRIES_MAX) if block else 0
        size = PAPER_ENTRY_SIZE
        return [Paper.from_entry(block[1 + size * k:1 + size * (k + 1)]) for k in range(count)]

    def print_image(self, image: _page.ImageLike, copies: int = 1, paper: Union[None, int, Paper] = None,
                    fit: str = "fill", icc: Optional[IccProfiles] = None, sharpen: Optional[Sharpen] = None,
                    progress: Optional[Progress] = None) -> int:
        """Prints one page and returns its page id.

        ``image``: raw RGB bytes of the page (``bytes``, ``bytearray`` or
        ``memoryview`` of width x height x 3 bytes of the paper, lines top to
        bottom, R G B; written as they are, no other package needed), an
        H x W x 3 uint8 numpy array, a Pillow image or a file path (these
        need numpy, and Pillow for images and files: without them
        :class:`MissingDependencyError` names the pip extra). ``paper``: an
        index into :meth:`papers`, a :class:`Paper`, or None for the first
        format. ``fit``: "fill" (cover the page, crop the
        overflow; the kit's example program does the same), "fit" (whole
        photo on white) or "exact" (the page's size, or turned). ``icc``:
        (photo profile, printer profile[, intent]) for colour matching.
        ``sharpen``: nine kernel values (100 = 1) or a sharpening file.
        ``progress``: called with (bytes written, page bytes) as the page
        goes out. In the two-image format (cut mode 2) the photo is printed
        twice on the sheet.

        The printer is left for the next page whatever happens: a started
        page is always ended. When something fails or raises while the page
        goes out (``progress`` included, so also Ctrl-C), the page is ended,
        its job cancelled and the exception raised again; the kit cannot take
        back what the printer received, so the page is completed with white
        before the cancel, which a printer that has begun printing may come
        too late for. Every refused step raises :class:`ZylusbError`; copies
        outside 1 to 999 and a paper the printer does not offer are refused
        (1006, 2301) before the photo is rendered.
        """
        # ctypes would cut a larger number to the 16 bits the kit takes.
        copies = operator.index(copies)
        if not COPIES_MIN <= copies <= COPIES_MAX:
            raise ZylusbError.from_code(PARAMETER_ERROR, "zylusb_copies")
        with self._kit._use(self) as sdk:
            chosen = self._choose_paper(sdk, paper)
        page = _page.page_for(image, chosen.width, chosen.height, fit)
        with self._kit._use(self) as sdk:
            entry = (ctypes.c_uint8 * len(chosen.entry)).from_buffer_copy(chosen.entry)
            length = ctypes.c_uint32(len(chosen.entry))
            sdk.check("zylusb_setPrinterInfo", _tags.InfoTag.PAPER, entry, ctypes.byref(length))
            self._set_correction(sdk, icc, sharpen)
            sdk.check("zylusb_imageformat", 3, 3, 8, chosen.width, chosen.height)
            sdk.check("zylusb_copies", copies)
            page_id = ctypes.c_uint16(0)
            sdk.check("zylusb_startpage", ctypes.byref(page_id))
            try:
                images = 2 if chosen.cut_mode == TWO_IMAGE_CUT_MODE else 1
                self._write(sdk, page, images, progress)
            except BaseException:
                self._abandon(sdk, page_id.value)
                raise
            sdk.check("zylusb_endpage")
            return page_id.value

    @staticmethod
    def _abandon(sdk: Sdk, page_id: int) -> None:
        """Ends a page that will not be finished and cancels its job.

        The end comes first: until the page's bytes are all in, the printer
        takes whatever it gets as page data, a cancel included (the end
        completes it with white). Failures here are not reported: the
        caller raises why the page was abandoned.
        """
        code = ctypes.c_uint16()
        sdk.fn("zylusb_endpage")(ctypes.byref(code))
        sdk.fn("zylusb_cancelCopies")(page_id, ctypes.byref(code))

    def _choose_paper(self, sdk: Sdk, paper: Union[None, int, Paper]) -> Paper:
        offered = self._papers(sdk)
        if not offered:
            # No media loaded, or none the kit knows: the printer says which.
            code = ctypes.c_uint16(0)
            sdk.fn("zylusb_status")(ctypes.byref(code))
            raise ZylusbError.from_code(code.value or PAPER_NOT_AVAILABLE, "zylusb_getPrinterInfo(PINFTAG_PAPER)")
        if isinstance(paper, Paper):
            # Checked here, as the kit checks it, so that a made-up size is
            # refused before the photo is rendered to it.
            if paper not in offered:
                raise ZylusbError.from_code(PAPER_NOT_AVAILABLE, "zylusb_setPrinterInfo")
            return paper
        index = 0 if paper is None else paper
        if not 0 <= index < len(offered):
            raise IndexError(f"the loaded media offers {len(offered)} paper format(s), not {index + 1}")
        return offered[index]

    @staticmethod
    def _set_correction(sdk: Sdk, icc: Optional[IccProfiles], sharpen: Optional[Sharpen]) -> None:
        # Set on every page: the settings stay in the thread's printer
        # object, and an earlier page's profiles must not leak into this one.
        if icc is None:
            photo_profile = printer_profile = None
            intent = 0
        else:
            photo_profile = os.fsencode(icc[0])
            printer_profile = os.fsencode(icc[1])
            intent = int(icc[2]) if len(icc) > 2 else 0  # type: ignore[misc]
        sdk.check("zylusb_setIcctable", photo_profile, printer_profile, intent, None, None, None, None, None, None)
        if sharpen is None:
            sdk.fn("zylusb_setmtf")(None)
            return
        kernel = (ctypes.c_int32 * 9)()
        if isinstance(sharpen, (str, bytes, os.PathLike)):
            sdk.check("zylusb_getMtf", os.fsencode(sharpen), kernel)
        else:
            values = [int(v) for v in sharpen]
            if len(values) != 9:
                raise ValueError("sharpen needs nine values (the 3 x 3 kernel, 100 = 1)")
            for k, value in enumerate(values):
                kernel[k] = value
        sdk.fn("zylusb_setmtf")(kernel)

    @staticmethod
    def _write(sdk: Sdk, page: _page.Page, images: int, progress: Optional[Progress]) -> None:
        total = page.nbytes * images
        done = 0
        for _ in range(images):
            for address, count in page.chunks(_LINES_PER_WRITE):
                size = ctypes.c_uint32(count)
                # A failed write reports what the printer then says, which
                # may be nothing: the page is lost all the same.
                sdk.check("zylusb_write", ctypes.c_void_p(address), ctypes.byref(size), fallback=Result.USB_ERROR)
                if size.value != count:
                    raise ZylusbError.from_code(Result.USB_ERROR, "zylusb_write")
                done += count
                if progress is not None:
                    progress(done, total)

    def wait_idle(self, timeout: float = 60.0, poll: float = 0.1) -> None:
        """Waits until neither job slot of the printer holds a job.

        Raises TimeoutError when the printer is still busy after ``timeout``
        seconds.
        """
        deadline = time.monotonic() + timeout
        while True:
            with self._kit._use(self) as sdk:
                jobs = _jobs(read_info(sdk, _tags.InfoTag.JOBSTATUS, _tags.JOBSTATUS_SIZE))
            if not any(job.busy for job in jobs):
                return
            if time.monotonic() >= deadline:
                raise TimeoutError(f"printer {self.serial} still has jobs after {timeout} s")
            time.sleep(poll)


class Kit:
    """A session with the kit's printers (``libR7310usb.so``).

    Use it as a context manager: it opens on enter (``zylusb_open``) and
    closes on exit (``zylusb_close``). It may be used from up to
    ``max_threads`` Python threads at once: each thread gets a thread slot of
    its own on its first call, and gives it up when it ends, when it calls
    :meth:`release_thread`, or (the opening thread) when the kit closes.
    """

    def __init__(self, max_threads: int = 8) -> None:
        check_max_threads(max_threads)
        self._max_threads = max_threads
        self._slots: Optional[Slots] = None
        self._sdk: Optional[Sdk] = None
        self._locks: Dict[int, threading.RLock] = {}
        self._locks_guard = threading.Lock()

    def __enter__(self) -> "Kit":
        self.open()
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def open(self) -> None:
        """Opens the kit and claims the calling thread's slot."""
        if self._slots is not None:
            raise RuntimeError("the kit is already open")
        self._sdk, self._slots = open_session(_library.USB, self._max_threads)

    def close(self) -> None:
        """Closes the calling thread's slot; the kit takes no further calls.

        Threads that still hold a slot give it up when they end; the last
        slot given up releases the kit's printer objects.
        """
        if self._slots is None:
            return
        slots, self._slots = self._slots, None
        close_session(_library.USB, slots)

    def release_thread(self) -> None:
        """Gives up the calling thread's slot now (it is claimed again when needed)."""
        if self._slots is not None:
            self._slots.release_current()

    def _session(self) -> Tuple[Sdk, Slots]:
        if self._slots is None or self._sdk is None:
            raise RuntimeError("the kit is not open (use it as 'with zylusb.Kit() as kit')")
        return self._sdk, self._slots

    def _lock_of(self, index: int) -> threading.RLock:
        with self._locks_guard:
            return self._locks.setdefault(index, threading.RLock())

    @contextmanager
    def _use(self, printer: Printer) -> Iterator[Sdk]:
        """The SDK with ``printer`` selected on the calling thread's slot.

        Calls on one printer take turns: the kit's printer lock waits only
        500 ms, so threads of this process must not meet there.
        """
        sdk, slots = self._session()
        slots.current()
        with self._lock_of(printer.index):
            selected = sdk.check("zylusb_selectPrinter", printer.index)
            if selected != printer.index:
                raise PrinterNotFoundError(PRINTER_NOT_FOUND, None, "zylusb_selectPrinter")
            yield sdk

    def printers(self) -> List[Printer]:
        """The attached printers, listed anew."""
        sdk, slots = self._session()
        slots.current()
        ids = (ctypes.c_uint8 * _tags.MAX_PRINTERS)()
        count = sdk.fn("zylusb_listupPrinter")(ids)
        if count > _tags.MAX_PRINTERS:
            raise ZylusbError.from_code(count, "zylusb_listupPrinter")
        labels = (ctypes.c_uint8 * (_tags.MAX_PRINTERS * _tags.LABEL_SIZE))()
        sdk.fn("zylusb_listupPrinterLbl")(labels)
        found = []
        for k in range(count):
            index = ids[k]
            label = bytes(labels[_tags.LABEL_SIZE * k:_tags.LABEL_SIZE * (k + 1)]).split(b"\0", 1)[0].decode("latin-1")
            printer = Printer(self, index, label, "")
            with self._use(printer) as sdk_:
                serial = read_info(sdk_, _tags.InfoTag.EEPDATA, _tags.EEPDATA_SIZE)
            printer.serial = serial.split(b"\0", 1)[0].decode("latin-1")
            found.append(printer)
        return found

    def printer(self, serial: Optional[str] = None, label: Optional[str] = None) -> Printer:
        """The printer with that serial number (or label); the only one when neither is given."""
        printers = self.printers()
        if serial is not None:
            matches = [p for p in printers if p.serial == serial]
        elif label is not None:
            matches = [p for p in printers if p.label == label]
        else:
            matches = printers if len(printers) == 1 else []
        if not printers:
            raise PrinterNotFoundError(PRINTER_NOT_FOUND, no_printer_text())
        if not matches:
            wanted = f"serial {serial}" if serial is not None else f"label {label}" if label is not None else "one printer"
            raise PrinterNotFoundError(PRINTER_NOT_FOUND,
                                       f"no printer with {wanted} among {[p.serial for p in printers]}")
        return matches[0]
