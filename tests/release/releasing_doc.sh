#!/usr/bin/env bash
# Runs the commands of docs/releasing.md as written: every ```sh block in
# order, but one marked "<!-- not run: ... -->" just before it, as one
# script in an empty folder in which "build" and "scripts" are this
# checkout's. Fails when a command fails (the last is the release gate).
# Then checks that each of the checkout's programs that the CI job example
# runs (scripts/..., build/native/...) is there.
#   releasing_doc.sh PAGE CHECKOUT
set -euo pipefail
page=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
checkout=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/releasing-doc.XXXXXX")
trap 'if [ "$BASHPID" = $$ ]; then rm -rf "$work"; fi' EXIT
ln -s "$checkout/build" "$work/build"
ln -s "$checkout/scripts" "$work/scripts"

commands=$(awk '
    /^<!-- not run/ { skip = 1; next }
    /^```sh$/ && !inside { inside = 1; run = !skip; skip = 0; next }
    /^```/ && inside { inside = 0; next }
    /^```/ { skip = 0 }
    inside && run { print }
' "$page")
skipped=$(grep -c '^<!-- not run' "$page" || true)
# The blocks not run must at least be commands the shell reads.
awk '/^<!-- not run/ { take = 1; next } /^```sh$/ && take { inside = 1; next } /^```/ && inside { inside = 0; take = 0 }
    inside' "$page" | bash -n
if [ -z "$commands" ]; then
    echo "no commands found in $page" >&2
    exit 1
fi
echo "Running the commands of $page ($skipped block(s) marked not run):"
cd "$work"
if ! bash -euo pipefail -c "set -x; $commands" >"$work/output.txt" 2>&1; then
    echo "FAILED; the end of what they said:"
    tail -n 40 "$work/output.txt"
    exit 1
fi
grep '^+ ' "$work/output.txt" | sed 's/^+ /  $ /' | cut -c1-140
tail -n 1 "$work/output.txt"
# The release gate's verdict, and the signed kit's.
grep -q '^Result: PASS' "$work/output.txt"
grep -q '^Verified: ' "$work/output.txt"

# The CI job example: what it runs from this checkout must be there.
missing=0
while IFS= read -r program; do
    if [ -x "$checkout/$program" ]; then
        echo "  the CI job's $program is there"
    else
        echo "  FAILED: the CI job runs $program, which is not in the checkout"
        missing=1
    fi
done < <(awk '/^```yaml$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$page" |
    grep -o '\(scripts\|build/native\)/[A-Za-z0-9_.-]*' | sort -u)
[ $missing -eq 0 ]
