#!/usr/bin/python3
"""The Windows kit end to end under wine, against a Linux virtual printer
served by zyl-pipe-bridge.exe (../wine_harness.py), each scenario beside the
Linux build doing the same on the same printer:

  zylcmd    zylcmd.exe 0100 prints its W and R lines byte for byte as the
            Linux zylcmd does (after CRLF -> LF)
  png       print_photo.exe prints a PNG with sharpening and a gamma curve;
            the page's pixels have the SHA-256 of the Linux print_photo's
            page of the same photo and settings
  icc       the same with ICC matching (LittleCMS built for Windows): the
            pages differ by at most one level
  jpeg      a JPEG with sharpening (WIC decodes it, libjpeg on Linux): the
            pages differ by a mean below one level; the largest difference
            is reported
  zylflash  zylflash.exe upgrades the printer's four firmware programs
  sharing   two processes share the printer through its named mutex: while
            one owns it (page started) the other's status is 1500, after
            the page it is 0
  watch     the printer pulled: the bridge's WM_DEVICECHANGE reaches the
            SDK's hidden window and the printer is deselected

Usage: run_e2e.py SCENARIO --linux-bin DIR --win-bin DIR --source DIR -- WINE...
Exit code 0 passed, 1 failed, 77 skipped (no Linux build to compare with).
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import wine_harness  # noqa: E402

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Context:
    def __init__(self, args):
        self.args = args
        self.wine = args.wine
        self.linux_bin = args.linux_bin
        self.win_bin = args.win_bin
        self.source = args.source
        self.work = tempfile.mkdtemp(prefix="zyle2e-")

    def printer(self, **kwargs):
        return wine_harness.BridgedPrinter(self.linux_bin, os.path.join(self.win_bin, "zyl-pipe-bridge.exe"),
                                           self.wine, **kwargs)

    def linux(self, printer, command, **kwargs):
        """A Linux program of the kit on the printer's Unix socket."""
        env = dict(os.environ, QORUSB_DEVICE_DIR=printer.printer.device_dir)
        return subprocess.run([os.path.join(self.linux_bin, command[0]), *command[1:]], env=env,
                              capture_output=True, timeout=300, **kwargs)

    def windows(self, printer, command, **kwargs):
        """A Windows program of the kit under wine, through the bridge."""
        return subprocess.run([*self.wine, os.path.join(self.win_bin, command[0]), *command[1:]], env=printer.env,
                              capture_output=True, timeout=300, stdin=subprocess.DEVNULL, **kwargs)


def page_pixels(path):
    from PIL import Image
    with Image.open(path) as image:
        return image.mode, image.size, image.tobytes()


def scenario_zylcmd(ctx):
    with ctx.printer() as printer:
        linux = ctx.linux(printer, ["zylcmd", "0100"])
        win = ctx.windows(printer, ["zylcmd.exe", "0100"])
    print(win.stdout.decode("latin-1"))
    check(linux.returncode == 0 and win.returncode == 0,
          "both zylcmd runs succeed (Linux %d, Windows %d)" % (linux.returncode, win.returncode))
    check(b"R[" in linux.stdout, "the Linux zylcmd printed the answer's R lines")
    check(win.stdout.replace(b"\r\n", b"\n") == linux.stdout,
          "zylcmd.exe's output equals the Linux zylcmd's byte for byte after CRLF -> LF")


def profiles(ctx):
    """An sRGB photo profile and the printer's profile, written with LittleCMS."""
    maker = os.path.join(ctx.linux_bin, "zylapp_make_profiles")
    if not os.access(maker, os.X_OK):
        return []
    folder = os.path.join(ctx.work, "icc")
    os.makedirs(folder, exist_ok=True)
    subprocess.run([maker, folder], check=True, capture_output=True)
    return [os.path.join(folder, "srgb.icc"), os.path.join(folder, "zyl-r7310.icc")]


def wait_for_pages(printer, count, timeout=60):
    """The printer's pages once there are `count` of them (a page is written
    after its last line arrived, a moment after the program ended)."""
    deadline = time.monotonic() + timeout
    while True:
        pages = printer.pages()
        if len(pages) >= count or time.monotonic() > deadline:
            return pages
        time.sleep(0.2)


def print_both(ctx, photo, with_icc, with_gamma=True):
    """Prints the photo with the Linux and the Windows print_photo on one
    printer; the two pages' pixels (mode, size, bytes), Linux first."""
    settings = ["--mtf", os.path.join(ctx.source, "examples/print_photo/sharpen.txt")]
    if with_gamma:
        settings += ["--gamma-value", "45"]
    icc = profiles(ctx) if with_icc else []
    if with_icc:
        check(len(icc) == 2, "ICC profiles made for the colour matching")
    with ctx.printer() as printer:
        linux = ctx.linux(printer, ["print_photo", *settings, *(["--icc", *icc] if icc else []), photo])
        check(linux.returncode == 0, "Linux print_photo printed (exit %d)" % linux.returncode)
        check(len(wait_for_pages(printer, 1)) == 1, "the Linux page was written")
        win_settings = [wine_harness.windows_path(s) if os.path.isabs(s) else s for s in settings]
        win_icc = [wine_harness.windows_path(p) for p in icc]
        win = ctx.windows(printer, ["print_photo.exe", *win_settings, *(["--icc", *win_icc] if icc else []),
                                    wine_harness.windows_path(photo)])
        print(win.stdout.decode("utf-8", "replace"))
        if not check(win.returncode == 0, "print_photo.exe printed (exit %d)" % win.returncode):
            print(win.stderr.decode("utf-8", "replace"))
        pages = wait_for_pages(printer, 2)
        check(len(pages) == 2, "two pages printed (%d)" % len(pages))
        return [page_pixels(page) for page in pages]


def differences(pages):
    """Mean and largest difference of two pages' bytes, or None when their
    sizes or modes differ."""
    (mode_a, size_a, a), (mode_b, size_b, b) = pages
    if not check(mode_a == mode_b and size_a == size_b, "both pages have one size and mode (%s %s, %s %s)"
                 % (mode_a, size_a, mode_b, size_b)):
        return None
    diff = [abs(x - y) for x, y in zip(a, b)]
    return sum(diff) / len(diff), max(diff)


def scenario_png(ctx):
    photo = os.path.join(ctx.source, "examples/print_photo/sample_chart.png")
    pages = print_both(ctx, photo, with_icc=False)
    if len(pages) != 2:
        return
    digests = [hashlib.sha256(("%s %dx%d " % (mode, *size)).encode() + data).hexdigest()
               for mode, size, data in pages]
    print("page SHA-256: Linux %s, Windows %s" % (digests[0], digests[1]))
    check(digests[0] == digests[1], "the Windows page's pixels have the Linux page's SHA-256")


def scenario_icc(ctx):
    # The colour library converts through LittleCMS until its sampled grid
    # of the transform is ready, then through the grid, which keeps every
    # value within one level of the transform: where that switch falls
    # depends on timing, on either system.
    photo = os.path.join(ctx.source, "examples/print_photo/sample_chart.png")
    pages = print_both(ctx, photo, with_icc=True)
    if len(pages) != 2:
        return
    result = differences(pages)
    if result:
        print("ICC-matched PNG pages: mean difference %.4f levels, largest %d" % result)
        check(result[1] <= 1, "the colour-matched pages differ by at most one level")


def scenario_jpeg(ctx):
    from PIL import Image
    photo = os.path.join(ctx.work, "chart.jpg")
    with Image.open(os.path.join(ctx.source, "examples/print_photo/sample_chart.png")) as chart:
        chart.convert("RGB").save(photo, quality=90)
    # Without the gamma curve, which would magnify the decoders' differences
    # in the shadows.
    pages = print_both(ctx, photo, with_icc=False, with_gamma=False)
    if len(pages) != 2:
        return
    result = differences(pages)
    if result:
        print("JPEG pages (libjpeg on Linux, WIC on Windows): mean difference %.3f levels, largest %d" % result)
        check(result[0] < 1.0, "the pages differ by a mean below one level")


def scenario_zylflash(ctx):
    folder = os.path.join(ctx.work, "firmware")
    subprocess.run([os.path.join(ctx.source, "scripts/make-firmware"), "--version", "03.21", folder], check=True,
                   capture_output=True)
    with ctx.printer() as printer:
        win = ctx.windows(printer, ["zylflash.exe", "upgrade.ini"], cwd=folder)
        output = win.stdout.decode("latin-1")
        print(output)
        check(win.returncode == 0, "zylflash.exe exits 0 (%d)" % win.returncode)
        # The version lines are read back from the printer after the downloads.
        check(output.count("03.21") >= 4, "zylflash.exe shows the new version of all four programs")
        stats = printer.printer.control("stats")
        print("printer: " + stats)
        check(" downloads=4 " in " " + stats + " ", "the printer received four firmware downloads")


def scenario_sharing(ctx):
    with ctx.printer() as printer:
        # The probe opens first: an open lists the printers and the listing
        # waits for every printer's mutex without a limit.
        probe = subprocess.Popen([*ctx.wine, os.path.join(ctx.win_bin, "sdk_test.exe"), "probe"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 env=printer.env)
        lines = wine_harness.Lines(probe.stdout, echo_prefix="[probe] ")
        probes = {}
        try:
            lines.wait_for(r"^ready$", 120)

            def ask(name):
                probe.stdin.write(b"status\n")
                probe.stdin.flush()
                probes[name] = lines.wait_for(r"^status (\d+)$", 60).group(1)

            printer.cues["probe busy"] = lambda: ask("busy")
            printer.cues["probe free"] = lambda: ask("free")
            code, _ = printer.run([os.path.join(ctx.win_bin, "sdk_test.exe"), "hold"], timeout=300)
        finally:
            probe.stdin.close()
            try:
                probe.wait(60)
            except subprocess.TimeoutExpired:
                probe.kill()
                probe.wait(10)
    check(code == 0, "the holding process ran its page (exit %d)" % code)
    check(probes.get("busy") == "1500",
          "while the other process owns the printer's mutex, status is 1500 (%s)" % probes.get("busy"))
    check(probes.get("free") == "0", "once it ended its page, status is 0 (%s)" % probes.get("free"))


def scenario_watch(ctx):
    with ctx.printer() as printer:
        code, _ = printer.run([os.path.join(ctx.win_bin, "sdk_test.exe"), "watch"], timeout=300)
    check(code == 0, "the unplugged printer reached the SDK through WM_DEVICECHANGE (exit %d)" % code)


SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--linux-bin", required=True)
    parser.add_argument("--win-bin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("wine", nargs="+")
    args = parser.parse_args()
    why = wine_harness.BridgedPrinter.missing(args.linux_bin)
    for tool in ("zylcmd", "print_photo"):
        if not why and not os.access(os.path.join(args.linux_bin, tool), os.X_OK):
            why = "the Linux build's %s is not in %s" % (tool, args.linux_bin)
    if why:
        print("SKIPPED: " + why)
        return wine_harness.SKIP
    SCENARIOS[args.scenario](Context(args))
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
