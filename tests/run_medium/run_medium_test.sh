#!/usr/bin/env bash
# scripts/run-medium over a 2-disk set that mediakit lays out from the kit,
# signed as a release signs it (scripts/sign, a throwaway authority), the
# gate judging each disk with the other disks of its set beside it:
# disk 1 and a German disk 2 on 32-bit Windows agree with mediacheck; words a
# shell would act on reach the installer verbatim, the disk stays as it was
# and nothing is left in the prefix; a 64-bit installer refused on 32-bit
# Windows as predicted; a disk whose run differs from the prediction (where
# Wine reads a quoted disk number otherwise than Windows) gives status 1 (and
# 5 with the gate's failure beside it); the swapped installers the gate
# fails give 4 beside AGREE; a 64-bit-only disk runs on 64-bit Windows by
# default; the set's disc images run from the CD-ROM drive D: on 32-bit and
# on 64-bit Windows; a later disk alone, without the rest of its set, and a
# disk of an unsigned kit give 4 beside AGREE; every usage error gives
# status 2 and runs nothing.
# Ctrl-C during the run under Wine ends it, says "stopped" and gives status
# 130; after a run killed there (KILL), which leaves its Wine server running,
# the next run stops that server, says so, and runs.
#   run_medium_test.sh CHECKOUT WORK
# WORK keeps the test's Windows prefix between runs (RUN_MEDIUM_WORK).
set -euo pipefail
top=$1
work=$2
run_medium=$top/scripts/run-medium
build=$top/build
export RUN_MEDIUM_WORK=$work/prefixes  # shared with the docs' examples
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The kit as a release ships it: a copy signed with a throwaway authority.
mkdir keys
(
    cd keys
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout ca.key -out ca.pem
    openssl req -newkey rsa:2048 -nodes -subj "/CN=Throwaway test signer" -keyout signer.key -out signer.csr
    printf '%s\n' "[signer]" "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=codeSigning" >signer.ext
    openssl x509 -req -days 2 -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile signer.ext \
        -extensions signer -out signer.pem
) >keys.log 2>&1 || { cat keys.log; exit 1; }
"$top/scripts/sign" --cert keys/signer.pem --key keys/signer.key "$build/kit" kit >sign.log 2>&1 ||
    { cat sign.log; exit 1; }

# Each disk's manifest (SHA256SUMS), where this mediakit does not write it
# yet: the disks of a set as one layout.
manifests() {  # set folder, number of disks
    [ -e "$1/disk1/SHA256SUMS" ] && return 0
    python3 - "$@" <<'PYTHON'
import hashlib, os, sys
folder, disks = sys.argv[1], int(sys.argv[2])
lists = []
for k in range(1, disks + 1):
    disk = os.path.join(folder, 'disk%d' % k)
    listed = []
    for where, _, names in os.walk(disk):
        for name in names:
            path = os.path.join(where, name)
            with open(path, 'rb') as file:
                listed.append((os.path.relpath(path, disk).replace(os.sep, '/'), hashlib.sha256(file.read()).hexdigest()))
    lists.append(sorted(listed))
layout = hashlib.sha256(repr(lists).encode()).hexdigest()[:32]
for k, listed in enumerate(lists, 1):
    with open(os.path.join(folder, 'disk%d' % k, 'SHA256SUMS'), 'w') as file:
        file.write('# TamvexKit installation set\n# label: TamvexKit 12c\n# disk: %d of %d\n# layout: %s\n' % (k, disks, layout))
        file.writelines('%s  %s\n' % (digest, path) for path, digest in listed)
PYTHON
}

mkdir -p product/win32 product/win64
cp "$build/win32/tests/e2e/helpers/stub_installer.exe" product/win32/setup.exe
cp "$build/win64/tests/e2e/helpers/stub_installer.exe" product/win64/setup.exe
mkdir -p jdk/bin
cp "$build/win32/tests/e2e/helpers/java.exe" jdk/bin/java.exe
"$build/native/mediakit" kit set --disks 2 --label "TamvexKit 12c" --platform 32-bit \
    --platform-name "Microsoft Windows (32-bit)" --installers product --runtime jdk >mediakit.log 2>&1 ||
    { cat mediakit.log; exit 1; }
manifests set 2
# Disk 2 alone, and a set of the unsigned kit: the gate fails both.
mkdir lone
cp -r set/disk2 lone/disk2
"$build/native/mediakit" "$build/kit" unsigned --disks 2 --label "TamvexKit 12c" --platform 32-bit \
    --platform-name "Microsoft Windows (32-bit)" --installers product --runtime jdk >mediakit-unsigned.log 2>&1 ||
    { cat mediakit-unsigned.log; exit 1; }
manifests unsigned 2
# The 64-bit installer where the 32-bit one belongs: 32-bit Windows cannot
# start it, as mediacheck predicts.
cp -r set/disk1 wrong-bitness
cp product/win64/setup.exe wrong-bitness/install/win32/setup.exe
# A disk number in quotes: Windows removes the quotes, then takes two
# characters (disk 12, its notice), and mediacheck predicts that; Wine takes
# two characters first and reads disk 1, whose installer starts.
# A disk for 64-bit Windows only, and the images of a set for any Windows.
"$build/native/mediakit" kit set64 --disks 1 --label "TamvexKit 12c" --platform 64-bit \
    --platform-name "Microsoft Windows x64" --installers product --runtime jdk >mediakit64.log 2>&1 ||
    { cat mediakit64.log; exit 1; }
manifests set64 1
"$build/native/mediakit" kit set-any --disks 2 --label "TamvexKit 12c" --platform any \
    --platform-name "Microsoft Windows" --installers product --runtime jdk --images images \
    --volume-label TAMVEX_12C_ --autorun >mediakit-images.log 2>&1 || { cat mediakit-images.log; exit 1; }
# Images without manifests made again, with them, as mediakit makes them.
if [ ! -e set-any/disk1/SHA256SUMS ]; then
    manifests set-any 2
    for disk in 1 2; do
        rm images/disk$disk.iso
        /usr/bin/xorriso -no_rc -report_about FAILURE -outdev stdio:images/disk$disk.iso \
            -volid TAMVEX_12C_$disk -joliet on -rockridge off -map set-any/disk$disk / >>xorriso.log 2>&1 ||
            { cat xorriso.log; exit 1; }
    done
fi
# (A disk edited by hand: no manifest.)
cp -r set/disk1 quoted-number
rm quoted-number/SHA256SUMS
printf '[General]\r\nNumber="12"\r\n\r\nLabel=TamvexKit 12c\r\n' >quoted-number/stage/disk.label

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# One row: the status expected, texts the output must hold (each a line's
# whole text less its leading spaces), then -- and run-medium's arguments.
expect() {
    local status=$1 wanted=() text
    shift
    while [ "$1" != -- ]; do
        wanted+=("$1")
        shift
    done
    shift
    local got=0
    # (A run that waits for ever fails here instead of holding up the test.)
    timeout 300 "$run_medium" "$@" >output.txt 2>&1 || got=$?
    echo "== run-medium $(printf '%q ' "$@")-> $got ($SECONDS s)"
    [ "$got" -eq "$status" ] || fail "run-medium $* ended with status $got, not $status"
    for text in ${wanted[@]+"${wanted[@]}"}; do
        # A text ending in "..." is a line's beginning.
        if [ "${text%...}" != "$text" ]; then
            sed 's/^ *//' output.txt | grep -qF -- "${text%...}" || fail "run-medium $*: no line \"$text\""
        else
            sed 's/^ *//' output.txt | grep -qxF -- "$text" || fail "run-medium $*: no line \"$text\""
        fi
    done
    if [ "$status" -eq 2 ] && { grep -q '^What happened' output.txt || ! grep -q '^run-medium: ' output.txt; }; then
        fail "run-medium $*: a usage error ran the launcher, or did not say why"
    fi
    [ "$failures" -eq 0 ] || cat output.txt
}

tree_state() {  # every path under the folder with its type, and every file's checksum
    (cd "$1" && find . -printf '%p %y %l\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
before=$(tree_state set)

expect 0 "exit code        0x00000000" "installer        D:\\install\\win32\\setup.exe" \
    "standard output  [\\r\\nWAIT_OBJECT_0\\r\\n]" "Result: AGREE: the launcher did what mediacheck predicted." \
    "Gate: PASS..." -- set/disk1 --windows 32
# The prediction's installer path is printed as the run's is.
[ "$(grep -c '^ *installer        D:\\install\\win32\\setup.exe$' output.txt)" -eq 2 ] ||
    fail "the prediction and the run print the installer's path differently"
expect 0 "exit code        0xE0070000" "message box      \"TamvexKit\"" "| Sie haben Datenträger 2 eingelegt." \
    "installer        nothing started" "Result: AGREE: the launcher did what mediacheck predicted." \
    -- set/disk2 --windows 32 --lang de
# The builds are up to date now: the runs that follow take them as they are.
export RUN_MEDIUM_BUILT=1

# Stopped during the run under Wine, while the installer runs (the stub
# waits 60 s, told so through the environment Wine passes on): Ctrl-C, sent
# as a terminal sends it to the whole process group, and KILL, sent to
# run-medium alone, which leaves the Wine server and what it runs.
prefix=$work/prefixes/windows32/prefix
record=$prefix/drive_c/run-medium/record.txt
server=$("$top/scripts/wine32" --root)/x64/usr/lib/wine/wineserver64
stop_during_the_run() {  # signal, whom (group or alone), then run-medium's arguments
    local signal=$1 whom=$2 pid waited=0
    shift 2
    rm -f "$record"
    # In a process group of its own, with the interrupt signal as a terminal
    # leaves it (a job started with & otherwise ignores it).
    STUB_WAIT_MS=60000 setsid env --default-signal=INT "$run_medium" "$@" >output.txt 2>&1 &
    pid=$!
    until [ -s "$record" ] || [ $waited -ge 1200 ] || ! kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [ -s "$record" ] || fail "run-medium $*: the installer never started"
    if [ "$whom" = group ]; then
        kill -s "$signal" -- "-$pid"
    else
        kill -s "$signal" "$pid"
    fi
    got=0
    wait "$pid" 2>/dev/null || got=$?
    echo "== run-medium $(printf '%q ' "$@")stopped by $signal ($whom) -> $got ($SECONDS s)"
}
stop_during_the_run INT group set/disk1
[ "$got" -eq 130 ] || fail "Ctrl-C during the run: status $got, not 130"
grep -qF "run-medium: stopped by INT: the run under Wine was ended with all it had started; nothing was compared" \
    output.txt || fail "Ctrl-C during the run: no word of the stop"
! grep -q 'could not be started' output.txt || fail "Ctrl-C during the run: said the launcher could not be started"
! WINEPREFIX=$prefix "$server" -k 2>/dev/null || fail "Ctrl-C during the run: its Wine server was left running"
[ ! -e "$prefix/dosdevices/d:" ] || fail "Ctrl-C during the run: the disk was left mapped in the prefix"
[ "$failures" -eq 0 ] || cat output.txt
stop_during_the_run KILL alone set/disk1
[ "$got" -eq 137 ] || fail "KILL during the run: status $got, not 137"

# Words a shell would act on, a launcher path with spaces in a folder the
# prefix has (C:\Users), the Java option also hoisted to the front; the
# first run after the KILL, which stops the Wine server it left.
marker=$scratch/touched
expect 0 "run-medium: stopped the Wine server that a killed earlier run left running for $prefix" \
    "installer        C:\\users\\Jane Doe\\disk 1\\install\\win32\\setup.exe" \
    "its command line [-Xmx1g  -J-Xmx1g \$(touch $marker) \`touch $marker\` a&b|c;d %PATH% \"q r\" -J -mx512m -XX:MaxPermSize=512m -Dtamvex.installer.appendjre=true ]" \
    "Result: AGREE: the launcher did what mediacheck predicted." \
    -- set/disk1 --launcher-path 'C:\Users\Jane Doe\disk 1\setup.exe' -- -J-Xmx1g "\$(touch $marker)" \
    "\`touch $marker\`" 'a&b|c;d' '%PATH%' '"q r"'
[ ! -e "$marker" ] || fail "a word of the command line was run by a shell"
[ ! -e "$work/prefixes/windows32/prefix/drive_c/users/Jane Doe" ] || fail "the disk's folder was left in the prefix"
[ "$(tree_state set)" = "$before" ] || fail "the disks changed"

# The run agrees with the prediction, and the gate fails the disk: both said.
expect 4 "exit code        0xE0070004" "| Bad EXE format for D:\\install\\win32\\setup.exe." \
    "Result: AGREE: the launcher did what mediacheck predicted." "Gate: FAIL..." \
    -- wrong-bitness
expect 5 "exit code        0x00000000" "Result: DIFFER: exit code: predicted 0xE0070000, happened 0x00000000..." \
    "Gate: FAIL (--strict fails on warnings): [disk-number-quoted]..." -- quoted-number
# A set ships whole, and signed: disk 2 without disk 1 beside it, and a disk
# of the unsigned kit, fail the gate though the run agrees.
expect 4 "Result: AGREE: the launcher did what mediacheck predicted." \
    "Gate: FAIL (--strict fails on warnings): [set-disks-missing] This is disk 2 of 2 of the set \"TamvexKit 12c\"..." \
    -- lone/disk2 --windows 32
expect 4 "Result: AGREE: the launcher did what mediacheck predicted." "Gate: FAIL: unsigned/disk1: [unsigned]..." \
    -- unsigned/disk1 --windows 32

# The Windows the disk's platform allows, by default: 64-bit Windows only.
expect 0 "Disk set64/disk1, started as \"D:\\setup.exe\" on 64-bit Windows (LC_ALL=C.UTF-8)" \
    "installer        D:\\install\\win64\\setup.exe" "Result: AGREE: the launcher did what mediacheck predicted." \
    "Gate: PASS..." -- set64/disk1
grep -q 'on 32-bit Windows' output.txt && fail "the 64-bit-only disk was run on 32-bit Windows"

# The images, each in the CD-ROM drive D:, on both Windows their platform
# allows (32-bit by default).
for windows in 32 64; do
    flavour=win$windows
    expect 0 "Disk images/disk1.iso (a disc image in the CD-ROM drive D:), started as \"D:\\setup.exe\" on $windows-bit Windows (LC_ALL=C.UTF-8)" \
        "installer        D:\\install\\$flavour\\setup.exe" "Result: AGREE: the launcher did what mediacheck predicted." \
        "Gate: PASS..." -- images/disk1.iso $([ $windows = 32 ] || echo --windows 64)
done
expect 0 "message box      \"TamvexKit..." "Result: AGREE: the launcher did what mediacheck predicted." \
    -- images/disk2.iso --windows 32
expect 2 "run-medium: images/disk1.iso is a disc image, which is read at a drive's root: --launcher-path takes a path such as D:\\setup.exe for it, not \"D:\\disks\\setup.exe\"" \
    -- images/disk1.iso --launcher-path 'D:\disks\setup.exe'
for windows in 32 64; do
    [ ! -e "$work/prefixes/windows$windows/prefix/dosdevices/d::" ] || fail "the image was left in the $windows-bit prefix's drive"
done

usage='usage: scripts/run-medium DISK [--windows 32|64] [--lang TAG] [--launcher-path PATH] [-- ARGUMENTS...]'
expect 2 "run-medium: no disk folder given" "$usage" --
expect 2 "run-medium: missing is neither a folder nor a disc image (.iso)" -- missing
expect 2 "run-medium: one disk folder at a time (got \"set/disk1\" and \"set/disk2\")" -- set/disk1 set/disk2
expect 2 "run-medium: set is a set's folder, not a disk: name the disk to run (set/disk1)" -- set
expect 2 "run-medium: --windows takes 32 or 64, not \"both\"" -- set/disk1 --windows both
expect 2 "run-medium: --lang needs a value" -- set/disk1 --lang
expect 2 "run-medium: unknown option --strict" -- set/disk1 --strict
expect 2 -- set/disk1 --lang klingon
expect 2 -- set/disk1 --launcher-path 'setup.exe'
expect 2 "run-medium: Z: is the drive through which Wine reaches this machine's files: give the launcher another drive" \
    -- set/disk1 --launcher-path 'Z:\setup.exe'
expect 2 -- set/disk1 --launcher-path 'C:\setup.exe'
expect 2 -- set/disk1 --launcher-path 'D:\a|b\setup.exe'
expect 2 -- set/disk1 --launcher-path 'D:\install.exe'
expect 2 "run-medium: C:\\windows is already in the Windows prefix: give the launcher a folder of its own" \
    -- set/disk1 --launcher-path 'C:\windows\setup.exe'
[ ! -e "$work/prefixes/windows32/prefix/dosdevices/d:" ] || fail "a drive was left mapped in the prefix"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "run-medium: every row as expected"
