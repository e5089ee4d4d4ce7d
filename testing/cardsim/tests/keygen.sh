#!/bin/bash
# On-card key generation by a plain APDU script on the 3.5 card (directory and
# file templates, MSE, GENERATE), the public-key file read back, a signature
# over a SHA-256 hash verified with `openssl dgst -verify`; the same GENERATE
# on the 3.7 card outside secure messaging refused with 6982.
# Reader 1: 3.5 in use; reader 2: 3.7 in use.
set -u
. "$CARDSIM_LIB"
. "$(dirname "$0")/check-lib.sh"
work=$(mktemp -d "$CARDSIM_WORKDIR/kg-XXXX")
repeat() { local s="" i; for ((i = 0; i < $2; i++)); do s+=$1; done; echo "$s"; }
lc() { local d; d=$(echo "$1" | tr -d ' \n'); printf '%02X' $(( ${#d} / 2 )); }
append() { send "00E20000 $(lc "$1") $1" 9000; }
S5="B6058903132310 B6058903132360 B6058903132330 B6058903132340 B6058903132350"

apdu_session 1
send "00A4000C 02 3F00" 9000
send "00A4010C 02 3F20" 9000
# Key-pair directory 0300 in life cycle 03 (creation).
send "00E03800 15 62 13 82 01 38 83 02 0300 84 02 0300 8A 01 03 A1 03 8B 01 01" 9000
# Access rules: record 2 allows generation, and deciphering and signing after PIN 01.
send "00E00000 14 62 12 82 05 04 41 00 3E 04 83 02 0030 85 02 004D 8A 01 05" 9000
append "80 01 43 90 00"
append "87 03 46 00 00 90 00  87 03 2A 80 86 A4 07 95 01 08 83 02 00 01 87 03 2A 86 80 90 00
        87 03 2A 9E 9A A4 07 95 01 08 83 02 00 01 86 02 88 00 A4 07 95 01 08 83 02 00 01 87 03 2A 00 A8 90 00"
append "80 01 41 90 00"
append "80 01 40 90 00"
# Key descriptions (public and private record, deciphering variant).
send "00E00000 14 62 12 82 05 04 41 00 5C 02 83 02 0013 85 02 00A3 8A 01 05" 9000
append "93 04 01 00 0E 01 D0 06 81 82 01 00 84 00 8A 01 03 A1 03 8B 01 02 7B 2F 80 01 00 B8 07 89 02 11 30 8A 01 81 $S5"
append "94 06 01 00 0F 01 0E 01 D0 08 81 82 01 00 84 00 92 00 8A 01 03 92 01 01 A1 03 8B 01 02
        7B 3D 80 01 00 B6 06 95 01 40 89 01 41 $S5 B8 04 89 02 11 31 A4 07 95 01 40 89 02 23 13"
# Public-key file (256 + 3 + 8 bytes) and private-key file (records of 85 bytes).
send "00E00000 15 62 13 80 02 010B 82 01 01 83 02 0E01 8A 01 05 A1 03 8B 01 03" 9000
send "00E00000 19 62 17 82 05 24 41 00 85 06 83 02 0F01 85 02 029F 8A 01 05 A1 03 8B 01 04" 9000
for tag in 92 93 94 95 96; do
  append "$tag 81 80 $(repeat FF 128)"
done
append "97 81 03 FF FF FF"
# Generation: MSE for the key of this directory, GENERATE without answer data.
send "0022 41 B6 05 84 03 80 01 00" 9000
send "00460000" 9000
[ -z "$DATA" ] || fail "GENERATE answered data: $DATA"
send "00A4000C 02 3F00" 9000
send "00A4010C 02 3F20" 9000
send "00A4010C 02 0300" 9000
send "00440000" 9000
# The public-key file the card wrote: 81 82 0100 modulus 82 82 0003 010001.
send "00A4020C 02 0E01" 9000
send "00B0000000" 9000
file=$DATA
send "00B0010000" 9000
file+=$DATA
expect_eq "${file:0:8}" 81820100 "public-key file head"
modulus=${file:8:512}
expect_eq "${file:520:14}" 82820003010001 "public exponent object"
cat >"$work/pub.conf" <<CONF
asn1=SEQUENCE:pub
[pub]
n=INTEGER:0x$modulus
e=INTEGER:0x010001
CONF
openssl asn1parse -genconf "$work/pub.conf" -out "$work/pub.der" -noout >/dev/null || fail "asn1parse"
openssl rsa -RSAPublicKey_in -inform DER -in "$work/pub.der" -pubout -out "$work/pub.pem" 2>/dev/null || fail "public key"

# Signature over a SHA-256 hash: refused before the PIN, then verified by openssl.
echo "data signed by the simulated card" >"$work/data.txt"
hash=$(openssl dgst -sha256 -binary "$work/data.txt" | xxd -p -c 100)
send "0022 41 B6 0A 84 03 80 01 00 89 03 13 23 30" 9000
send "002A 90 A0 22 90 20 $hash" 9000
send "002A9E9A00" 6982
send "0020 0001 06 313233343536" 9000
send "002A 90 A0 22 90 20 $hash" 9000
send "002A9E9A00" 9000
[ ${#DATA} -eq 512 ] || fail "signature has ${#DATA} digits"
echo -n "$DATA" | xxd -r -p >"$work/sig.bin"
openssl dgst -sha256 -verify "$work/pub.pem" -signature "$work/sig.bin" "$work/data.txt" | grep -q "Verified OK" \
  || fail "openssl does not verify the card's signature"
apdu_end

# 3.7: the same steps outside secure messaging are refused.
apdu_session 2
send "00A4000C 02 3F00" 9000
send "00A4010C 02 3F50" 9000
send "00A4010C 02 3F20" 9000
send "00E03800 15 62 13 82 01 38 83 02 0300 84 02 0300 8A 01 03 A1 03 8B 01 01" 6982
send "00A4010C 02 0201" 9000
send "0022 41 B6 05 84 03 80 01 00" 9000
send "0046C400" 6982
apdu_end
echo "keygen: OK"
