#!/usr/bin/env python3
"""The build's check of a notice text (res/make_notice.py): it passes the
texts the launcher can show whole and fails the build on the others."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "make_notice.py")

HEADER = b"# a comment line\n"

# (name, suffix, file bytes, passes, what the refusal names)
CASES = [
    ("plain", "D", HEADER + "Datentr\u00e4ger %s.\n".encode(), True, None),
    ("line feeds kept, CR LF read as LF", "D", b"# c\r\nA %s.\r\n\r\nB.\r\n", True, None),
    # wsprintfA's 1024 bytes with the terminator and a two-byte disk number.
    ("1252 at the limit", "F", b"%s" + b"x" * 1021 + b"\n", True, None),
    ("1252 one byte over", "F", b"%s" + b"x" * 1022 + b"\n", False, "1025 bytes"),
    ("932 at the limit", "JA", "%s".encode() + "\u30a2".encode() * 510 + b"x\n", True, None),
    ("932 one byte over", "JA", "%s".encode() + "\u30a2".encode() * 511 + b"\n", False, "1025 bytes"),
    ("949 counts two bytes a syllable", "KO", "%s".encode() + "\ud55c".encode() * 511 + b"\n", False, "1025 bytes"),
    ("936 counts two bytes a character", "ZHS", "%s".encode() + "\u5149".encode() * 511 + b"\n", False,
     "1025 bytes"),
    ("not in 1252", "I", "Disco %s \u0151.\n".encode(), False, "not in code page 1252"),
    ("not in 932", "JA", "%s \ud55c\n".encode(), False, "not in code page 932"),
    ("no %s", "E", b"Disco 2.\n", False, "exactly one %s"),
    ("two %s", "E", b"Disco %s de %s.\n", False, "exactly one %s"),
    ("another conversion", "E", b"Disco %s, 100%.\n", False, "exactly one %s"),
    ("a wide conversion", "E", b"Disco %S.\n", False, "exactly one %s"),
    ("only comments", "US", HEADER, False, "no notice"),
    ("blank line after the comments", "US", HEADER + b"\nDisk %s.\n", False, "blank"),
    ("lone carriage return", "US", b"Disk %s.\rMore.\n", False, "carriage return"),
    ("tab", "US", b"Disk\t%s.\n", False, "control character"),
    ("not UTF-8", "D", b"Datentr\xe4ger %s.\n", False, "not UTF-8"),
    ("unknown suffix", "NL", b"Schijf %s.\n", False, "no library with the suffix"),
]


def run(suffix, data):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, suffix + ".txt")
        output = os.path.join(folder, "out.rc")
        with open(source, "wb") as f:
            f.write(data)
        done = subprocess.run([sys.executable, SCRIPT, source, output], capture_output=True, text=True)
        script = open(output, encoding="utf-8").read() if os.path.exists(output) else None
        return done, script


class MakeNoticeTest(unittest.TestCase):
    def test_cases(self):
        for name, suffix, data, passes, reason in CASES:
            with self.subTest(name):
                done, script = run(suffix, data)
                self.assertEqual(done.returncode, 0 if passes else 1, done.stderr)
                if passes:
                    self.assertIsNotNone(script)
                else:
                    self.assertIn(reason, done.stderr)
                    self.assertIsNone(script, "no resource script for a refused text")

    def test_resource_compiler_reads_the_notice_back(self):
        # Quotes, backslashes, line feeds and characters beyond ASCII come
        # out of windres as they were written.
        notice = "Say \"\u30c7\u30a3\u30b9\u30af\" \\ %s\n\n\u3002"
        done, script = run("JA", ("# c\n" + notice + "\n").encode())
        self.assertEqual(done.returncode, 0, done.stderr)
        with tempfile.TemporaryDirectory() as folder:
            rc = os.path.join(folder, "notice.rc")
            res = os.path.join(folder, "notice.res")
            with open(rc, "w", encoding="utf-8") as f:
                f.write(script)
            subprocess.run([WINDRES, "-I", RES_FOLDER, "-i", rc, "-O", "res", "-o", res], check=True)
            with open(res, "rb") as f:
                strings = string_table(f.read())
        self.assertEqual(strings.get(1), (notice, 0x0411))


WINDRES = "i686-w64-mingw32-windres"
RES_FOLDER = os.path.join(os.path.dirname(SCRIPT))


def string_table(data):
    """String id -> (text, language) of a compiled .res file."""
    strings = {}
    position = 0
    while position + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, position)
        kind, block = struct.unpack_from("<HH", data, position + 8)  # 0xFFFF and the type's number
        name = struct.unpack_from("<HH", data, position + 12)  # the same for the name, if numbered
        if (kind, block) == (0xFFFF, 6) and name[0] == 0xFFFF:
            language = struct.unpack_from("<H", data, position + header - 10)[0]
            at = position + header
            for index in range(16):
                length = struct.unpack_from("<H", data, at)[0]
                text = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                if text:
                    strings[(name[1] - 1) * 16 + index] = (text, language)
                at += 2 + 2 * length
        position = (position + header + size + 3) & ~3
    return strings


if __name__ == "__main__":
    unittest.main()
