#!/usr/bin/env python3
"""Prints every photo dropped into a folder, then moves it aside.

    watch_folder.py FOLDER [--serial S] [--copies N] [--fit fill|fit] [--poll SECONDS] [--once]

Each photo (JPEG, PNG, TIFF, BMP) gets one progress line while it prints,
ending in its page id; printed files go to FOLDER/printed, files that cannot
be printed to FOLDER/failed. A file still being copied in (its size still
changing) waits for the next look. When the printer runs out of paper the
photo stays where it is and the folder is tried again after loading paper.
``--once`` prints what is there now and stops; otherwise Ctrl-C stops.

The printer is the one with serial number S, or the first one listed.
Needs ZYLUSB_LIBRARY (or an installed kit) and the printers' device
directory in QORUSB_DEVICE_DIR, as for any program of the kit.
"""

from __future__ import annotations

import argparse
import shutil
import sys
import time
from pathlib import Path
from typing import Dict, List, Optional

import zylusb

PHOTO_SUFFIXES = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp"}


class ProgressLine:
    """One line per job: rewritten in place on a terminal, written once otherwise."""

    def __init__(self, name: str) -> None:
        self.name = name
        self.live = sys.stdout.isatty()

    def update(self, done: int, total: int) -> None:
        if self.live:
            print(f"\r{self.name}: printing {100 * done // max(total, 1):3d}%", end="", flush=True)

    def finish(self, text: str) -> None:
        print(f"\r{self.name}: {text}" if self.live else f"{self.name}: {text}", flush=True)


def ready_photos(folder: Path, sizes: Dict[Path, int]) -> List[Path]:
    """Photos whose size did not change since the last look (copying done)."""
    ready = []
    for path in sorted(folder.iterdir()):
        if not path.is_file() or path.suffix.lower() not in PHOTO_SUFFIXES:
            continue
        size = path.stat().st_size
        if sizes.get(path) == size:
            ready.append(path)
        sizes[path] = size
    return ready


def move_aside(path: Path, folder: Path) -> None:
    folder.mkdir(exist_ok=True)
    target = folder / path.name
    stem, n = path.stem, 1
    while target.exists():
        target = folder / f"{stem}-{n}{path.suffix}"
        n += 1
    shutil.move(str(path), str(target))


def print_one(printer: zylusb.Printer, path: Path, args: argparse.Namespace) -> Optional[str]:
    """Prints one photo; the folder it goes to, or None to try it again later."""
    line = ProgressLine(path.name)
    try:
        page = printer.print_image(path, copies=args.copies, fit=args.fit, progress=line.update)
    except zylusb.PaperOutError:
        line.finish(f"waiting: printer {printer.serial} has no paper")
        return None
    except zylusb.PrinterBusyError as error:
        line.finish(f"waiting: {error}")
        return None
    except (zylusb.ZylusbError, OSError, ValueError) as error:
        line.finish(f"failed: {error}")
        return "failed"
    line.finish(f"printed on {printer.serial}, page {page}, {args.copies} cop{'y' if args.copies == 1 else 'ies'}")
    return "printed"


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--serial", help="the printer's serial number (default: the first printer)")
    parser.add_argument("--copies", type=int, default=1)
    parser.add_argument("--fit", choices=("fill", "fit"), default="fill")
    parser.add_argument("--poll", type=float, default=1.0, help="seconds between looks at the folder")
    parser.add_argument("--once", action="store_true", help="print what is there now, then stop")
    args = parser.parse_args(argv)

    sizes: Dict[Path, int] = {}
    with zylusb.Kit() as kit:
        printer = kit.printer(serial=args.serial) if args.serial else kit.printers()[0]
        print(f"Watching {args.folder} for photos; printing on {printer.serial} ({printer.label})", flush=True)
        if args.once:
            ready_photos(args.folder, sizes)  # sizes of what is there now
        try:
            while True:
                for path in ready_photos(args.folder, sizes):
                    outcome = print_one(printer, path, args)
                    if outcome is not None:
                        move_aside(path, args.folder / outcome)
                        sizes.pop(path, None)
                if args.once:
                    return 0
                time.sleep(args.poll)
        except KeyboardInterrupt:
            return 0


if __name__ == "__main__":
    sys.exit(main())
