#!/usr/bin/env bash
# --version on every release tool: one line, "NAME a.b.c.d (commit C)", the
# kit's version and the commit, status 0, nothing else done; among a
# script's other options too. mediacheck and mediakit, built, say the same
# version as the scripts of their checkout.
#   version_test.sh CHECKOUT MEDIACHECK MEDIAKIT
set -euo pipefail
top=$1
mediacheck=$2
mediakit=$3
version=$(sed -n 's/^SETUP_VERSION:STRING=//p' "$top/build/win32/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$version" ]; then
    number() { sed -n "s/^#define TAMVEX_VERSION_$1 \\([0-9]*\\)\$/\\1/p" "$top/res/version.h"; }
    version="$(number MAJOR).$(number MINOR).$(number PATCH).$(number BUILD)"
fi
failures=0
row() {  # the name it must give, then the command
    local name=$1 output status=0
    shift
    output=$("$@" 2>&1) || status=$?
    local pattern="^$(printf '%s' "$name" | sed 's/[./]/\\&/g') ${version//./\\.} \\(commit ([0-9a-f]{12}(-dirty)?|unknown)\\)\$"
    if [ "$status" -ne 0 ] || [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ] ||
        ! printf '%s' "$output" | grep -Eq "$pattern"; then
        echo "FAILED: $* gave status $status and: $output"
        failures=$((failures + 1))
    else
        echo "ok      $*: $output"
    fi
}
row scripts/sign "$top/scripts/sign" --version
row scripts/sign "$top/scripts/sign" --force --version some-kit some-out
row scripts/verify "$top/scripts/verify" --version
row scripts/verify "$top/scripts/verify" --ca ca.pem --version
row scripts/run-medium "$top/scripts/run-medium" --version
row scripts/run-medium "$top/scripts/run-medium" some-disk --lang de --version
row mediacheck "$mediacheck" --version
row mediakit "$mediakit" --version
exit $((failures > 0))
