#!/usr/bin/env bash
# scripts/sign, scripts/verify and scripts/lay-out-kit, with throwaway
# authorities made here by openssl:
#   - each refusal of scripts/sign (the kit, the certificate, the key, the
#     output folder) with its reason, and nothing written anywhere: no output
#     folder, no staging folder, the kit and the victim file as they were;
#   - the kit table: a kit that is not the reviewed, fixed, one-version
#     whole (a file SHA256SUMS does not list, no SHA256SUMS, a file of
#     another version, a notice library removed, a DLL besides, SHA256SUMS
#     rewritten without its signature), refused by sign and by verify;
#   - the certificate table: each certificate the rule refuses (a weak key,
#     an MD5 or SHA-1 certificate signature, no code-signing usage, an
#     authority's own, expired, ...), refused by sign and, in a kit signed
#     with it all the same, by verify, for the same reason;
#   - signing a copy, with a PKCS#12 file (its password file with CR LF, a
#     second line, no line end) and with PEM files, into a new, an empty and
#     (with --force) a used folder, which scripts/verify proves;
#   - scripts/sign stopped with TERM, INT and KILL at several moments, the
#     first tenths of a second included, and during a swap of folders
#     without an atomic exchange: the output folder is the former signed kit
#     or the whole new one, the former never lost, and what a kill left the
#     next run puts back or removes;
#   - a full disk, named as such;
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
    # The same, with a key and digest of its own: issue_with KEY DIGEST authority name subject ...
    issue_with() {
        local key=$1 digest=$2 ca=$3 name=$4 subject=$5 start=$6 end=$7
        shift 7
        printf '%s\n' "[these]" "$@" >"$name.ext"
        openssl req -new -key "$key" -out "$name.csr" -subj "/CN=$subject"
        openssl ca -batch -config "$ca.cnf" -cert "$ca.pem" -keyfile "$ca.key" -in "$name.csr" -out "$name.pem" \
            -startdate "$start" -enddate "$end" -extfile "$name.ext" -extensions these -notext -md "$digest"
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
    openssl genrsa -out rsa512.key 512
    openssl genrsa -out rsa1024.key 1024
    openssl ecparam -name prime256v1 -genkey -noout -out ec256.key
    openssl ecparam -name secp256k1 -genkey -noout -out k256.key
    issue_with rsa512.key sha256 ca rsa512 "A signer with an RSA-512 key" "$now" "$later" "$leaf" "$signing" "$code"
    issue_with rsa1024.key sha256 ca rsa1024 "A signer with an RSA-1024 key" "$now" "$later" "$leaf" "$signing" "$code"
    issue_with ec256.key sha256 ca ec256 "A signer with an EC P-256 key" "$now" "$later" "$leaf" "$signing" "$code"
    issue_with k256.key sha256 ca k256 "A signer with an EC secp256k1 key" "$now" "$later" "$leaf" "$signing" "$code"
    issue_with signer.key md5 ca md5 "A signer its authority signed with MD5" "$now" "$later" "$leaf" "$signing" "$code"
    issue_with signer.key sha1 ca sha1 "A signer its authority signed with SHA-1" "$now" "$later" "$leaf" "$signing" "$code"
    printf 'a password of the test\n' >password.txt
    printf 'a password of the test\r\nand a second line\n' >password-crlf.txt
    printf 'a password of the test' >password-no-line-end.txt
    : >password-empty.txt
    printf 'not the password\n' >wrong-password.txt
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 -passout file:password.txt
) >logs/keys.log 2>&1 || { cat logs/keys.log; exit 1; }
k=$work/keys
# The key of keys/NAME.pem: keys/NAME.key where it has one of its own.
key_of() {  # name
    if [ -f "$k/$1.key" ]; then echo "$k/$1.key"; else echo "$k/signer.key"; fi
}
# scripts/sign's arguments, where "@NAME" stands for the PEM certificate
# keys/NAME.pem and its key.
sign_as() {
    local word arguments=()
    for word in "$@"; do
        case "$word" in
            @*) arguments+=(--cert "$k/${word#@}.pem" --key "$(key_of "${word#@}")") ;;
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
resummed() {  # kit: its SHA256SUMS written anew, so that only the fault made shows
    "$top/scripts/kit-checksums" "$1"
}
# A file as another version builds it: its fixed file and product versions
# 9.8.7.6.
another_version() {  # file
    python3 - "$1" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(struct.pack("<I", 0xFEEF04BD))
assert at > 0, "no fixed file information"
struct.pack_into("<IIII", data, at + 8, 9 << 16 | 8, 7 << 16 | 6, 9 << 16 | 8, 7 << 16 | 6)
open(sys.argv[1], "wb").write(data)
PY
}
ln -s ../../victim.txt "$(spoiled kit-link)/install/setupX.dll"
ln -s ../nothing-here "$(spoiled kit-dangling)/install/setupY.dll"
ln -s /etc "$(spoiled kit-folder-link)/docs"
mkfifo "$(spoiled kit-pipe)/install/pipe"
printf 'X' | dd of="$(spoiled kit-changed)/setup.exe" bs=1 seek=1000 conv=notrunc status=none
cp area/kit/install/setupus.dll "$(spoiled kit-unlisted)/install/unreviewed.dll"
rm "$(spoiled kit-no-sums)/SHA256SUMS"
another_version "$(spoiled kit-other-version)/install/setupD.dll"
resummed area/kit-other-version
rm "$(spoiled kit-removed)/install/setupD.dll"
resummed area/kit-removed
cp area/kit/install/setupus.dll "$(spoiled kit-extra-dll)/install/setupNL.dll"
resummed area/kit-extra-dll
# SHA256SUMS as `sha256sum -b` writes it: "DIGEST *PATH".
sed -i 's/^\([0-9a-f]\{64\}\)  /\1 */' "$(spoiled kit-binary-lines)/SHA256SUMS"
mkdir -p area/victim-folder
printf 'keep\n' >area/victim-folder/keep.txt
mkdir -p area/used
printf 'an earlier release\n' >area/used/notes.txt

# Everything under area: each path, its kind and its bytes' digest.
snapshot() {
    (cd area && find . -printf '%P %y %l\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z |
        xargs -0 sha256sum)
}

# The certificate table: each certificate the rule refuses, and why
# (scripts/certificate-rule's words), for sign and for verify.
certificate_rows=(
    "an RSA-512 key|rsa512|its key is RSA of 512 bits"
    "an RSA-1024 key|rsa1024|its key is RSA of 1024 bits"
    "an EC key on secp256k1|k256|its key is EC on the curve secp256k1"
    "a certificate its authority signed with MD5|md5|its issuer signed it with md5WithRSAEncryption"
    "a certificate its authority signed with SHA-1|sha1|its issuer signed it with sha1WithRSAEncryption"
    "a certificate for servers only|server|it is not for signing code: its extended key usage is TLS Web Server Authentication"
    "a certificate without extended key usage|no-usage|it is not for signing code: it names no extended key usage"
    "a certificate authority signing code|authority|it is a certificate authority's own (CA:TRUE)"
    "an expired certificate|expired|it has expired: not after Jan  1 00:00:00 2021 GMT"
    "a certificate not valid yet|future|it is not valid yet: not before Jan  1 00:00:00 2100 GMT"
    "a certificate whose key may not sign|enciphers|it may not sign: its key usage is Key Encipherment, without Digital Signature"
)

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
    refused "a kit changed since its checksums" 1 \
        "setup.exe: its SHA-256 is not the one SHA256SUMS names" @signer kit-changed out
    echo "-- the kit table"
    refused "a file SHA256SUMS does not list" 1 "install/unreviewed.dll: not named in SHA256SUMS" \
        @signer kit-unlisted out
    refused "no SHA256SUMS" 1 "has no SHA256SUMS: nothing says which files were reviewed" @signer kit-no-sums out
    refused "a notice library of another version" 1 "install/setupD.dll: carries version 9.8.7.6" \
        @signer kit-other-version out
    refused "a notice library removed" 1 "install/setupD.dll: missing: every kit holds setup.exe and the 9 notice" \
        @signer kit-removed out
    refused "a DLL besides the notice libraries" 1 "install/setupNL.dll: not a file of the kit" \
        @signer kit-extra-dll out
    echo "-- the certificate table"
    for row in "${certificate_rows[@]}"; do
        IFS='|' read -r what name reason <<<"$row"
        refused "$what" 1 "may not sign a kit: $reason" "@$name" kit out
    done
    echo "-- keys, passwords and the output folder"
    refused "a wrong password" 1 "does not open" --pkcs12 "$k/signer.p12" --pass-file "$k/wrong-password.txt" kit out
    refused "an empty password file" 1 "password file $k/password-empty.txt is empty" \
        --pkcs12 "$k/signer.p12" --pass-file "$k/password-empty.txt" kit out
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

echo "== scripts/sign on a full disk"
# A file system of its own, too small for the signed kit, in a mount
# namespace of its own.
mkdir small
if unshare -m true 2>/dev/null; then
    size=$(($(du -sk area/kit | cut -f1) + 64))
    status=0
    unshare -m bash -c 'mount -t tmpfs -o "size=$1k" tmpfs "$2" && shift 2 && exec "$@"' _ "$size" "$work/small" \
        "$sign" --cert "$k/signer.pem" --key "$k/signer.key" area/kit "$work/small/signed" >logs/full.log 2>&1 || status=$?
    if [ $status -eq 1 ] && grep -q "no space left on the file system of $work/small" logs/full.log; then
        ok "a disk too small is named as the cause"
    else
        fail "a disk too small: exit status $status, and not named as the cause"
        sed 's/^/          /' logs/full.log
    fi
    # Room enough at the start, filled up once signing has begun.
    size=$((2 * $(du -sk area/kit | cut -f1) + 2048))
    status=0
    unshare -m bash -c 'mount -t tmpfs -o "size=$1k" tmpfs "$2" || exit 1
        small=$2
        shift 2
        (for _ in $(seq 4000); do
            if [ -n "$(find "$small" -path "*.sign-unfinished.*/kit/setup.exe" 2>/dev/null)" ]; then
                exec cat /dev/zero >"$small/filler" 2>/dev/null
            fi
            sleep 0.005
        done) &
        "$@"' _ "$size" "$work/small" \
        "$sign" --cert "$k/signer.pem" --key "$k/signer.key" area/kit "$work/small/signed" >logs/full.log 2>&1 || status=$?
    if [ $status -eq 1 ] && grep -q "no space left on the file system of $work/small" logs/full.log &&
        ! grep -qi 'asn1\|ASN.1' logs/full.log; then
        ok "a disk filling up while signing is named as the cause"
    else
        fail "a disk filling up while signing: exit status $status, and not named as the cause"
        sed 's/^/          /' logs/full.log
    fi
else
    echo "  skipped a full disk: no mount namespace can be made here (unshare -m needs the privilege)"
fi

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
check "SHA256SUMS.p7s is a DER CMS signature of SHA256SUMS" openssl cms -verify -binary -inform DER -noverify \
    -in area/signed/SHA256SUMS.p7s -content area/signed/SHA256SUMS -out /dev/null
for row in "CR LF and a second line|password-crlf.txt" "no line end|password-no-line-end.txt"; do
    IFS='|' read -r what file <<<"$row"
    check "signed with a password file with $what" \
        "$sign" --pkcs12 "$k/signer.p12" --pass-file "$k/$file" area/kit "area/signed-$file"
done
check "signed with SHA256SUMS in sha256sum -b's lines" sign_as @signer area/kit-binary-lines area/signed-binary
mkdir area/empty
check "signed with PEM files into an empty folder" sign_as @signer area/kit area/empty
check "scripts/verify proves that one too" "$verify" --ca "$k/ca.pem" area/empty
check "signed with an EC P-256 key" sign_as @ec256 area/kit area/signed-ec
check "scripts/verify proves the EC-signed kit" "$verify" --ca "$k/ca.pem" area/signed-ec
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
# A kit signed as scripts/sign would, but without its checks: what someone
# else's tool, or a hand, could have made. With "binary", SHA256SUMS in
# sha256sum -b's lines.
signed_without_checks() {  # kit, out, certificate name, [binary]
    local file key
    key=$(key_of "$3")
    cp -r "$1" "$2"
    for file in setup.exe "$2"/install/*.dll; do
        file=${file#"$2"/}
        osslsigncode sign -certs "$k/$3.pem" -key "$key" -h sha256 -n TamvexKit -in "$1/$file" -out "$2/$file.signed"
        mv "$2/$file.signed" "$2/$file"
    done
    "$top/scripts/kit-checksums" "$2"
    [ "${4:-}" != binary ] || sed -i 's/^\([0-9a-f]\{64\}\)  /\1 */' "$2/SHA256SUMS"
    openssl cms -sign -binary -md sha256 -in "$2/SHA256SUMS" -signer "$k/$3.pem" -inkey "$key" -outform DER \
        -out "$2/SHA256SUMS.p7s"
}
signed_copy() {  # a file, the certificate name, where (osslsigncode writes no file that is there)
    rm -f -- "$3" &&
        osslsigncode sign -certs "$k/$2.pem" -key "$(key_of "$2")" -h sha256 -n TamvexKit -in "$1" -out "$3"
}
resigned_sums() {  # kit, certificate name: its SHA256SUMS signed anew by that certificate
    openssl cms -sign -binary -md sha256 -in "$1/SHA256SUMS" -signer "$k/$2.pem" -inkey "$(key_of "$2")" \
        -outform DER -out "$1/SHA256SUMS.p7s"
}
{
    cp -r area/signed area/byte-changed
    printf 'X' | dd of=area/byte-changed/install/setupD.dll bs=1 seek=700 conv=notrunc status=none
    cp -r area/signed area/file-besides
    printf 'unsigned\n' >area/file-besides/notes.txt
    cp -r area/signed area/resummed
    printf 'X' | dd of=area/resummed/setup.exe bs=1 seek=700 conv=notrunc status=none
    resummed area/resummed
    cp -r area/signed area/v-unlisted
    cp area/signed/install/setupus.dll area/v-unlisted/install/unreviewed.dll
    cp -r area/signed area/v-no-sums
    rm area/v-no-sums/SHA256SUMS
    cp -r area/signed area/v-no-signature
    rm area/v-no-signature/SHA256SUMS.p7s
    # Another version's setupD.dll, signed by the same signer.
    cp -r area/signed area/v-other-version
    cp area/kit/install/setupD.dll area/other-version.dll
    another_version area/other-version.dll
    signed_copy area/other-version.dll signer area/v-other-version/install/setupD.dll
    resummed area/v-other-version
    cp -r area/signed area/v-removed
    rm area/v-removed/install/setupD.dll
    resummed area/v-removed
    cp -r area/signed area/v-extra-dll
    cp area/signed/install/setupus.dll area/v-extra-dll/install/setupNL.dll
    resummed area/v-extra-dll
    # SHA256SUMS rewritten and signed anew, by another authority's signer and
    # by another signer of the same authority.
    cp -r area/resummed area/v-resigned-elsewhere
    resigned_sums area/v-resigned-elsewhere other-signer
    cp -r area/signed area/v-resigned-by-another
    resigned_sums area/v-resigned-by-another second-signer
    signed_without_checks area/kit area/v-binary-lines signer binary
} >logs/verify-kits.log  # (its errors show: a step that fails ends the test)
check "another version's library, signed, in its place" \
    bash -c '! cmp -s "$1" "$2"' _ area/signed/install/setupD.dll area/v-other-version/install/setupD.dll
verdict "a signed kit" 0 "Verified: version" area/signed
verdict "a kit signed with sha256sum -b's lines" 0 "Verified: version" area/v-binary-lines
verdict "a byte changed" 1 "install/setupD.dll: its bytes are not the ones signed" area/byte-changed
verdict "a byte changed, its checksum too" 1 "install/setupD.dll: its SHA-256 is not the one SHA256SUMS names" \
    area/byte-changed
verdict "a byte changed and the checksums made anew" 1 "setup.exe: its bytes are not the ones signed" area/resummed
verdict "signed by another authority" 1 "setup.exe: not signed by a certificate $k/ca.pem issued" area/other
verdict "an unsigned kit" 1 "setup.exe: not signed" area/kit
verdict "a file not in SHA256SUMS" 1 "notes.txt: not named in SHA256SUMS" area/file-besides
verdict "a link in the kit" 1 "install/setupX.dll: not a file" area/kit-link
echo "-- the kit table"
verdict "a file SHA256SUMS does not list" 1 "install/unreviewed.dll: not named in SHA256SUMS" area/v-unlisted
verdict "no SHA256SUMS" 1 "SHA256SUMS: missing" area/v-no-sums
verdict "no signature of SHA256SUMS" 1 "SHA256SUMS.p7s: missing" area/v-no-signature
verdict "another version's signed library, SHA256SUMS rewritten" 1 "install/setupD.dll: carries version 9.8.7.6" \
    area/v-other-version
verdict "a notice library removed, SHA256SUMS rewritten" 1 "install/setupD.dll: missing" area/v-removed
verdict "a DLL of the same signer besides, SHA256SUMS rewritten" 1 "install/setupNL.dll: not a file of the kit" \
    area/v-extra-dll
for kit in v-other-version v-removed v-extra-dll resummed; do
    verdict "SHA256SUMS rewritten but its signature not ($kit)" 1 \
        "SHA256SUMS: is not the list that was signed" "area/$kit"
done
verdict "SHA256SUMS rewritten and signed anew under another authority" 1 \
    "SHA256SUMS.p7s: not signed by a certificate $k/ca.pem issued" area/v-resigned-elsewhere
verdict "SHA256SUMS signed anew by another signer of the authority" 1 \
    "another certificate than the one that signed SHA256SUMS" area/v-resigned-by-another
echo "-- the certificate table"
for row in "${certificate_rows[@]}"; do
    IFS='|' read -r what name reason <<<"$row"
    signed_without_checks area/kit "area/by-$name" "$name" >logs/by-certificate.log 2>&1 ||
        { fail "$what: cannot make a kit signed with it"; sed 's/^/          /' logs/by-certificate.log; continue; }
    verdict "$what" 1 "setup.exe: signed by $(openssl x509 -in "$k/$name.pem" -noout -subject -nameopt oneline |
        sed 's/^subject= *//'), which may not sign a kit: $reason" "area/by-$name"
done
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

# Each background run in a process group of its own, as a shell with job
# control starts it, so that INT reaches it (a shell without it starts
# background commands with INT ignored) and a Ctrl-C can go to the group.
set -m
out=area/release
sign_as @signer area/kit "$out" >logs/first.log 2>&1 || { cat logs/first.log; exit 1; }
sums_now() { cat "$out/SHA256SUMS" 2>/dev/null || echo "no SHA256SUMS"; }
# The output folder is a whole signed kit: its list holds, nothing besides,
# and the list is the one signed. (scripts/verify itself proves the last
# run's.)
whole() {
    (cd "$out" && sha256sum -c --strict --quiet SHA256SUMS) &&
        [ "$(cd "$out" && find . -type f | wc -l)" -eq "$(($(cd area/kit && find . -type f | wc -l) + 1))" ] &&
        openssl cms -verify -binary -purpose any -inform DER -in "$out/SHA256SUMS.p7s" -content "$out/SHA256SUMS" \
            -CAfile "$k/ca.pem" -out /dev/null 2>/dev/null
}
staging_kit() { find area -maxdepth 1 -name 'release.sign-unfinished.*' | head -n 1; }
former_aside() { [ -n "$(find area -maxdepth 2 -path 'area/release.sign-unfinished.*/kit.former')" ]; }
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
    [ -n "$staged" ] && [ -f "$staged/kit/SHA256SUMS" ]
}
in_place() { [ "$(sums_now)" != "$former" ]; }
# Without an atomic exchange: the former kit moved aside, OUT not there yet;
# then the new kit in place, the former still aside.
aside() { [ ! -e "$out" ] && former_aside; }
swapped() { [ -e "$out" ] && in_place && former_aside; }
signal_number() { kill -l "$1"; }
# The group's processes, all ended.
settled() {  # pid
    local waited=0
    while kill -0 -- "-$1" 2>/dev/null && [ $waited -lt 1000 ]; do
        sleep 0.01
        waited=$((waited + 1))
    done
}
signer=signer
# Starts scripts/sign over $out by the other signer than last time (so that
# the new kit differs from the former); sets pid.
start_signing() {  # environment assignments...
    [ "$signer" = signer ] && signer=second-signer || signer=signer
    # What earlier killed runs left, which a run stopped early has not yet
    # removed.
    left_before=$(find area -maxdepth 1 -name 'release.sign-*' -printf '%f\n' | LC_ALL=C sort)
    # A simple command, so that the signal goes to scripts/sign itself.
    env "$@" "$sign" --cert "$k/$signer.pem" --key "$k/signer.key" --force area/kit "$out" >logs/stopped.log 2>&1 &
    pid=$!
}
# Stops the run at a moment: SIGNAL to scripts/sign, or to its whole group
# (as Ctrl-C and a power cut do) with "group".
stop_at() {  # moment, signal, [group]
    local waited=0
    until "$1"; do
        sleep 0.005
        waited=$((waited + 1))
        if [ $waited -gt 6000 ] || ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
    done
    if [ "${3:-}" = group ]; then
        kill "-$2" -- "-$pid" 2>/dev/null || true
    else
        kill "-$2" "$pid" 2>/dev/null || true
    fi
    status=0
    { wait "$pid" || status=$?; } 2>/dev/null
    settled "$pid"
}
# What a stopped run left: OUT a whole signed kit, and the message true to it.
judge() {  # what, signal
    local what=$1 signal=$2 state leftovers
    if [ "$(sums_now)" = "$former" ]; then
        state="the former signed kit"
    else
        state="a new signed kit"
    fi
    leftovers=$(LC_ALL=C comm -13 <(echo "$left_before") \
        <(find area -maxdepth 1 -name 'release.sign-*' -printf '%f\n' | LC_ALL=C sort) | paste -sd' ')
    if ! whole; then
        fail "$what: $out is not a whole signed kit"
        sed 's/^/          /' logs/stopped.log
    elif grep -qs "before the signed kit was in place" logs/stopped.log && [ "$state" != "the former signed kit" ]; then
        fail "$what: says nothing was written, but $out changed"
    elif grep -qs "once the signed kit was in place" logs/stopped.log && [ "$state" = "the former signed kit" ]; then
        fail "$what: says the signed kit is in place, but $out is the former one"
    elif [ "$signal" != KILL ] && [ $status -ne $((128 + $(signal_number "$signal"))) ] && [ $status -ne 0 ]; then
        fail "$what: exit status $status: the stop was not honoured"
        sed 's/^/          /' logs/stopped.log
    elif [ "$signal" != KILL ] && [ $status -ne 0 ] && grep -qs . logs/stopped.log &&
        ! grep -qs "scripts/sign: stopped by SIG$signal" logs/stopped.log; then
        fail "$what: says nothing of the stop"
        sed 's/^/          /' logs/stopped.log
    elif [ "$signal" != KILL ] && [ -n "$leftovers" ]; then
        fail "$what: left $leftovers"
    else
        ok "$(printf '%-34s exit %-3s: %s%s' "$what" "$status" "$state" \
            "${leftovers:+, left for the next run: $leftovers}")"
    fi
}

echo "== scripts/sign stopped at several moments of replacing a signed kit"
for moment in begun signing checking in_place; do
    for signal in TERM INT KILL; do
        former=$(sums_now)
        start_signing
        stop_at "$moment" "$signal"
        judge "$signal at $moment" "$signal"
    done
done

echo "== scripts/sign stopped in its first tenths of a second"
# However early, a stop ends the run by the signal, OUT as it was.
for delay in 0 0.05 0.15 0.3; do
    for signal in INT TERM; do
        former=$(sums_now)
        start_signing
        # From the moment the test's forked shell has become the run: a
        # signal before that reaches the test shell's own handlers in the
        # child, not scripts/sign.
        until begun || ! kill -0 "$pid" 2>/dev/null; do :; done
        sleep "$delay"
        kill "-$signal" "$pid" 2>/dev/null || true
        status=0
        { wait "$pid" || status=$?; } 2>/dev/null
        settled "$pid"
        if [ $status -ne $((128 + $(signal_number "$signal"))) ]; then
            fail "$signal after $delay s: exit status $status, not by the signal"
            sed 's/^/          /' logs/stopped.log
        elif [ "$(sums_now)" != "$former" ]; then
            fail "$signal after $delay s: $out changed"
        else
            judge "$signal after $delay s" "$signal"
        fi
    done
done

echo "== scripts/sign stopped while it swaps folders without an atomic exchange"
# SETUP_TEST_NO_EXCHANGE makes scripts/replace-folder take its three
# renames, pausing between them, where a kill could fall.
for moment in aside swapped; do
    for stop in "TERM" "INT group" "HUP group" "KILL" "KILL group"; do
        read -r signal group <<<"$stop"
        former=$(sums_now)
        start_signing SETUP_TEST_NO_EXCHANGE=0.3
        stop_at "$moment" "$signal" "$group"
        what="$signal${group:+ to the group} at $moment"
        if [ ! -e "$out" ]; then
            # Killed between the first two renames: the former kit waits
            # aside, whole, for the next run, which puts it back first.
            aside_kit=$(find area -maxdepth 2 -path 'area/release.sign-unfinished.*/kit.former' | head -n 1)
            if [ -z "$aside_kit" ] || [ "$(cat "$aside_kit/SHA256SUMS")" != "$former" ]; then
                fail "$what: $out is gone, and the former kit is not kept aside"
            elif ! sign_as @signer --force area/kit "$out" >logs/next.log 2>&1 ||
                ! grep -q "restored $out from" logs/next.log || ! whole; then
                fail "$what: the next run does not put the former kit back and sign"
                sed 's/^/          /' logs/next.log
            else
                ok "$(printf '%-34s exit %-3s: the former kit kept aside; the next run put it back' "$what" "$status")"
            fi
            continue
        fi
        judge "$what" "$signal"
    done
done

# The programs a killed run had started end by themselves; then the next run
# removes what it left.
sleep 1
check "the next run signs the kit whole" sign_as @signer --force area/kit "$out"
check "and nothing is left beside it" test -z "$(find area -maxdepth 1 -name 'release.sign-*')"
check "the signed kit is whole" whole
check "scripts/verify proves it" "$verify" --ca "$k/ca.pem" "$out"
check "the kit it was made from is as it was" kit_unchanged

echo "== scripts/sign and scripts/verify: $failures failed"
[ $failures -eq 0 ]
