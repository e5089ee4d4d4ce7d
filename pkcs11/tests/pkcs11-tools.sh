#!/bin/bash
# The module through PKCS#11 programs: pkcs11-tool, p11-kit and p11tool,
# against the simulated cards of the harness (reader 1: Starcos 3.5,
# reader 2: Starcos 3.7, reader 3: empty).
#   pkcs11-tools.sh <module> <module file> <session holder>
set -u
module=$1
module_file=$2
holder=$3
source "$(dirname "$0")/pkcs11-test-lib.sh"

make_work
reader1="$CARDSIM_READER_1 00 00"
reader2="$CARDSIM_READER_2 00 00"

info=$(peer pkcs11-tool --module "$module" -I 2>&1)
check "-I: cryptoki 2.20" contains "$info" "Cryptoki version 2.20"
check "-I: manufacturer" contains "$info" "Manufacturer     Qel"
check "-I: library" contains "$info" "Library          Qel Tarnel PKCS#11 Library (ver 5.1)"

slots=$(peer pkcs11-tool --module "$module" -L 2>&1)
check "-L: reader 1 as a slot" contains "$slots" "$reader1"
check "-L: reader 3 without token" contains "$slots" "$CARDSIM_READER_3 00 00"
check "-L: token label" contains "$slots" "token label        : 7890123456789012"
check "-L: serial" contains "$slots" "serial num         : 7890123456789012"
check "-L: flags" contains "$slots" "token flags        : login required, token initialized, PIN initialized"
check "-L: hardware of the 3.7 card" contains "$slots" "hardware version   : 3.7"
check "-L: manufacturer" contains "$slots" "token manufacturer : Giesecke & Devrient GmbH"

tokens=$(peer pkcs11-tool --module "$module" -T 2>&1)
check "-T: two tokens" test "$(grep -c 'token label' <<<"$tokens")" -eq 2
check "-T: no empty slot" test "$(grep -c 'token state:   uninitialized\|(empty)' <<<"$tokens")" -eq 0

mechanisms=$(peer pkcs11-tool --module "$module" -M --token-label 7890123456789012 2>&1)
check "-M: seven mechanisms" test "$(grep -c '^  ' <<<"$mechanisms")" -eq 7
check "-M: RSA-PKCS" contains "$mechanisms" "RSA-PKCS, keySize={1024,2048}, hw, encrypt, decrypt, sign, verify"
check "-M: key pair generation" contains "$mechanisms" "RSA-PKCS-KEY-PAIR-GEN, keySize={1024,2048}, hw, generate_key_pair"
check "-M: SHA256" contains "$mechanisms" "SHA256, digest" || echo "$mechanisms"

# The Starcos 3.5 card's slot (pcscd lists the readers in its own order).
slot1=$(($(grep -F "$reader1" <<<"$slots" | sed -n 's/^Slot [0-9]* (\(0x[0-9a-f]*\)).*/\1/p')))

# The card's objects: a certificate and its key pair share the key
# identifier SHA-1 of the DER RSAPublicKey; a public session shows no
# private key.
objects=$(peer pkcs11-tool --module "$module" --slot "$slot1" --login --pin 123456 -O 2>&1)
check "-O: a certificate" contains "$objects" "Certificate Object; type = X.509 cert"
check "-O: a public key" contains "$objects" "Public Key Object; RSA"
check "-O: a private key" contains "$objects" "Private Key Object; RSA"
check "-O: the private key is sensitive" contains "$objects" "Access:     sensitive, always sensitive, never extractable, local"
check "-O: a data object" contains "$objects" "label:          'File'"
cert_id=$(awk '/^Private Key Object/{c=1} c&&/ID:/{print $2; exit}' <<<"$objects")
peer pkcs11-tool --module "$module" --slot "$slot1" --read-object --type cert --id "$cert_id" \
  -o "$work/card.der" >/dev/null 2>&1
key_sha1=$(openssl x509 -inform DER -in "$work/card.der" -noout -pubkey |
  openssl rsa -pubin -RSAPublicKey_out -outform DER 2>/dev/null | sha1sum | cut -d' ' -f1)
check "-O: the key's certificate's ID is the SHA-1 of its RSAPublicKey" test -n "$cert_id" -a "$cert_id" = "$key_sha1"
check "-O: three objects with that ID" test "$(grep -c "ID:.*$cert_id" <<<"$objects")" -eq 3 || echo "$objects"
public=$(peer pkcs11-tool --module "$module" --slot "$slot1" -O 2>&1)
check "-O without login: no private key" test "$(grep -c 'Private Key Object' <<<"$public")" -eq 0
check "-O without login: the certificate" contains "$public" "Certificate Object"

# Signing and decryption on the cards, checked with openssl against the
# key's certificate: RSA-PKCS over a DigestInfo (3.5), PSS with a 32-byte
# salt and an OAEP-SHA256 cryptogram (3.7).
slot2=$(($(grep -F "$reader2" <<<"$slots" | sed -n 's/^Slot [0-9]* (\(0x[0-9a-f]*\)).*/\1/p')))
key_of() { # key_of SLOT PEM: the ID of the slot's private key, its certificate's public key into PEM
  local listed id
  listed=$(peer pkcs11-tool --module "$module" --slot "$1" --login --pin 123456 -O 2>&1)
  id=$(awk '/^Private Key Object/{c=1} c&&/ID:/{print $2; exit}' <<<"$listed")
  peer pkcs11-tool --module "$module" --slot "$1" --read-object --type cert --id "$id" -o "$work/key.der" >/dev/null 2>&1
  openssl x509 -inform DER -in "$work/key.der" -noout -pubkey >"$2"
  echo "$id"
}
echo "Tarnel signs this" >"$work/message"
openssl dgst -sha256 -binary "$work/message" >"$work/hash"
{ printf '\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20'; cat "$work/hash"; } >"$work/digestinfo"
id1=$(key_of "$slot1" "$work/pub1.pem")
peer pkcs11-tool --module "$module" --slot "$slot1" --login --pin 123456 --sign -m RSA-PKCS --id "$id1" \
  -i "$work/digestinfo" -o "$work/sig1" >/dev/null 2>&1
openssl pkeyutl -verifyrecover -pubin -inkey "$work/pub1.pem" -in "$work/sig1" -out "$work/recovered" 2>/dev/null
check "--sign RSA-PKCS: openssl recovers the DigestInfo" cmp -s "$work/recovered" "$work/digestinfo"
id2=$(key_of "$slot2" "$work/pub2.pem")
peer pkcs11-tool --module "$module" --slot "$slot2" --login --pin 123456 --sign -m RSA-PKCS-PSS --hash-algorithm SHA256 \
  --mgf MGF1-SHA256 --salt-len 32 --id "$id2" -i "$work/hash" -o "$work/sig2" >/dev/null 2>&1
check "--sign RSA-PKCS-PSS salt 32: openssl verifies" openssl pkeyutl -verify -pubin -inkey "$work/pub2.pem" \
  -in "$work/hash" -sigfile "$work/sig2" -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256
openssl pkeyutl -encrypt -pubin -inkey "$work/pub2.pem" -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 \
  -pkeyopt rsa_mgf1_md:sha256 -in "$work/message" -out "$work/cryptogram"
peer pkcs11-tool --module "$module" --slot "$slot2" --login --pin 123456 --decrypt -m RSA-PKCS-OAEP --hash-algorithm SHA256 \
  --mgf MGF1-SHA256 --id "$id2" -i "$work/cryptogram" -o "$work/plain" >/dev/null 2>&1
check "--decrypt RSA-PKCS-OAEP SHA256: the message back" cmp -s "$work/plain" "$work/message"

# p11-kit reads no user configuration as root: the module file goes into
# the system folder, replaced for this test inside the harness's own mount
# namespace.
mount -t tmpfs tarnel-p11-kit /usr/share/p11-kit/modules
cp "$module_file" /usr/share/p11-kit/modules/tarnel.module
modules=$(peer p11-kit list-modules 2>&1)
umount /usr/share/p11-kit/modules
check "p11-kit list-modules: the module" contains "$modules" "library-description: Qel Tarnel PKCS#11 Library"
check "p11-kit list-modules: its token" contains "$modules" "serial-number: 7890123456789012"

# p11tool deadlocks in the C library's locale lock while it loads a module
# built with the sanitizers (the toolkit's static set-up calls setlocale
# there); it is checked against the plain build only.
if [ -z "${PKCS11_TEST_PRELOAD:-}" ]; then
  listed=$(peer p11tool --provider "$module" --list-tokens 2>&1)
  check "p11tool: two tokens of the module" test "$(grep -c 'Serial: 7890123456789012' <<<"$listed")" -eq 2
  check "p11tool: manufacturer" contains "$listed" "Manufacturer: Giesecke & Devrient GmbH"
else
  echo "skipped: p11tool under the sanitizers"
fi

# Two programs at once: pkcs11-tool lists the slots and reads the objects
# of the cards in a loop while another process holds a session on the
# Starcos 3.5 card and keeps logging in to it (the card's PIN check runs
# inside that process' transactions) until told to stop.
rm -f "$work/holder.stop"
"$holder" "$reader1" "$work/holder.stop" 123456 >"$work/holder.out" 2>&1 &
holder_pid=$!
for i in $(seq 1 300); do
  grep -q '^started' "$work/holder.out" && break
  kill -0 "$holder_pid" 2>/dev/null || break
  sleep 0.1
done
check "the holder works with the card" grep -q '^started' "$work/holder.out"
loop_failures=0
for i in $(seq 1 3); do
  out=$(peer pkcs11-tool --module "$module" -L 2>&1)
  objects=$(peer pkcs11-tool --module "$module" --slot "$slot1" -O 2>&1)
  objects_status=$?
  if [ "$(grep -c 'serial num         : 7890123456789012' <<<"$out")" -ne 2 ] || [ $objects_status -ne 0 ] ||
     ! grep -q 'Certificate Object' <<<"$objects"; then
    loop_failures=$((loop_failures + 1))
    echo "round $i:"; echo "$out"; echo "$objects"
  fi
done
touch "$work/holder.stop"
wait "$holder_pid"
holder_status=$?
check "pkcs11-tool beside a session that uses the card" test "$loop_failures" -eq 0
check "the held session kept its token and its logins" test "$holder_status" -eq 0
check "the holder logged in during the other program's work" grep -qE '^ok ([2-9]|[1-9][0-9]+)$' "$work/holder.out"
cat "$work/holder.out"

summary
