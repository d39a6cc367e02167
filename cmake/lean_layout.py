#!/usr/bin/env python3
"""Writes the product's linker script: the linker's own default layout for a
program, with two changes that only make the file smaller.

- The unwind tables (.eh_frame) are dropped. The product links no unwinder
  and throws nothing; only the C runtime's start-up objects still bring
  tables, which nothing reads.
- The C runtime's start-up lists (.CRT) and the thread-local template (.tls)
  go into .data instead of a section each: every section costs at least one
  file block of 512 bytes, and these hold a few bytes. The template comes
  first, so that offsets into it are still offsets from its section's start.

Section alignment, the relocation section and everything else stay as the
linker lays them out. Fails when the default layout does not read as
expected, rather than writing a layout that silently differs.

    lean_layout.py LINKER OUTPUT
"""

import re
import subprocess
import sys


def Block(script, name):
    """The whole output-section block `name`, and its body."""
    match = re.search(r"^  " + re.escape(name) + r" BLOCK\(__section_alignment__\) :\n  \{\n(.*?)\n  \}\n",
                      script, re.S | re.M)
    if match is None:
        sys.exit(f"lean_layout.py: the linker's default layout has no {name} section as expected")
    return match.group(0), match.group(1)


def LeanLayout(default):
    script = default
    unwind, _ = Block(script, ".eh_frame")
    script = script.replace(unwind, "  /DISCARD/ :\n  {\n    *(.eh_frame*)\n  }\n")

    startup, startup_body = Block(script, ".CRT")
    local, local_body = Block(script, ".tls")
    data, data_body = Block(script, ".data")
    # .CRT$XD* (dynamic thread-local initialisers) is not named by the
    # default layout, which would make it a section of its own.
    startup_body += "\n    KEEP (*(SORT(.CRT$XD*)))"
    merged = data.replace(data_body, local_body + "\n" + data_body + "\n" + startup_body)
    script = script.replace(startup, "").replace(local, "").replace(data, merged)
    return script


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    linker, output = sys.argv[1], sys.argv[2]
    verbose = subprocess.run([linker, "--verbose"], capture_output=True, text=True, check=True).stdout
    parts = verbose.split("==================================================\n")
    if len(parts) != 3:
        sys.exit(f"lean_layout.py: {linker} --verbose shows no default layout")
    with open(output, "w") as file:
        file.write("/* Written by cmake/lean_layout.py from the default layout of " + linker + ". */\n")
        file.write(LeanLayout(parts[1]))


if __name__ == "__main__":
    main()
