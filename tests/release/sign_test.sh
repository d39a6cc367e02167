#!/usr/bin/env bash
# scripts/sign, scripts/verify and scripts/lay-out-kit, with throwaway
# authorities made here by openssl:
#   - each refusal of scripts/sign (the kit, the certificate, the key, the
#     output folder) with its reason, and nothing written anywhere: no output
#     folder, no staging folder, the kit and the victim file as they were;
#   - signing a copy, with a PKCS#12 file and with PEM files, into a new, an
#     empty and (with --force) a used folder, which scripts/verify proves;
#   - scripts/sign stopped with TERM and KILL at several moments of
#     replacing one signed kit by another: the output folder is the former
#     signed kit or the whole new one (its SHA256SUMS holds and
#     scripts/verify passes it), and what a kill left the next run removes;
#   - scripts/verify over a signed kit, one with a byte changed, one signed
#     by another authority, an unsigned one, one with a file besides;
#   - scripts/lay-out-kit leaving a signed kit as it is.
#   sign_test.sh KIT_DIR WIN32_TREE
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
kit_source=$(cd "$1" && pwd)
tree=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/sign-test.XXXXXX")
# Only this shell cleans up: a child shell killed before it has started its
# program runs the trap too, where a failing test is all that can be trusted.
trap 'if [ "$BASHPID" = $$ ]; then rm -rf "$work"; fi' EXIT
cd "$work"
mkdir keys logs area
sign=$top/scripts/sign
verify=$top/scripts/verify

failures=0
fail() {
    echo "  FAILED  $*"
    failures=$((failures + 1))
}
ok() { echo "  ok      $*"; }

# --- throwaway authorities and certificates ---------------------------------------------
(
    cd keys
    authority() {  # name, subject
        openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
        mkdir "$1-db"
        touch "$1-db/index.txt"
        echo 1000 >"$1-db/serial"
        printf '%s\n' "[ca]" "default_ca = this" "[this]" "database = $1-db/index.txt" "serial = $1-db/serial" \
            "new_certs_dir = $1-db" "default_md = sha256" "policy = any" "unique_subject = no" \
            "[any]" "commonName = supplied" >"$1.cnf"
    }
    issue() {  # authority, name, subject, start, end, extensions...
        local ca=$1 name=$2 subject=$3 start=$4 end=$5
        shift 5
        printf '%s\n' "[these]" "$@" >"$name.ext"
        openssl req -new -key signer.key -out "$name.csr" -subj "/CN=$subject"
        openssl ca -batch -config "$ca.cnf" -cert "$ca.pem" -keyfile "$ca.key" -in "$name.csr" -out "$name.pem" \
            -startdate "$start" -enddate "$end" -extfile "$name.ext" -extensions these -notext
    }
    authority ca "Throwaway test CA"
    authority other-ca "Another throwaway CA"
    openssl genrsa -out signer.key 2048
    openssl genrsa -out stranger.key 2048
    now=$(date -u -d '1 hour ago' +%Y%m%d%H%M%SZ)
    later=$(date -u -d '2 days' +%Y%m%d%H%M%SZ)
    code="extendedKeyUsage=codeSigning"
    leaf="basicConstraints=critical,CA:FALSE"
    signing="keyUsage=critical,digitalSignature"
    issue ca signer "Throwaway test signer" "$now" "$later" "$leaf" "$signing" "$code"
    issue ca second-signer "Another throwaway test signer" "$now" "$later" "$leaf" "$signing" "$code"
    issue other-ca other-signer "Signer of another authority" "$now" "$later" "$leaf" "$signing" "$code"
    issue ca server "A web server" "$now" "$later" "$leaf" "$signing" "extendedKeyUsage=serverAuth"
    issue ca no-usage "A certificate for anything" "$now" "$later" "$leaf" "$signing"
    issue ca expired "An expired signer" 20200101000000Z 20210101000000Z "$leaf" "$signing" "$code"
    issue ca future "A signer of next century" 21000101000000Z 21010101000000Z "$leaf" "$signing" "$code"
    issue ca authority "An authority that signs code" "$now" "$later" "basicConstraints=critical,CA:TRUE" \
        "keyUsage=critical,digitalSignature,keyCertSign" "$code"
    issue ca enciphers "A key for enciphering only" "$now" "$later" "$leaf" "keyUsage=critical,keyEncipherment" "$code"
    printf 'a password of the test\n' >password.txt
    printf 'not the password\n' >wrong-password.txt
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 -passout file:password.txt
) >logs/keys.log 2>&1 || { cat logs/keys.log; exit 1; }
k=$work/keys
# scripts/sign's arguments, where "@NAME" stands for the PEM certificate
# keys/NAME.pem and the signer's key.
sign_as() {
    local word arguments=()
    for word in "$@"; do
        case "$word" in
            @*) arguments+=(--cert "$k/${word#@}.pem" --key "$k/signer.key") ;;
            *) arguments+=("$word") ;;
        esac
    done
    "$sign" "${arguments[@]}"
}

# --- the kits ---------------------------------------------------------------------------------
cp -r "$kit_source" area/kit
printf "someone's file, which no kit may ship or change\n" >area/victim.txt
spoiled() {  # name: a copy of the kit to spoil
    cp -r area/kit "area/$1"
    echo "area/$1"
}
ln -s ../../victim.txt "$(spoiled kit-link)/install/setupX.dll"
ln -s ../nothing-here "$(spoiled kit-dangling)/install/setupY.dll"
ln -s /etc "$(spoiled kit-folder-link)/docs"
mkfifo "$(spoiled kit-pipe)/install/pipe"
printf 'X' | dd of="$(spoiled kit-changed)/setup.exe" bs=1 seek=1000 conv=notrunc status=none
mkdir -p area/victim-folder
printf 'keep\n' >area/victim-folder/keep.txt
mkdir -p area/used
printf 'an earlier release\n' >area/used/notes.txt

# Everything under area: each path, its kind and its bytes' digest.
snapshot() {
    (cd area && find . -printf '%P %y %l\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z |
        xargs -0 sha256sum)
}

echo "== scripts/sign refuses, writing nothing"
refused() {  # what, expected status, the reason it must give, then scripts/sign's arguments
    local what=$1 expected=$2 reason=$3 before status=0
    shift 3
    before=$(snapshot)
    (cd area && sign_as "$@") >logs/refused.log 2>&1 || status=$?
    if [ $status -ne "$expected" ]; then
        fail "$what: exit status $status, not $expected"
        sed 's/^/          /' logs/refused.log
    elif ! grep -qF -- "$reason" logs/refused.log; then
        fail "$what: does not say \"$reason\""
        sed 's/^/          /' logs/refused.log
    elif [ "$(snapshot)" != "$before" ]; then
        fail "$what: something was written"
        diff <(echo "$before") <(snapshot) | head -n 10
    else
        ok "$what"
    fi
}
{
    refused "a link to a file in the kit" 1 "install/setupX.dll (a symbolic link)" @signer kit-link out
    refused "a dangling link in the kit" 1 "install/setupY.dll (a dangling symbolic link)" @signer kit-dangling out
    refused "a link to a folder in the kit" 1 "docs (a symbolic link)" @signer kit-folder-link out
    refused "a pipe in the kit" 1 "install/pipe (a pipe)" @signer kit-pipe out
    refused "a kit changed since its checksums" 1 "does not match its own SHA256SUMS" @signer kit-changed out
    refused "a certificate for servers only" 1 "its extended key usage is TLS Web Server Authentication" \
        @server kit out
    refused "a certificate without extended key usage" 1 "it names no extended key usage" @no-usage kit out
    refused "an expired certificate" 1 "has expired: not after Jan  1 00:00:00 2021 GMT" @expired kit out
    refused "a certificate not valid yet" 1 "is not valid yet: not before Jan  1 00:00:00 2100 GMT" @future kit out
    refused "a certificate authority's own certificate" 1 "is a certificate authority's own (CA:TRUE)" \
        @authority kit out
    refused "a certificate whose key may not sign" 1 "without Digital Signature" @enciphers kit out
    refused "a wrong password" 1 "does not open" --pkcs12 "$k/signer.p12" --pass-file "$k/wrong-password.txt" kit out
    refused "a key of another certificate" 1 "does not belong to the certificate" \
        --cert "$k/signer.pem" --key "$k/stranger.key" kit out
    refused "a missing key file" 1 "cannot read the key" --cert "$k/signer.pem" --key "$k/no-such.key" kit out
    refused "the output folder inside the kit" 1 "lies inside the kit" @signer kit kit/signed
    refused "the output folder is the kit" 1 "lies inside the kit" @signer --force kit kit/
    refused "the kit inside the output folder" 1 "lies inside the output folder" @signer --force kit "$work/area"
    refused "the output folder a link" 1 "is a symbolic link: nothing is written through a link" \
        @signer --force kit "$(ln -s victim-folder area/out-link && echo out-link)"
    refused "the output folder a file" 1 "exists and is not a folder" @signer --force kit victim.txt
    refused "a used output folder without --force" 1 "exists and holds files (--force replaces it" \
        @signer kit used
    refused "an output folder without a name" 1 "name the output folder by a name of its own" @signer kit ..
    refused "no output folder: never in place" 2 "the kit is never signed in place" @signer kit
}
rm area/out-link

echo "== scripts/sign signs a copy, and scripts/verify proves it"
check() {  # what, then a command that must succeed
    local what=$1
    shift
    if "$@" >logs/check.log 2>&1; then
        ok "$what"
    else
        fail "$what"
        sed 's/^/          /' logs/check.log | tail -n 20
    fi
}
kit_before=$(cd area/kit && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
kit_unchanged() { [ "$(cd area/kit && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)" = "$kit_before" ]; }
check "signed with the PKCS#12 file into a new folder" \
    "$sign" --pkcs12 "$k/signer.p12" --pass-file "$k/password.txt" area/kit area/signed
check "the kit is as it was" kit_unchanged
check "scripts/verify proves the signed kit" "$verify" --ca "$k/ca.pem" area/signed
mkdir area/empty
check "signed with PEM files into an empty folder" sign_as @signer area/kit area/empty
check "scripts/verify proves that one too" "$verify" --ca "$k/ca.pem" area/empty
check "--force replaces a used folder as a whole" sign_as @signer --force area/kit area/used
check "nothing of the former folder is left" test ! -e area/used/notes.txt
check "scripts/verify proves the replacement" "$verify" --ca "$k/ca.pem" area/used
check "signed by another authority's signer" sign_as @other-signer area/kit area/other
no_leftovers() { [ -z "$(find area -maxdepth 1 -name '*.sign-*')" ]; }
check "no staging folder is left beside any of them" no_leftovers

echo "== scripts/verify"
verdict() {  # what, expected status, what it must say, then a kit
    local what=$1 expected=$2 says=$3 kit=$4 status=0
    "$verify" --ca "$k/ca.pem" "$kit" >logs/verify.log 2>&1 || status=$?
    if [ $status -eq "$expected" ] && grep -qF -- "$says" logs/verify.log; then
        ok "$what"
    else
        fail "$what: exit status $status (not $expected), or no \"$says\""
        sed 's/^/          /' logs/verify.log
    fi
}
cp -r area/signed area/byte-changed
printf 'X' | dd of=area/byte-changed/install/setupD.dll bs=1 seek=700 conv=notrunc status=none
cp -r area/signed area/file-besides
printf 'unsigned\n' >area/file-besides/notes.txt
cp -r area/signed area/resummed
printf 'X' | dd of=area/resummed/setup.exe bs=1 seek=700 conv=notrunc status=none
"$top/scripts/kit-checksums" area/resummed
verdict "a signed kit" 0 "Verified: 10 programs and libraries" area/signed
verdict "a byte changed" 1 "install/setupD.dll: its bytes are not the ones signed" area/byte-changed
verdict "a byte changed, its checksum too" 1 "install/setupD.dll: its SHA-256 is not the one SHA256SUMS names" \
    area/byte-changed
verdict "a byte changed and the checksums made anew" 1 "setup.exe: its bytes are not the ones signed" area/resummed
verdict "signed by another authority" 1 "setup.exe: not signed by a certificate $k/ca.pem issued" area/other
verdict "an unsigned kit" 1 "setup.exe: not signed" area/kit
verdict "a file not in SHA256SUMS" 1 "notes.txt: not named in SHA256SUMS" area/file-besides
verdict "a link in the kit" 1 "install/setupX.dll: not a file" area/kit-link
usage_status=0
"$verify" area/signed >logs/verify.log 2>&1 || usage_status=$?
check "without --ca: a usage error" test $usage_status -eq 2
usage_status=0
"$verify" --ca "$k/ca.pem" area/no-such-kit >logs/verify.log 2>&1 || usage_status=$?
check "a kit that is not there: a usage error" test $usage_status -eq 2

echo "== scripts/lay-out-kit leaves a signed kit as it is"
signed_before=$(cd area/signed && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
layout_status=0
"$top/scripts/lay-out-kit" "$tree" area/signed >logs/layout.log 2>&1 || layout_status=$?
check "it stops with exit status 1, naming the signed file" \
    bash -c "[ $layout_status -eq 1 ] && grep -q 'holds signed files' '$work/logs/layout.log'"
check "the signed kit is as it was" \
    test "$(cd area/signed && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)" = "$signed_before"
check "an unsigned kit is laid out anew" "$top/scripts/lay-out-kit" "$tree" area/kit-changed

echo "== scripts/sign stopped at several moments of replacing a signed kit"
out=area/release
sign_as @signer area/kit "$out" >logs/first.log 2>&1 || { cat logs/first.log; exit 1; }
sums_now() { cat "$out/SHA256SUMS" 2>/dev/null || echo "no SHA256SUMS"; }
whole() {  # the output folder is a whole signed kit
    (cd "$out" && sha256sum -c --strict --quiet SHA256SUMS) &&
        [ "$(cd "$out" && find . -type f | wc -l)" -eq "$(cd area/kit && find . -type f | wc -l)" ] &&
        "$verify" --ca "$k/ca.pem" "$out" >/dev/null
}
staging_kit() { find area -maxdepth 1 -name 'release.sign-unfinished.*' | head -n 1; }
# Started: the script itself runs (not the shell that is about to start it).
begun() { grep -qs scripts/sign "/proc/$pid/cmdline"; }
signing() {
    local staged
    staged=$(staging_kit)
    [ -n "$staged" ] && [ "$(find "$staged/kit/install" -type f 2>/dev/null | wc -l)" -ge 3 ]
}
checking() {
    local staged
    staged=$(staging_kit)
    [ -n "$staged" ] && [ -f "$staged/kit/setup.exe" ]
}
in_place() { [ "$(sums_now)" != "$former" ]; }
signer=signer
for moment in begun signing checking in_place; do
    for signal in TERM KILL; do
        former=$(sums_now)
        # By the other signer each time, so that the new kit differs from the former.
        [ "$signer" = signer ] && signer=second-signer || signer=signer
        # A simple command, so that the signal goes to scripts/sign itself.
        "$sign" --cert "$k/$signer.pem" --key "$k/signer.key" --force area/kit "$out" >logs/stopped.log 2>&1 &
        pid=$!
        waited=0
        until "$moment"; do
            sleep 0.005
            waited=$((waited + 1))
            if [ $waited -gt 6000 ] || ! kill -0 "$pid" 2>/dev/null; then
                break
            fi
        done
        kill "-$signal" "$pid" 2>/dev/null || true
        status=0
        { wait "$pid" || status=$?; } 2>/dev/null
        if [ "$(sums_now)" = "$former" ]; then
            state="the former signed kit"
        else
            state="a new signed kit"
        fi
        leftovers=$(find area -maxdepth 1 -name 'release.sign-*' -printf '%f ')
        if ! whole; then
            fail "$signal at $moment: $out is not a whole signed kit"
        elif grep -qs "before the signed kit was in place" logs/stopped.log && [ "$state" != "the former signed kit" ]; then
            fail "$signal at $moment: says nothing was written, but $out changed"
        elif grep -qs "once the signed kit was in place" logs/stopped.log && [ "$state" = "the former signed kit" ]; then
            fail "$signal at $moment: says the signed kit is in place, but $out is the former one"
        elif [ "$signal" = TERM ] && [ $status -eq 143 ] && ! grep -qs "scripts/sign: stopped by SIGTERM" logs/stopped.log &&
            grep -qs . logs/stopped.log; then
            fail "TERM at $moment: says nothing of the stop"
            sed 's/^/          /' logs/stopped.log
        elif [ "$signal" = TERM ] && [ -n "$leftovers" ]; then
            fail "TERM at $moment: left $leftovers"
        else
            ok "$(printf '%-4s at %-8s exit %-3s: %s%s' "$signal" "$moment" "$status" "$state" \
                "${leftovers:+, left for the next run: $leftovers}")"
        fi
    done
done
# The programs a killed run had started end by themselves; then the next run
# removes what it left.
sleep 1
check "the next run signs the kit whole" sign_as @signer --force area/kit "$out"
check "and nothing is left beside it" test -z "$(find area -maxdepth 1 -name 'release.sign-*')"
check "the signed kit is whole" whole
check "the kit it was made from is as it was" kit_unchanged

echo "== scripts/sign and scripts/verify: $failures failed"
[ $failures -eq 0 ]
