#!/usr/bin/env python3
"""scripts/check-size against the shipped program as built, and against
copies of it with one property broken each: the check must pass the first
and name the broken property of every copy.

    check_size_test.py PROGRAM
"""
import importlib.machinery
import importlib.util
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-size")
PROGRAM = None  # from the command line


def LoadCheck():
    loader = importlib.machinery.SourceFileLoader("check_size", SCRIPT)
    module_spec = importlib.util.spec_from_loader("check_size", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


check = LoadCheck()


def Patched(data, offset, packed):
    return data[:offset] + packed + data[offset + len(packed):]


def OptionalHeader(data):
    return struct.unpack_from("<I", data, 0x3C)[0] + 24


def SetDllCharacteristics(data, clear):
    at = OptionalHeader(data) + 70
    value = struct.unpack_from("<H", data, at)[0]
    return Patched(data, at, struct.pack("<H", value & ~clear))


def SetFileCharacteristics(data, add):
    at = OptionalHeader(data) - 2
    value = struct.unpack_from("<H", data, at)[0]
    return Patched(data, at, struct.pack("<H", value | add))


def IconImage(data, size):
    """The offset of the first icon image of that size in the program."""
    image = check.Image(data)
    resources = image.Resources()
    group = resources[(check.RT_GROUP_ICON, 101)][0]
    for index in range(struct.unpack_from("<H", group, 4)[0]):
        width, _, _, _, _, _, _, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        if width == size:
            return data.index(resources[(check.RT_ICON, number)][0])
    raise AssertionError("no %d-pixel image" % size)


def WithoutVersion(data):
    """The root resource directory's RT_VERSION entry renamed to another type."""
    image = check.Image(data)
    base = image.Offset(image.directories[2][0])
    named, numbered = struct.unpack_from("<HH", data, base + 12)
    for index in range(named + numbered):
        at = base + 16 + 8 * index
        if struct.unpack_from("<I", data, at)[0] == check.RT_VERSION:
            return Patched(data, at, struct.pack("<I", 17))
    raise AssertionError("no version information to remove")


# (name, the copy from the program's bytes, what the check must say; None: it passes)
CASES = [
    ("as built", lambda data: data, None),
    ("padded to the limit", lambda data: data + b"\0" * (check.SIZE_LIMIT - len(data)), None),
    ("one byte over the limit", lambda data: data + b"\0" * (check.SIZE_LIMIT - len(data) + 1),
     "over the limit of 57344"),
    ("no ASLR", lambda data: SetDllCharacteristics(data, check.DYNAMIC_BASE), "no ASLR"),
    ("no NX", lambda data: SetDllCharacteristics(data, check.NX_COMPAT), "no NX"),
    ("relocations stripped", lambda data: SetFileCharacteristics(data, check.RELOCS_STRIPPED),
     "no relocation section"),
    ("empty relocation directory", lambda data: Patched(data, OptionalHeader(data) + 96 + 5 * 8 + 4,
                                                        struct.pack("<I", 0)), "no relocation section"),
    ("sections aligned to 512 bytes", lambda data: Patched(data, OptionalHeader(data) + 32,
                                                           struct.pack("<I", 512)), "below a page"),
    ("a console program", lambda data: Patched(data, OptionalHeader(data) + 68, struct.pack("<H", 3)),
     "not a 32-bit GUI program"),
    ("a 64-bit machine", lambda data: Patched(data, OptionalHeader(data) - 20, struct.pack("<H", 0x8664)),
     "not a 32-bit GUI program"),
    ("another DLL imported", lambda data: data.replace(b"msvcrt.dll", b"user32.dll"), "not KERNEL32 and msvcrt"),
    ("an icon image changed", lambda data: Patched(data, IconImage(data, 32) + 200,
                                                   bytes([data[IconImage(data, 32) + 200] ^ 0xFF])),
     "icon 101: image"),
    ("an icon image as PNG", lambda data: Patched(data, IconImage(data, 16), b"\x89PNG\r\n\x1a\n"),
     "is not a BMP image"),
    ("no version information", WithoutVersion, "no version information"),
]


class CheckSizeTest(unittest.TestCase):
    def test_cases(self):
        with open(PROGRAM, "rb") as file:
            built = file.read()
        with tempfile.TemporaryDirectory() as folder:
            for name, make, expected in CASES:
                with self.subTest(name):
                    path = os.path.join(folder, "setup.exe")
                    with open(path, "wb") as file:
                        file.write(make(built))
                    run = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
                    if expected is None:
                        self.assertEqual(run.returncode, 0, run.stderr)
                        self.assertEqual(run.stderr, "")
                    else:
                        self.assertEqual(run.returncode, 1, run.stdout)
                        self.assertIn(expected, run.stderr)
                        # Only the broken property is named.
                        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
