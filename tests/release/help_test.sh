#!/usr/bin/env bash
# --help on every tool and script: its usage on standard output, nothing on
# standard error, exit status 0, and nothing started (no build, no package
# manager, no Wine, no image writer: each is a stand-in here that leaves a
# mark). A usage error: exit status 2, the reason on standard error.
#   help_test.sh CHECKOUT MEDIACHECK MEDIAKIT
set -euo pipefail
top=$1
mediacheck=$2
mediakit=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for program in cmake make ctest apt-get sudo dpkg-query wine wine64 wineserver xorriso osslsigncode openssl git; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/started"\n' "$program" "$work" >"$work/bin/$program"
    chmod +x "$work/bin/$program"
done
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# The command's words; --help and -h, alone and among other words.
help_row() {
    local status=0
    rm -f "$work/started"
    PATH="$work/bin:$PATH" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$* gave status $status: $(head -c 300 "$work/err")"
    elif [ ! -s "$work/out" ]; then
        fail "$* printed nothing on standard output"
    elif [ -s "$work/err" ]; then
        fail "$* wrote to standard error: $(head -c 300 "$work/err")"
    elif [ -e "$work/started" ]; then
        fail "$* started: $(cat "$work/started")"
    else
        echo "ok      $* ($(wc -l <"$work/out") lines)"
    fi
}
usage_row() {
    local status=0
    rm -f "$work/started"
    PATH="$work/bin:$PATH" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [ "$status" -ne 2 ] || [ ! -s "$work/err" ]; then
        fail "$* (a usage error) gave status $status and: $(head -c 300 "$work/err")"
    elif [ -e "$work/started" ]; then
        fail "$* (a usage error) started: $(cat "$work/started")"
    else
        echo "ok      $* refused: $(head -1 "$work/err")"
    fi
}

scripts=(build test lint fuzz check-release demo screenshots kit-checksums check-imports tool-version deps
    lay-out-kit replace-folder wine32 run-medium sign verify box-picture check-size)
for script in "${scripts[@]}"; do
    help_row "$top/scripts/$script" --help
    help_row "$top/scripts/$script" -h
done
help_row "$top/scripts/sign" --force --help some-kit some-out
help_row "$top/scripts/run-medium" some-disk --windows 64 --help
help_row python3 "$top/scripts/run-medium.py" --help
help_row "$mediacheck" --help
help_row "$mediacheck" some-disk --strict --help
help_row "$mediakit" --help
help_row "$mediakit" kit out --images images --help

usage_row "$top/scripts/build" --bogus
usage_row "$top/scripts/test" extra
usage_row "$top/scripts/fuzz" ten
usage_row "$top/scripts/deps" --bogus
usage_row "$top/scripts/tool-version"
usage_row "$top/scripts/check-imports"
usage_row "$top/scripts/lay-out-kit" one
usage_row "$top/scripts/wine32" --bogus
usage_row "$top/scripts/run-medium"
usage_row "$top/scripts/sign" --bogus
usage_row "$top/scripts/verify" --bogus
usage_row "$top/scripts/box-picture" one
usage_row "$top/scripts/check-size" one two
usage_row python3 "$top/scripts/run-medium.py" bogus
usage_row "$mediacheck" --bogus
usage_row "$mediakit" --bogus
exit $((failures > 0))
