"""Thread slots: every Python thread that uses a session gets its own.

The kit maps each calling thread to a thread slot holding its own printer
object (selection, paper, tables, page state). With a slot count of 1 every
thread shares slot 0, so a session first raises the slot count with
``zylusb_MakeThread`` (it can only grow, up to 100) and then lets each thread
claim its slot with ``zylusb_open`` on its first call. A slot is given up with
``zylusb_close`` from the thread that holds it: explicitly
(:meth:`Slots.release_current`), when the thread ends (the claim lives in
thread-local storage, which Python clears on the ending thread itself), or
by the session's close for the thread that opened it. The close that leaves
no slot held lets the kit release every printer object.
"""

from __future__ import annotations

import ctypes
import threading
from typing import Optional, Tuple

from . import _library
from ._devices import no_printer_text
from ._results import Result
from ._sdk import Sdk
from .errors import ZylusbError

MAX_SLOTS = 100
NO_THREAD_SLOT = Result.NO_THREAD_SLOT
CANNOT_OPEN_PORT = Result.CANNOT_OPEN_PORT


class _Claim:
    """One thread's held slot; gives it up once, on the same thread."""

    def __init__(self, slots: "Slots", open_call: str) -> None:
        self._slots = slots
        self.thread = threading.get_ident()
        slots.open_slot(open_call)
        self.held = True

    def close(self) -> None:
        if self.held and threading.get_ident() == self.thread:
            self.held = False
            self._slots.sdk.fn("zylusb_close")()

    def __del__(self) -> None:
        # Runs on the ending thread when Python clears its thread-local data.
        try:
            self.close()
        except Exception:  # pragma: no cover - nothing can be reported here
            pass


def check_max_threads(max_threads: int) -> None:
    """Raises ValueError unless ``max_threads`` is a slot count the kit can give."""
    if isinstance(max_threads, bool) or not isinstance(max_threads, int) or not 1 <= max_threads <= MAX_SLOTS:
        raise ValueError(f"max_threads must be 1 to {MAX_SLOTS}, not {max_threads!r}")


class Slots:
    """The thread slots of one session over one library."""

    def __init__(self, sdk: Sdk, max_threads: int, open_call: str = "zylusb_open") -> None:
        check_max_threads(max_threads)
        self.sdk = sdk
        self._max_threads = max_threads
        self._open_call = open_call
        self._local = threading.local()
        self._closed = True

    def start(self) -> None:
        """Sets the slot count and claims the calling thread's slot."""
        held, count = self.counts()
        # At least two slots: with a single slot the kit lets every thread
        # share it, which would mix the threads' selections and pages.
        wanted = max(self._max_threads, 2, count)
        if not self.sdk.fn("zylusb_MakeThread")(wanted):
            # MakeThread reports no code; the open below reports the reason.
            pass
        self._closed = False
        try:
            self.current()
        except BaseException:
            self._closed = True
            raise

    def counts(self) -> "tuple[int, int]":
        """(slots held, slot count) as the kit reports them."""
        held = ctypes.c_uint16()
        count = ctypes.c_uint16()
        self.sdk.fn("zylusb_AttachThreadCount")(ctypes.byref(held), ctypes.byref(count))
        return held.value, count.value

    def open_slot(self, call: str) -> None:
        try:
            if call == "zylusb_openDownload":
                self.sdk.check(call, -1)
            else:
                self.sdk.check(call)
        except ZylusbError as error:
            # The first open lists the printers and fails when there is none:
            # say where the kit looked.
            if error.code != CANNOT_OPEN_PORT:
                raise
            raise type(error)(error.code, f"{error.text}: {no_printer_text()}", error.call) from None

    def current(self) -> _Claim:
        """The calling thread's claim, made on its first call."""
        if self._closed:
            raise RuntimeError("the session is closed")
        claim: Optional[_Claim] = getattr(self._local, "claim", None)
        if claim is None or not claim.held:
            try:
                claim = _Claim(self, self._open_call)
            except ZylusbError as error:
                if error.code == NO_THREAD_SLOT:
                    raise ZylusbError(error.code, f"{error.text}: more threads than max_threads={self._max_threads}",
                                      error.call) from None
                raise
            self._local.claim = claim
        return claim

    def release_current(self) -> None:
        """Gives up the calling thread's slot, if it holds one."""
        claim: Optional[_Claim] = getattr(self._local, "claim", None)
        if claim is not None:
            claim.close()
            self._local.claim = None

    def stop(self) -> None:
        """Ends the session on the calling thread: no new claims, own slot closed."""
        self._closed = True
        self.release_current()


def open_session(which: str, max_threads: int, open_call: str = "zylusb_open") -> Tuple[Sdk, Slots]:
    """Claims the library ``which`` and the calling thread's slot on it.

    The arguments are checked before the library is claimed, and the claim
    is given back when the slot cannot be had.
    """
    check_max_threads(max_threads)
    sdk = Sdk(_library.claim(which))
    try:
        slots = Slots(sdk, max_threads, open_call=open_call)
        slots.start()
    except BaseException:
        _library.release(which)
        raise
    return sdk, slots


def close_session(which: str, slots: Slots) -> None:
    """Ends a session of :func:`open_session` and gives the library back."""
    try:
        slots.stop()
    finally:
        _library.release(which)
