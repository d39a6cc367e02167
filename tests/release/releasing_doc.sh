#!/usr/bin/env bash
# Runs the commands of docs/releasing.md as written: every ```sh block in
# order, but one marked "<!-- not run: ... -->" just before it, as one
# script in an empty folder in which "build" and "scripts" are this
# checkout's. Fails when a command fails (the last is the release gate).
# Then runs the CI job's steps as they stand (docs/releasing.md says which it
# leaves out), and checks that each of the checkout's programs that the CI
# job runs (scripts/..., build/native/...) is there.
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
# The secrets readable by their owner alone, and the folder to keep free
# of private keys.
[ "$(stat -c %a "$work/release/secrets")" = 700 ] && [ "$(stat -c %a "$work/release/secrets/password.txt")" = 600 ] ||
    { echo "FAILED: release/secrets or its password file can be read by others"; exit 1; }
if grep -rl 'PRIVATE KEY' "$work/release/keys"; then
    echo "FAILED: release/keys, the folder to keep, holds a private key"
    exit 1
fi

# The CI job's steps as they stand in the page, in another empty folder:
# all but those of the container, the checkout and the CI system, the build
# (done) and the product's fetch (the dry run's stand-ins instead); the
# secrets are the dry run's throwaway certificate; no time-stamp server.
job=$work/job
mkdir -p "$job/release"
ln -s "$checkout/build" "$job/build"
ln -s "$checkout/scripts" "$job/scripts"
cp -r "$work/release/product" "$work/release/jdk" "$work/release/content" "$work/release/set.json" "$job/release/"
awk '/^```yaml$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$page" >"$work/job.yaml"
python3 - "$work/job.yaml" "$work/steps" <<'PARSE'
import sys
# The steps of the job: each "- " item under "steps:", with its name, and
# its run text (one line, or a "|" block).
SKIPPED = ['Git, so that the checkout is one and the tools name its commit',
           'Trust the checkout (the container\'s user does not own it)', 'The settings',
           'Build the kit with the tag\'s version', 'Fetch the product\'s installers, runtime, files and set file']
lines = open(sys.argv[1]).read().split('\n')
steps, step, block, block_indent, in_steps, steps_indent = [], None, None, 0, False, 0
for line in lines:
    stripped = line.strip()
    indent = len(line) - len(line.lstrip())
    if block is not None:
        if stripped and indent < block_indent:
            block = None
        else:
            step['run'] += line[block_indent:] + '\n'
            continue
    if stripped == 'steps:':
        in_steps, steps_indent = True, indent
        continue
    if not in_steps or not stripped:
        continue
    if indent <= steps_indent:
        in_steps = False
        continue
    if stripped.startswith('- '):
        step = {'name': '', 'run': '', 'uses': False}
        steps.append(step)
        stripped = stripped[2:]
        indent += 2
    key, _, value = stripped.partition(':')
    value = value.strip()
    if key == 'name':
        step['name'] = value
    elif key == 'uses':
        step['uses'] = True
    elif key == 'run' and value == '|':
        block, block_indent = True, indent + 2
    elif key == 'run':
        if value.startswith("'") and value.endswith("'"):
            value = value[1:-1].replace("''", "'")
        step['run'] = value.split('   # ')[0] + '\n'
names = [step['name'] for step in steps]
for name in SKIPPED:
    if name not in names:
        sys.exit('the CI job has no step "%s" (the test skips it by name)' % name)
with open(sys.argv[2], 'wb') as out:
    for step in steps:
        if step['uses'] or step['name'] in SKIPPED:
            continue
        out.write(step['name'].encode() + b'\0' + step['run'].encode() + b'\0')
PARSE
echo "Running the CI job's steps:"
(
    cd "$job"
    export SIGNER_P12 SIGNER_PASSWORD AUTHORITY_PEM TIMESTAMP_URL= GITHUB_WORKSPACE=$job
    SIGNER_P12=$(base64 -w0 "$work/release/secrets/signer.p12")
    SIGNER_PASSWORD=$(head -n 1 "$work/release/secrets/password.txt")
    AUTHORITY_PEM=$(cat "$work/release/keys/ca.pem")
    while IFS= read -r -d '' name && IFS= read -r -d '' run; do
        if ! bash -euo pipefail -c "$run" >"$work/step.txt" 2>&1; then
            echo "  FAILED: the step \"$name\"; the end of what it said:"
            tail -n 30 "$work/step.txt"
            exit 1
        fi
        echo "  ok      $name"
        cat "$work/step.txt" >>"$work/job-output.txt"
    done <"$work/steps"
    grep -q '^Result: PASS' "$work/job-output.txt" || { echo "  FAILED: the job's gate did not pass"; exit 1; }
    [ -f release/images/disk1.iso ] && [ -f release/images/disk2.iso ] &&
        [ ! -e release/secrets ] || { echo "  FAILED: the job left not what it should"; exit 1; }
)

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
