#!/usr/bin/env bash
# mediakit killed while it writes the images of a set (a disk 1 with a
# 64 MiB installer), with TERM and with KILL, at several moments after the
# images' staging folder appears: afterwards the images folder holds the
# former images or the new ones, each byte for byte, never a mix; after TERM
# nothing is left beside it, and what a KILL left is removed by the next run.
#   images_kill_test.sh MEDIAKIT KIT_DIR STUB_INSTALLER_32 STUB_INSTALLER_64
set -euo pipefail
mediakit=$1 kit=$2 stub32=$3 stub64=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/mediakit-images-kill.XXXXXX")
trap 'if [ "$BASHPID" = $$ ]; then rm -rf "$work"; fi' EXIT
cd "$work"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

mkdir -p product/win32 product/win64 jdk/bin
cp "$stub32" product/win32/setup.exe
cp "$stub64" product/win64/setup.exe
truncate -s 64M product/win64/setup.exe
printf 'the end of the 64-bit installer' | dd of=product/win64/setup.exe bs=1 conv=notrunc status=none \
    seek=$((64 * 1024 * 1024 - 31))
printf 'MZ stands in for the runtime' >jdk/bin/java.exe

command_for() {  # set folder, images folder, volume label prefix, more options: the array "command"
    local set=$1 images=$2 prefix=$3
    shift 3
    command=("$mediakit" "$kit" "$set" --disks 2 --label "TamvexKit 12c" --platform any
        --platform-name "Microsoft Windows" --installers product --runtime jdk --images "$images"
        --volume-label "$prefix" "$@")
}
make_images() {  # the same
    command_for "$@"
    "${command[@]}"
}
digests() {  # images folder: one line an image
    (cd "$1" && sha256sum -- * 2>/dev/null | LC_ALL=C sort) || true
}
leftovers() { find . -maxdepth 1 -name 'images.mediakit-*' -printf '%f\n'; }

# The new images, made once undisturbed elsewhere: what a finished run writes.
make_images reference-set reference-images NEW_ >reference.log 2>&1 || { cat reference.log; exit 1; }
new=$(digests reference-images)
make_images set images OLD_ >old.log 2>&1 || { cat old.log; exit 1; }
old=$(digests images)
[ "$old" != "$new" ] || { echo "FAILED: the two labels made the same images"; exit 1; }

for signal in ${SIGNALS:-TERM KILL}; do
    for delay in ${DELAYS:-0 0.3 1 4}; do
        # The former images in place again, and nothing beside them.
        make_images set images OLD_ --force >restore.log 2>&1 || { cat restore.log; exit 1; }
        [ "$(digests images)" = "$old" ] || fail "the former images could not be put back"
        # mediakit itself in the background, so that the signal is its own.
        command_for set images NEW_ --force
        "${command[@]}" >run.log 2>&1 &
        pid=$!
        # Killed once it writes the images: their staging folder is there.
        for _ in $(seq 1 600); do
            [ -z "$(find . -maxdepth 1 -name 'images.mediakit-unfinished.*' -print -quit)" ] || break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        sleep "$delay"
        kill -s "$signal" "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        now=$(digests images)
        if [ "$now" = "$old" ]; then
            state=former
        elif [ "$now" = "$new" ]; then
            state=new
        else
            fail "$signal after ${delay}s: the images folder holds neither the former images nor the new ones: $now"
            continue
        fi
        if [ "$signal" = TERM ]; then
            [ -z "$(leftovers)" ] || fail "TERM after ${delay}s left $(leftovers)"
            if [ "$state" = former ] && ! grep -q 'stopped by signal 15 before the images were in place' run.log; then
                fail "TERM after ${delay}s: the images are the former ones, but mediakit said: $(tail -n 3 run.log)"
            fi
        else
            # A killed xorriso may still be writing into what the run left.
            sleep 1
            make_images set images NEW_ --force >next.log 2>&1 || fail "the run after KILL failed: $(tail -n 5 next.log)"
            [ -z "$(leftovers)" ] || fail "the run after KILL left $(leftovers)"
            [ "$(digests images)" = "$new" ] || fail "the run after KILL did not make the new images: $(digests images) (new: $new; it said: $(grep -m3 "mediakit:" next.log))"
        fi
        echo "ok      $signal after ${delay}s: the $state images"
    done
done
exit $((failures > 0))
