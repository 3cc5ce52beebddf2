#!/usr/bin/python3
"""Checks the Windows build's binaries from their PE tables (objdump -p / -d),
for either architecture, without running them:

- R7310usb.dll and R7310Mainte.dll export exactly the names and ordinals of
  their module-definition files (made from the one export table), undecorated;
- QorUsbCtrl.dll exports exactly its 13 entry points, the colour DLLs their 12,
  all undecorated;
- zylcmd.exe and zylflash.exe import the SDK by ordinal only, exactly the
  ordinals they use;
- every DLL and program imports only Windows' own DLLs and the kit's (the
  compiler runtime is linked in statically);
- on x86 the exports use the Windows API convention (the callee pops its
  arguments: `ret $N`) and the colour library plain C (`ret`).

Usage: check_binaries.py --bin DIR --exports DIR --objdump TOOL --arch x86|x64
"""
import argparse
import re
import subprocess
import sys

QORUSB_NAMES = {
    "QorUsb_Open", "QorUsb_OpenEx", "QorUsb_Close", "QorUsb_GetDeviceHandle", "QorUsb_GetDeviceName",
    "QorUsb_GetPipeHandle", "QorUsb_ClosePipe", "QorUsb_AbortPipe", "QorUsb_ResetPipe",
    "QorUsb_CheckDeviceName", "QorUsb_CheckDevice", "QorUsb_ResetDevice", "QorUsb_GetDeviceIDString",
}
QORCM_NAMES = {
    "QorCMOpenProfile", "QorCMGetProfileHeader", "QorCMCloseProfile", "QorCMCreateColorWorld",
    "QorCMDisposeColorWorld", "QorCMGetNumsOfInPixComp", "QorCMGetNumsOfOutPixComp", "QorCMMatchPixelMap",
    "QorCMCreatLUT", "QorCMMatchPlaneMap", "QorCMConvertColorWorldToIPB", "QorCMGetPartialProfileElement",
}
# What the tools bind by ordinal, and from which DLL: their own functions,
# and those of their --serial option (zylcmd: listing 5, choice 7, the
# EEPROM data through 9; zylflash: the serial-number listing 100 and
# choice 101).
TOOL_IMPORTS = {
    "zylcmd.exe": ("R7310usb.dll", {2, 3, 104} | {5, 7, 9}),
    "zylflash.exe": ("R7310Mainte.dll", {3, 5, 9, 50, 51, 52, 53} | {100, 101}),
}
# Windows' own DLLs the kit may import (compared case-insensitively).
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
    "windowscodecs.dll", "shell32.dll", "ws2_32.dll", "shlwapi.dll",
}
KIT_DLLS = {"r7310usb.dll", "r7310mainte.dll"}
# x86: bytes the callee pops for a few exports (4 per argument), and the
# plain C entry points of the colour library, which pop nothing.
STDCALL_POPS = {
    "R7310usb.dll": {"zylusb_open": 4, "zylusb_selectPrinter": 8, "zylusb_universal_command": 20,
                     "zylusb_setIcctable": 40, "zylusb_close": 0},
    "R7310Mainte.dll": {"zylusb_CommandTest16": 32, "zylusb_newMotFile": 24, "zylusb_open": 4},
    "QorUsbCtrl.dll": {"QorUsb_Open": 4, "QorUsb_GetPipeHandle": 16, "QorUsb_GetDeviceIDString": 12},
    "R7310ColorMatch.dll": {"QorCMOpenProfile": 0, "QorCMCreateColorWorld": 0},
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def exports(tool, path):
    """{name: (ordinal, rva)} of a DLL's export table."""
    text = objdump(tool, "-p", path)
    base_match = re.search(r"^Ordinal Base\s+(\d+)", text, re.M)
    if not base_match:
        return {}, 0
    base = int(base_match.group(1))
    rvas = {}
    table = text.split("Export Address Table -- Ordinal Base", 1)[1]
    for m in re.finditer(r"\[\s*(\d+)\] \+base\[\s*(\d+)\] ([0-9a-f]+) Export RVA", table):
        rvas[int(m.group(2))] = int(m.group(3), 16)
    names = {}
    pointer_table = text.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    for m in re.finditer(r"\[\s*(\d+)\] (\S+)", pointer_table):
        ordinal = base + int(m.group(1))
        names[m.group(2)] = (ordinal, rvas.get(ordinal))
    image_base = int(re.search(r"^ImageBase\s+([0-9a-f]+)", text, re.M).group(1), 16)
    return names, image_base


def imports(tool, path):
    """{dll name: [(ordinal or None, name or None)]}."""
    text = objdump(tool, "-p", path)
    result = {}
    for block in re.split(r"\n\s*DLL Name: ", text)[1:]:
        dll, rest = block.split("\n", 1)
        entries = []
        for line in rest.split("\n")[1:]:
            m = re.match(r"\s*([0-9a-f]+)\s+([0-9a-f]+)\s+(\S+)", line)
            if not m:
                break
            if m.group(3) == "<none>":
                # By ordinal: the thunk holds the ordinal in its low 16 bits
                # (objdump prints the Ord column in hex for x64, in decimal
                # for x86).
                entries.append((int(m.group(1), 16) & 0xFFFF, None))
            else:
                entries.append((int(m.group(2)), m.group(3)))
        result[dll.strip()] = entries
    return result


def read_def(path):
    rows = {}
    for line in open(path):
        m = re.match(r"\s+(\w+) @(\d+)$", line)
        if m:
            rows[m.group(1)] = int(m.group(2))
    return rows


def first_return(tool, path, address):
    """The operand of the first `ret` at or after address (0 for a plain ret)."""
    text = objdump(tool, "-d", "--no-show-raw-insn", f"--start-address={address:#x}",
                   f"--stop-address={address + 0x4000:#x}", path)
    for line in text.splitlines():
        m = re.search(r"\bret[lw]?\s*(\$0x([0-9a-f]+))?\s*$", line)
        if m:
            return int(m.group(2), 16) if m.group(2) else 0
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--exports", required=True)
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--arch", choices=("x86", "x64"), required=True)
    a = ap.parse_args()

    expected = {
        "R7310usb.dll": read_def(f"{a.exports}/R7310usb.def"),
        "R7310Mainte.dll": read_def(f"{a.exports}/R7310Mainte.def"),
    }
    if len(expected["R7310usb.dll"]) != 29 or len(expected["R7310Mainte.dll"]) != 67:
        fail("the module-definition files do not hold 29 and 67 exports")
    for dll, rows in expected.items():
        names, _ = exports(a.objdump, f"{a.bin}/{dll}")
        got = {n: o for n, (o, _) in names.items()}
        if got != rows:
            fail(f"{dll}: exports differ from its .def: extra {sorted(set(got.items()) - set(rows.items()))}, "
                 f"missing {sorted(set(rows.items()) - set(got.items()))}")
    for dll, wanted in (("QorUsbCtrl.dll", QORUSB_NAMES), ("R7310ColorMatch.dll", QORCM_NAMES),
                        ("QorColorMatch.dll", QORCM_NAMES)):
        names, _ = exports(a.objdump, f"{a.bin}/{dll}")
        if set(names) != wanted:
            fail(f"{dll}: exports {sorted(set(names) ^ wanted)} differ from its entry points")

    for exe, (dll, ordinals) in TOOL_IMPORTS.items():
        table = imports(a.objdump, f"{a.bin}/{exe}")
        entries = table.get(dll)
        if entries is None:
            fail(f"{exe} does not import {dll}")
            continue
        named = [n for _, n in entries if n is not None]
        if named:
            fail(f"{exe} imports {dll} by name: {named}")
        if {o for o, _ in entries} != ordinals:
            fail(f"{exe} imports ordinals {sorted(o for o, _ in entries)} of {dll}, not {sorted(ordinals)}")

    binaries = ["R7310usb.dll", "R7310Mainte.dll", "QorUsbCtrl.dll", "R7310ColorMatch.dll", "QorColorMatch.dll",
                "zylcmd.exe", "zylflash.exe", "print_photo.exe"]
    for binary in binaries:
        for dll in imports(a.objdump, f"{a.bin}/{binary}"):
            if dll.lower() not in SYSTEM_DLLS | KIT_DLLS:
                fail(f"{binary} depends on {dll}, which is neither Windows' own nor the kit's")

    if a.arch == "x86":
        for dll, pops in STDCALL_POPS.items():
            names, image_base = exports(a.objdump, f"{a.bin}/{dll}")
            for name, want in pops.items():
                if name not in names:
                    fail(f"{dll}: {name} not exported")
                    continue
                got = first_return(a.objdump, f"{a.bin}/{dll}", image_base + names[name][1])
                if got != want:
                    fail(f"{dll}: {name} returns popping {got} bytes, not {want}")

    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
