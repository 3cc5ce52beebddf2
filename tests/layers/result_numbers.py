#!/usr/bin/env python3
"""No result-code number outside include/zylusb_result.h.

Every code the kit reports has a name in include/zylusb_result.h; code
elsewhere uses the name (ZYLUSB_NO_PAPER, zylusb.Result.NO_PAPER), so that a
code's number is written once. This check reads the numbers from that header
and looks for them in the code of the source folders below: C and C++ with
comments removed (comments may say which number a name stands for), Python
by its integer literals.

A number on a C or C++ line about time (a time-out, a wait, milliseconds) is
a duration that happens to equal a code (1000 ms, 5000 ms), not a code.

Folders and files left out, each for its reason:
- tests/, python/tests/: tests state the numbers they expect on purpose, as
  an independent statement of the table.
- python/zylusb/_results.py: generated from the header by
  python/tools/generate_tables.py (its test keeps it in step).
- emulator/: the virtual printer is the printer's side of the link and an
  independent model of it; it may keep its own numbers, so that a wrong
  number in the kit's table is not hidden by a shared one.

Usage: result_numbers.py ROOT           checks the tree, exit 1 on a finding
       result_numbers.py --refuses WORK checks that the check refuses planted
                                        numbers (and accepts their clean forms)
"""

from __future__ import annotations

import ast
import re
import sys
from pathlib import Path
from typing import List, Set

FOLDERS = ("lib", "ext", "tools", "printer-app", "python", "broker", "emulator", "include")
EXCLUDED = ("tests/", "python/tests/", "python/zylusb/_results.py", "emulator/", "include/zylusb_result.h")
C_SUFFIXES = {".c", ".cpp", ".cc", ".h", ".hpp", ".inc", ".def"}
TIME_WORDS = re.compile(r"(?i)(\bms\b|[a-z]ms\b|ms_|millis|timeout|wait|sleep|tv_n?sec|timeval|timespec|seconds|msec)")
NUMBER = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")


def codes(root: Path) -> Set[int]:
    """Every number the result header names: its rows and its ranges."""
    header = (root / "include" / "zylusb_result.h").read_text()
    found = {int(n) for n in re.findall(r"X\(\s*ZYLUSB_\w+\s*,\s*(\d+)\s*,", header)}
    for first, last in re.findall(r"_FIRST\s*=\s*(\d+),\s*ZYLUSB_\w+_LAST\s*=\s*(\d+)", header):
        found.update(range(int(first), int(last) + 1))
    if len(found) < 10:
        raise SystemExit(f"result_numbers: cannot read the codes of {root / 'include' / 'zylusb_result.h'}")
    found.discard(0)
    return found


def strip_c_comments(text: str) -> str:
    """The text with // and /* */ comments blanked (line breaks kept); string
    and character literals are kept as they are."""
    out: List[str] = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def c_findings(path: Path, rel: str, numbers: Set[int]) -> List[str]:
    found = []
    for lineno, line in enumerate(strip_c_comments(path.read_text(errors="replace")).split("\n"), 1):
        hits = [int(n) for n in NUMBER.findall(line) if int(n) in numbers]
        if hits and not TIME_WORDS.search(line):
            found.append(f"{rel}:{lineno}: result code {hits[0]} written as a number: {line.strip()}")
    return found


def python_findings(path: Path, rel: str, numbers: Set[int]) -> List[str]:
    found = []
    for node in ast.walk(ast.parse(path.read_text(), str(path))):
        if isinstance(node, ast.Constant) and type(node.value) is int and node.value in numbers:
            found.append(f"{rel}:{node.lineno}: result code {node.value} written as a number")
    return found


def check(root: Path) -> List[str]:
    numbers = codes(root)
    found: List[str] = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            rel = path.relative_to(root).as_posix()
            if not path.is_file() or any(rel.startswith(e) or f"/{e}" in f"/{rel}" for e in EXCLUDED):
                continue
            if path.suffix in C_SUFFIXES:
                found += c_findings(path, rel, numbers)
            elif path.suffix == ".py":
                found += python_findings(path, rel, numbers)
    return found


# Planted lines: each must be refused in its file; each clean form accepted.
REFUSED = [
    ("lib/maint/reader.cpp", "int f(unsigned short *r) { *r = 3001; return 0; }"),
    ("lib/transport/decode.h", "inline int code() { return 2305; }"),
    ("lib/transport/table.h", "constexpr Row kRows[] = {{0x01, 0x05, 2601, 0, 0}};"),
    ("tools/flash/flasher.cpp", "if (code == 2100) retry();"),
    ("printer-app/sdk_printer.cpp", "enum { kBusyLast = 2107 };"),
    ("python/zylusb/kit.py", "if code.value in (0, 2100):\n    pass"),
]
ACCEPTED = [
    ("lib/maint/reader.cpp", "int f(unsigned short *r) { *r = ZYLUSB_MOT_SYNTAX; return 0; }  // 3001"),
    ("lib/transport/decode.h", "/* refused with 2305 when there is no paper */ inline int n() { return 0x2305; }"),
    ("lib/frame/watch.cpp", "constexpr uint32_t kStopWaitMs = 5000;"),
    ("broker/core/session.cpp", "int n = epoll_wait(fd, events, 32, 1000);"),
    ("python/zylusb/kit.py", '"""Raises 2305 when the paper is out."""\nif code.value == Result.NO_PAPER:\n    pass'),
    ("emulator/model/printer.cpp", "int state = 2305;"),
    ("tests/transport/decode_test.cpp", "EXPECT_EQ(code, 2305);"),
]


def refuses(work: Path, root: Path) -> List[str]:
    """Plants each line in a tree that has only the result header; the
    failures of the check itself."""
    import shutil
    problems = []
    for lines, should_find in ((REFUSED, True), (ACCEPTED, False)):
        for rel, line in lines:
            shutil.rmtree(work, ignore_errors=True)
            (work / "include").mkdir(parents=True)
            shutil.copy(root / "include" / "zylusb_result.h", work / "include")
            (work / rel).parent.mkdir(parents=True, exist_ok=True)
            (work / rel).write_text(line + "\n")
            found = check(work)
            if bool(found) != should_find:
                problems.append(f"{'accepted' if should_find else 'refused'} {rel}: {line!r} {found}")
    return problems


def main(argv: List[str]) -> int:
    if len(argv) == 3 and argv[0] == "--refuses":
        problems = refuses(Path(argv[1]), Path(argv[2]))
        for p in problems:
            print(f"result-number check wrongly {p}", file=sys.stderr)
        return 1 if problems else 0
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    found = check(Path(argv[0]))
    for f in found:
        print(f, file=sys.stderr)
    if found:
        print("use the names of include/zylusb_result.h (zylusb.Result in Python)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
