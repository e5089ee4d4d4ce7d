#!/bin/bash
# Writing to the simulated Starcos 3.5 card of reader 1 with pkcs11-tool:
# key-pair generation, data and certificate objects written, read back and
# deleted, the PIN changed and set up again by the SO, the token
# initialised; each step checked in the card's saved image.
#   pkcs11-write.sh <module>
set -u
module=$1
source "$(dirname "$0")/pkcs11-test-lib.sh"
p11() { peer pkcs11-tool --module "$module" --slot "$slot" "$@"; }
hex() { xxd -p -c 100000 "$1" | tr a-f A-F; }
text_hex() { printf '%s' "$1" | xxd -p -c 1000 | tr a-f A-F; }

# shellcheck source=/dev/null
. "$CARDSIM_LIB"
make_work
log="$work/Tarnel.log"
printf '[Global]\nLogFile=%s\n[Pkcs11]\nLogLevelPkcs11=3\nLogLevelCore=3\n' "$log" >>"$work/Qel Tarnel/Tarnel.ini"
sed -i "/^\[Core\]/a TransportCode=$CARDSIM_TRANSPORT_CODE" "$work/Qel Tarnel/Tarnel.ini"
# The module's log stays in the harness's work folder for a look after a failure.
trap 'card_remove 1; cp "$log" "$CARDSIM_WORKDIR/Tarnel.log" 2>/dev/null; rm -rf "$work"' EXIT

# The card's image as it is now: the card is pulled (it saves its image)
# and put back with that image.
image=$work/image.json
snapshot() {
  card_remove 1
  cp "$CARDSIM_SAVE_1" "$image"
  card_insert 1 "$image"
}
not_grep() { ! grep -q "$1" "$2"; }
in_image() { grep -q "$1" "$image"; }
not_in_image() { ! grep -q "$1" "$image"; }
pin_in_image() { # pin_in_image REF VALUE: the PIN REF of the MF holds VALUE
  python3 - "$image" "$1" "$2" <<'PY'
import json, sys
mf = json.load(open(sys.argv[1]))["mf"]
pins = {p["ref"]: p["value"] for p in mf.get("pins", [])}
sys.exit(0 if pins.get(sys.argv[2]) == sys.argv[3].encode().hex().upper() else 1)
PY
}

slot=$(peer pkcs11-tool --module "$module" -L 2>&1 | sed -n 's/^Slot [0-9]* (\(0x[0-9a-f]*\)).*/\1/p' | head -1)
slot=$((slot))

# A partner certificate: issued by an authority that is not on the card,
# for a key that is not on the card.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -subj "/CN=Tarnel Test CA" -days 30 \
  -addext basicConstraints=critical,CA:TRUE -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/partner.key" -subj "/CN=Tarnel Partner" -out "$work/partner.csr" 2>/dev/null
openssl x509 -req -in "$work/partner.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 7 -days 30 \
  -outform DER -out "$work/partner.der" 2>/dev/null
printf 'Tarnel data object %s' "$RANDOM$RANDOM" >"$work/data.bin"
p11 --read-object --type cert --label Certificate -o "$work/user.der" >/dev/null 2>&1

# Writing: a generated key pair, a data object, a partner certificate.
out=$(p11 --login --pin 123456 --keypairgen --key-type rsa:2048 --label tarnel-gen --id 0a0b 2>&1)
check "--keypairgen" grep -q "Key pair generated" <<<"$out" || echo "$out"
p11 --read-object --type pubkey --id 0a0b -o "$work/gen.der" >/dev/null 2>&1
modulus=$(openssl rsa -pubin -inform DER -in "$work/gen.der" -noout -modulus 2>/dev/null | cut -d= -f2)
check "--read-object: the generated public key" test ${#modulus} -eq 512
out=$(p11 --login --pin 123456 --write-object "$work/data.bin" --type data --label tarnel-data 2>&1)
check "--write-object data" grep -q "Created Data Object" <<<"$out" || echo "$out"
out=$(p11 --login --pin 123456 --write-object "$work/partner.der" --type cert --label tarnel-partner --id 0c0d 2>&1)
check "--write-object cert" grep -q "Created certificate" <<<"$out" || echo "$out"
p11 --read-object --type data --label tarnel-data -o "$work/data.back" >/dev/null 2>&1
check "--read-object data: the bytes written" cmp -s "$work/data.back" "$work/data.bin"
p11 --read-object --type cert --label tarnel-partner -o "$work/partner.back" >/dev/null 2>&1
check "--read-object cert: the certificate written" cmp -s "$work/partner.back" "$work/partner.der"
listed=$(p11 -O --type cert 2>&1)
check "-O: the certificate's stored ID" grep -q "ID:         0c0d" <<<"$listed"
snapshot
check "image: the generated key's modulus" in_image "$modulus"
check "image: the key pair's label" in_image "$(text_hex tarnel-gen)"
check "image: the data" in_image "$(hex "$work/data.bin")"
check "image: the data object's label" in_image "$(text_hex tarnel-data)"
check "image: the certificate" in_image "$(hex "$work/partner.der")"

# Deleting them again, then the PIN changed.
for object in "--type data --label tarnel-data" "--type cert --label tarnel-partner" "--type privkey --id 0a0b" \
  "--type pubkey --id 0a0b"; do
  # shellcheck disable=SC2086
  check "--delete-object $object" p11 --login --pin 123456 --delete-object $object
done
check "--change-pin" p11 --login --pin 123456 --change-pin --new-pin 111111
snapshot
check "image: the key pair is gone" not_in_image "$modulus"
check "image: the data is gone" not_in_image "$(hex "$work/data.bin")"
check "image: the certificate is gone" not_in_image "$(hex "$work/partner.der")"
check "image: the card's own certificate stays" in_image "$(hex "$work/user.der")"
check "image: the new PIN" pin_in_image 01 111111

# The SO sets a new user PIN; the token is initialised.
check "--init-pin" p11 --login --login-type so --so-pin 12345678 --init-pin --new-pin 222222
snapshot
check "image: the PIN the SO set" pin_in_image 01 222222
check "--init-token" peer pkcs11-tool --module "$module" --slot "$slot" --init-token --so-pin 12345678 --label tarnel
snapshot
check "image: the card's certificate erased" not_in_image "$(hex "$work/user.der")"
check "image: the SO PIN stays" pin_in_image 02 12345678
check "image: the user PIN back to the transport code" pin_in_image 01 "$CARDSIM_TRANSPORT_CODE"
check "no new PIN in the log" not_grep "111111\|222222" "$log"

summary
