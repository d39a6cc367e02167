#!/usr/bin/env bash
# Runs the README's worked example of mediakit as written: the commands of
# the block after "<!-- mediakit example -->" (lines after "$ ", with their
# backslash continuations), in an empty folder where "build" is this
# checkout's build folder. Fails when a command fails (the last one is the
# set check, whose status is its verdict), or when the XML it wrote is not
# well-formed.
set -euo pipefail
readme=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build" "$work/build"
commands=$(awk '
    /<!-- mediakit example -->/ { inside = 1; next }
    inside && /^```/ { fences++; if (fences == 2) exit; next }
    inside && more { print; more = /\\$/; next }
    inside && /^\$ / { print substr($0, 3); more = /\\$/ }
' "$readme")
if [ -z "$commands" ]; then
    echo "no worked example found in $readme" >&2
    exit 1
fi
cd "$work"
echo "$commands"
bash -euo pipefail -c "$commands" >"$work/output.txt" 2>&1 || { cat "$work/output.txt"; exit 1; }
tail -n 1 "$work/output.txt"
python3 - release/set/disk*/stage/shiphomeproperties.xml <<'PY'
import sys
import xml.dom.minidom
for path in sys.argv[1:]:
    xml.dom.minidom.parse(path)
print("well-formed:", " ".join(sys.argv[1:]))
PY
