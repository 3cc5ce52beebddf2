#!/usr/bin/python3
"""QorUsbCtrl.dll under wine against a Linux virtual printer (see
device_access_test.cpp and ../wine_harness.py).

Usage: run_device_access.py --linux-bin DIR --bridge EXE --test EXE -- WINE...
Exit code: the test program's, or 77 (skipped) without the Linux printer.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import wine_harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux-bin", required=True)
    parser.add_argument("--bridge", required=True)
    parser.add_argument("--test", required=True)
    parser.add_argument("wine", nargs="+")
    args = parser.parse_args()
    why = wine_harness.BridgedPrinter.missing(args.linux_bin)
    if why:
        print("SKIPPED: " + why)
        return wine_harness.SKIP
    with wine_harness.BridgedPrinter(args.linux_bin, args.bridge, args.wine) as printer:
        code, _ = printer.run([args.test])
    return code


if __name__ == "__main__":
    sys.exit(main())
