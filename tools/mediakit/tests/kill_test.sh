#!/usr/bin/env bash
# mediakit killed at several moments of replacing one set by another, with
# TERM and with KILL, on a set whose disk 1 carries a 256 MiB installer and
# both disks the product's content:
# afterwards the output folder is the former set or the whole new one (file
# for file, and mediacheck passes it), never a mix; after TERM nothing is
# left beside it, and what a KILL left is removed by the next run; what
# mediakit says on stopping matches what it left. Laying out a set in a
# folder that does not exist yet, stopped or killed while another writes
# beside it there: the folder mediakit made stays, with the other's file.
#   kill_test.sh MEDIAKIT MEDIACHECK KIT_DIR STUB_INSTALLER_32 STUB_INSTALLER_64
set -euo pipefail
mediakit=$1 mediacheck=$2 kit=$3 stub32=$4 stub64=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/mediakit-kill.XXXXXX")
# Only this shell cleans up: a child shell killed before it has started its
# program runs the trap too, where a failing test is all that can be trusted.
trap 'if [ "$BASHPID" = $$ ]; then rm -rf "$work"; fi' EXIT
cd "$work"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The product: a small 32-bit installer and a 256 MiB 64-bit one (sparse, with
# bytes of its own at both ends, so that a short or shifted copy shows).
mkdir -p product/win32 product/win64 jdk/bin
cp "$stub32" product/win32/setup.exe
cp "$stub64" product/win64/setup.exe
installer_bytes=$((256 * 1024 * 1024))
truncate -s "$installer_bytes" product/win64/setup.exe
printf 'the end of the 64-bit installer' | dd of=product/win64/setup.exe bs=1 conv=notrunc status=none \
    seek=$((installer_bytes - 31))
printf 'MZ stands in for the runtime' >jdk/bin/java.exe
mkdir -p content1/stage/Disk1 content2/stage/Disk2/empty
printf 'PK the first disk of the product' >content1/stage/Disk1/filegroup1.jar
printf '<products/>\n' >content1/stage/products.xml
printf 'PK the second disk of the product' >content2/stage/Disk2/filegroup2.jar

out_dir="set"
command_for() {  # label, then more options: the command in the array "command" (into $out_dir)
    local label=$1
    shift
    command=("$mediakit" "$kit" "$out_dir" --disks 2 --label "$label" --platform any --platform-name "Microsoft Windows"
        --installers product --runtime jdk --content 1=content1 --content 2=content2 "$@")
}
lay_out() {  # label, then more options
    command_for "$@"
    "${command[@]}"
}

# What a set holds, file for file: its paths, kinds and sizes, and a digest
# of each file (of its first and last MiB for a large one).
fingerprint() {  # folder
    local folder=$1 file
    (cd "$folder" && find . -printf '%P %y %s\n' | LC_ALL=C sort)
    while IFS= read -r file; do
        if [ "$(stat -c %s "$file")" -gt $((16 * 1024 * 1024)) ]; then
            printf '%s %s %s\n' "${file#"$folder"/}" "$(head -c 1M "$file" | sha256sum | cut -c1-64)" \
                "$(tail -c 1M "$file" | sha256sum | cut -c1-64)"
        else
            printf '%s %s\n' "${file#"$folder"/}" "$(sha256sum <"$file" | cut -c1-64)"
        fi
    done < <(find "$folder" -type f | LC_ALL=C sort)
}

leftovers() { find . -maxdepth 1 -name 'set.mediakit-*' -printf '%f\n'; }

lay_out "Former set" >first.log 2>&1 || { cat first.log; exit 1; }
fingerprint set >former.txt
lay_out "Next set" --force >second.log 2>&1 || { cat second.log; exit 1; }
fingerprint set >next.txt
if cmp -s former.txt next.txt; then
    echo "the two sets are alike: the test could tell nothing"
    exit 1
fi
current=next

# The moments, each a condition on what the run has done so far.
staged_installer() { find . -maxdepth 5 -path './set.mediakit-unfinished.*/disk1/install/win64/setup.exe' | head -n 1; }
# Started: mediakit itself runs (not the shell that is about to start it).
begun() { [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$mediakit")" ]; }
staging() { [ -n "$(find . -maxdepth 1 -name 'set.mediakit-unfinished.*')" ]; }
half_copied() {
    local file
    file=$(staged_installer)
    [ -n "$file" ] && [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge $((installer_bytes / 2)) ]
}
copied() {
    local file
    file=$(staged_installer)
    [ -n "$file" ] && [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -eq "$installer_bytes" ]
}
in_place() { grep -q "^Label=$wanted_label" set/disk1/stage/disk.label 2>/dev/null; }

trial() {  # signal, moment
    local signal=$1 moment=$2 label pid waited=0 status=0 state
    if [ "$current" = next ]; then
        label="Former set"
    else
        label="Next set"
    fi
    wanted_label=$label
    # Started as a simple command, so that the signal goes to mediakit itself.
    command_for "$label" --force
    "${command[@]}" >run.log 2>&1 &
    pid=$!
    until "$moment"; do
        sleep 0.005
        waited=$((waited + 1))
        if [ $waited -gt 12000 ] || ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
    done
    kill "-$signal" "$pid" 2>/dev/null || true
    # (The shell's own word on a killed job goes, with nothing else.)
    { wait "$pid" || status=$?; } 2>/dev/null
    fingerprint set >now.txt
    if cmp -s now.txt former.txt; then
        state=former
    elif cmp -s now.txt next.txt; then
        state=next
    else
        fail "$signal at $moment: set is neither the former set nor the next one"
        diff now.txt "$current.txt" | head -n 20
        return
    fi
    printf '  %-4s %-12s exit %-3s -> the %s set%s\n' "$signal" "$moment" "$status" "$state" \
        "$([ -z "$(leftovers)" ] || echo ", leftovers: $(leftovers | paste -sd' ')")"
    if ! "$mediacheck" set/disk1 set/disk2 >check.log 2>&1; then
        fail "$signal at $moment: mediacheck fails the $state set"
        tail -n 5 check.log
    fi
    # What mediakit said matches what it left.
    if grep -qs "before the set was in place" run.log && [ "$state" != "$current" ]; then
        fail "$signal at $moment: says nothing was written, but the set changed"
    fi
    if grep -qs "once the set was in place" run.log && [ "$state" = "$current" ]; then
        fail "$signal at $moment: says the set is in place, but it is the former one"
    fi
    if [ "$signal" = TERM ] && [ $status -eq 143 ] && grep -qs . run.log && ! grep -qs "stopped by signal 15" run.log; then
        fail "TERM at $moment: says nothing of the stop"
        cat run.log
    fi
    if [ "$signal" = TERM ] && [ -n "$(leftovers)" ]; then
        fail "TERM at $moment: left $(leftovers | paste -sd' ')"
    fi
    if [ "$signal" = TERM ] && [ $status -ne 0 ] && [ $status -ne 143 ]; then
        fail "TERM at $moment: exit status $status"
        cat run.log
    fi
    current=$state
}

echo "mediakit replacing a set with a 256 MiB installer, stopped at several moments:"
for moment in begun staging half_copied copied in_place; do
    for signal in TERM KILL; do
        trial "$signal" "$moment"
    done
done

# Into new/deeper/set, where new/ does not exist: once mediakit has made it
# and begun to copy, another writes new/keys/signer.key.
made_parent_trial() {  # signal
    local signal=$1 pid waited=0 status=0
    rm -rf new
    out_dir=new/deeper/set
    command_for "Next set"
    out_dir="set"
    "${command[@]}" >run.log 2>&1 &
    pid=$!
    until [ -n "$(find new/deeper -maxdepth 1 -name 'set.mediakit-unfinished.*' 2>/dev/null)" ]; do
        sleep 0.005
        waited=$((waited + 1))
        if [ $waited -gt 12000 ] || ! kill -0 "$pid" 2>/dev/null; then
            fail "$signal into a folder it makes: no staging folder seen"
            break
        fi
    done
    mkdir -p new/keys
    printf 'a key beside the set\n' >new/keys/signer.key
    kill "-$signal" "$pid" 2>/dev/null || true
    { wait "$pid" || status=$?; } 2>/dev/null
    printf '  %-4s exit %-3s -> new/ %s, new/keys/signer.key %s\n' "$signal" "$status" \
        "$([ -d new ] && echo kept || echo removed)" "$([ -f new/keys/signer.key ] && echo kept || echo removed)"
    [ "$(cat new/keys/signer.key 2>/dev/null)" = "a key beside the set" ] ||
        fail "$signal into a folder it makes: the file another put there is gone"
    [ ! -e new/deeper/set ] || fail "$signal into a folder it makes: the set is there, stopped before it was in place"
    if grep -q 'Nothing was written' run.log; then
        fail "$signal into a folder it makes: says nothing was written, but it made new/"
        cat run.log
    fi
    if [ "$signal" = TERM ]; then
        grep -qF "The set was not written: new/deeper/set was not made; the folder new, made for it, stays with whatever it holds." run.log ||
            { fail "TERM into a folder it makes: does not say what it left"; cat run.log; }
        [ -z "$(find new/deeper -maxdepth 1 -name 'set.mediakit-*')" ] ||
            fail "TERM into a folder it makes: left $(find new/deeper -maxdepth 1 -name 'set.mediakit-*')"
    fi
}
echo "mediakit laying out a set in a folder it makes, stopped while another writes there:"
for signal in TERM KILL; do
    made_parent_trial "$signal"
done

# The next run cleans up whatever a kill left, and lays out its set whole.
lay_out "Next set" --force >last.log 2>&1 || { fail "the run after the kills"; cat last.log; }
fingerprint set >now.txt
cmp -s now.txt next.txt || fail "the run after the kills did not lay out the whole set"
[ -z "$(leftovers)" ] || fail "left beside the set after a whole run: $(leftovers | paste -sd' ')"

# Run again, it finds the set, content and manifests included, in place;
# each disk's manifest checks as sha256sum reads it.
lay_out "Next set" >again.log 2>&1 || { fail "the run again"; cat again.log; }
grep -q "set already holds this set: nothing was written" again.log || { fail "the run again wrote"; cat again.log; }
grep -qE '^  (wrote|replaced) ' again.log && fail "the run again names files written: $(grep -E '^  (wrote|replaced) ' again.log)"
grep -q "^  copied    content2/ to set/disk2/: 0 written, 0 replaced, 1 unchanged$" again.log ||
    { fail "the run again does not find disk 2's content unchanged"; cat again.log; }
grep -q "^  unchanged set/disk2/SHA256SUMS$" again.log || fail "the run again does not find disk 2's manifest unchanged"
for disk in set/disk1 set/disk2; do
    (cd "$disk" && sha256sum -c --quiet SHA256SUMS) || fail "$disk does not check against its SHA256SUMS"
done

[ $failures -eq 0 ] && echo "every stopped run left the former set or the whole new one"
[ $failures -eq 0 ]
