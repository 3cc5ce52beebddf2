#!/usr/bin/python3
"""A Linux virtual printer served to Windows programs under wine, for the
Windows end-to-end tests.

The printer (the Linux build's zyl-virtual-printer) runs with `--tcp 0`;
zyl-pipe-bridge.exe runs under wine, connects to its TCP port and registers
it in a registration folder of the test's own, where QorUsbCtrl.dll finds it
(QORUSB_DEVICE_DIR, a Windows path). Windows programs then run under the same
wine prefix with that folder set.

A program may ask for actions while it runs: it prints a line
"CUE <action>" and waits for a line "done" on its standard input. The
actions known here: "printer <control command>" (sent to the printer's
control channel; "printer unplug" and "printer replug" also wait until the
bridge has seen it), "bridge unplug", "bridge replug"; callers add their own.

    with BridgedPrinter(linux_bin, bridge_exe, wine) as printer:
        code, lines = printer.run([program_exe, "arg"])
        first, second = printer.start([a_exe]), printer.start([b_exe])   # at once
        (code_a, _), (code_b, _) = first.wait(), second.wait()
        pages = printer.pages()
        printer.printer.control("stats")

Only the processes started here are ever stopped, each by its own id.
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

SKIP = 77  # the exit code ctest counts as skipped (SKIP_RETURN_CODE)


def windows_path(path):
    """The Windows spelling of a Linux path under wine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Lines:
    """The lines a process writes, read on a thread of their own."""

    def __init__(self, stream, echo_prefix=None):
        self.all = []
        self._queue = queue.Queue()
        self._echo = echo_prefix
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.all.append(line)
            if self._echo is not None:
                print(self._echo + line, flush=True)
            self._queue.put(line)
        self._queue.put(None)

    def next(self, timeout):
        """The next line, or None at the end of the stream; raises TimeoutError."""
        try:
            return self._queue.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError("no line within %s s" % timeout) from None

    def wait_for(self, pattern, timeout):
        """The match of the first line from now on that matches `pattern`."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no line matching %r within %s s" % (pattern, timeout))
            line = self.next(left)
            if line is None:
                raise RuntimeError("the stream ended before a line matching %r" % pattern)
            match = regex.search(line)
            if match:
                return match


def _stop(process, grace):
    """Ends one process started here: waits `grace` seconds, then kills it."""
    if process.poll() is not None:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


class VirtualPrinter:
    """zyl-virtual-printer --tcp 0 in folders of its own below `root`."""

    def __init__(self, linux_bin, root, serial="ZV000001", extra_args=()):
        self.serial = serial
        self.device_dir = os.path.join(root, "printer-dev")
        self.out_dir = os.path.join(root, "pages")
        self.control_tool = os.path.join(linux_bin, "zyl-printer-ctl")
        os.makedirs(self.device_dir, exist_ok=True)
        command = [os.path.join(linux_bin, "zyl-virtual-printer"), "--foreground", "--tcp", "0", "--dir",
                   self.device_dir, "--serial", serial, "--out", self.out_dir, "--state",
                   os.path.join(root, "printer.state"), *extra_args]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        self.lines = Lines(self.process.stdout, echo_prefix="[printer] ")
        self.port = int(self.lines.wait_for(r"tcp +127\.0\.0\.1:(\d+)", 30).group(1))

    def control(self, command):
        """One control command; its answer line."""
        result = subprocess.run([self.control_tool, "--dir", self.device_dir, "--serial", self.serial,
                                 *command.split()], capture_output=True, text=True, timeout=30)
        return result.stdout.strip()

    def pages(self):
        """The PNG files the printer wrote, in order."""
        if not os.path.isdir(self.out_dir):
            return []
        return sorted(os.path.join(self.out_dir, f) for f in os.listdir(self.out_dir)
                      if f.endswith(".png") and not f.startswith("."))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        _stop(self.process, 10)


class Bridge:
    """zyl-pipe-bridge.exe under wine for one printer."""

    def __init__(self, wine, bridge_exe, port, serial, registration_dir, env):
        command = [*wine, bridge_exe, "--port", str(port), "--serial", serial, "--dir",
                   windows_path(registration_dir)]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env)
        self.lines = Lines(self.process.stdout, echo_prefix="[bridge] ")
        # The first program of a new wine prefix waits for the prefix to be made.
        match = self.lines.wait_for(r"^serving (\S+) (\S+)$", 180)
        self.registration, self.pipe_base = match.group(1), match.group(2)

    def command(self, line, expect, timeout=30):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self.lines.wait_for(expect, timeout)

    def unplug(self):
        self.command("unplug", r"^removed unplugged")

    def replug(self):
        self.command("replug", r"^serving ")

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit", r"^stopped", timeout=15)
            except (TimeoutError, RuntimeError, BrokenPipeError):
                pass
        _stop(self.process, 10)


class BridgedPrinter:
    """A virtual printer and its bridge in a temporary folder; a context manager."""

    def __init__(self, linux_bin, bridge_exe, wine, serial="ZV000001", printer_args=(), keep=None):
        self.linux_bin = linux_bin
        self.bridge_exe = bridge_exe
        self.wine = list(wine)
        self.serial = serial
        self.printer_args = printer_args
        self.keep = os.environ.get("ZYL_KEEP_TEST_DIRS") if keep is None else keep
        self.root = None
        self.printer = None
        self.bridge = None
        self.cues = {
            "bridge unplug": lambda: self.bridge.unplug(),
            "bridge replug": lambda: self.bridge.replug(),
        }

    @staticmethod
    def missing(linux_bin):
        """Why the Linux printer cannot run (a reason to skip), or None."""
        for tool in ("zyl-virtual-printer", "zyl-printer-ctl"):
            if not os.access(os.path.join(linux_bin, tool), os.X_OK):
                return ("the Linux build's %s is not in %s (build the debug preset's zyl-virtual-printer and "
                        "zyl-printer-ctl, or set ZYL_LINUX_BIN_DIR)" % (tool, linux_bin))
        return None

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="zylwine-")
        self.registration_dir = os.path.join(self.root, "registrations")
        os.makedirs(self.registration_dir)
        self.env = dict(os.environ, QORUSB_DEVICE_DIR=windows_path(self.registration_dir))
        try:
            self.printer = VirtualPrinter(self.linux_bin, self.root, self.serial, self.printer_args)
            self.bridge = Bridge(self.wine, self.bridge_exe, self.printer.port, self.serial, self.registration_dir,
                                 self.env)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.bridge:
            self.bridge.stop()
        if self.printer:
            self.printer.stop()
        if self.root and not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        elif self.root:
            print("kept " + self.root)
        return False

    def pages(self):
        return self.printer.pages()

    def perform(self, action):
        """Performs one cue's action."""
        if action in self.cues:
            self.cues[action]()
        elif action.startswith("printer "):
            command = action[len("printer "):]
            answer = self.printer.control(command)
            if not answer.startswith("ok"):
                raise RuntimeError("printer control %r: %s" % (command, answer))
            if command == "unplug":
                self.bridge.lines.wait_for(r"^removed printer-gone", 30)
            elif command == "replug":
                self.bridge.lines.wait_for(r"^serving ", 30)
        else:
            raise RuntimeError("unknown cue %r" % action)

    def start(self, command, env=None):
        """Starts a Windows program under wine (command[0] is the .exe) with
        the registration folder set; its cues are answered on a thread of its
        own, so several programs may run at once."""
        return Program(self, command, dict(self.env, **(env or {})))

    def run(self, command, timeout=300, env=None):
        """Runs a Windows program to its end: its exit code and output lines."""
        return self.start(command, env).wait(timeout)


class Program:
    """A Windows program started by BridgedPrinter.start()."""

    def __init__(self, printer, command, env):
        self._printer = printer
        self.process = subprocess.Popen([*printer.wine, *command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env)
        self.lines = Lines(self.process.stdout, echo_prefix="")
        self._thread = threading.Thread(target=self._answer_cues, daemon=True)
        self._thread.start()

    def _answer_cues(self):
        while True:
            line = self.lines.next(None)
            if line is None:
                return
            if not line.startswith("CUE "):
                continue
            try:
                self._printer.perform(line[4:].strip())
                answer = "done"
            except Exception as error:  # reported to the program as a failed cue
                print("cue failed: %s" % error, flush=True)
                answer = "failed"
            try:
                self.process.stdin.write((answer + "\n").encode())
                self.process.stdin.flush()
            except (BrokenPipeError, OSError):
                return

    def wait(self, timeout=300):
        """The exit code and all output lines; a program still running after
        `timeout` seconds is killed and counts as failed (1)."""
        self._thread.join(timeout)
        if self._thread.is_alive():
            print("the program did not finish within %s s" % timeout, flush=True)
            self.process.kill()
            self.process.wait(10)
            self._thread.join(10)
            return 1, self.lines.all
        return self.process.wait(30), self.lines.all
