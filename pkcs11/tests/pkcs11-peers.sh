#!/bin/bash
# The module under the programs that sign with it: pkcs11-tool's self test,
# a certificate request of OpenSSL's pkcs11 engine with the card's key, and
# NSS listing the card's certificate and key; against a Starcos 3.7 card in
# reader 1 of the harness (PIN 123456).
#   pkcs11-peers.sh <module>
set -u
module=$1
source "$(dirname "$0")/pkcs11-test-lib.sh"
make_work
log="$work/Tarnel.log"
printf '[Global]\nLogFile=%s\n[Pkcs11]\nLogLevelPkcs11=3\nLogLevelCore=3\n' "$log" >>"$work/Qel Tarnel/Tarnel.ini"
pin=123456
token=7890123456789012

# pkcs11-tool's own test of digests, signatures, verification and
# decryption with every key of the token.
tested=$(peer pkcs11-tool --module "$module" --test --login --pin "$pin" 2>&1)
status=$?
check "pkcs11-tool --test: no errors" test "$status" -eq 0 -a -n "$(grep -x 'No errors' <<<"$tested")" || echo "$tested"
check "pkcs11-tool --test: a signature" contains "$tested" "RSA-PKCS: OK"

# The card's key pair: its public key as the card holds it.
objects=$(peer pkcs11-tool --module "$module" --login --pin "$pin" -O 2>&1)
id=$(awk '/^Private Key Object/{c=1} c&&/ID:/{print $2; exit}' <<<"$objects")
peer pkcs11-tool --module "$module" --read-object --type pubkey --id "$id" -o "$work/card-key.der" >/dev/null 2>&1
openssl pkey -pubin -inform DER -in "$work/card-key.der" -out "$work/card-key.pem" 2>/dev/null

# A certificate request signed on the card through OpenSSL's pkcs11 engine.
engine=$(find /usr/lib -path '*engines-3/pkcs11.so' | head -1)
cat >"$work/openssl.cnf" <<CNF
openssl_conf = openssl_init
[openssl_init]
engines = engine_section
[engine_section]
pkcs11 = pkcs11_section
[pkcs11_section]
engine_id = pkcs11
dynamic_path = $engine
MODULE_PATH = $module
init = 0
[req]
distinguished_name = dn
[dn]
CNF
OPENSSL_CONF="$work/openssl.cnf" peer openssl req -new -engine pkcs11 -keyform engine \
  -key "pkcs11:token=$token;id=%$(sed 's/../&%/g; s/%$//' <<<"$id");type=private;pin-value=$pin" \
  -subj "/CN=Tarnel request" -out "$work/request.pem" >"$work/engine.out" 2>&1 || cat "$work/engine.out"
check "engine: openssl req -verify accepts the request" openssl req -verify -in "$work/request.pem" -noout
openssl req -in "$work/request.pem" -noout -pubkey >"$work/request-key.pem" 2>/dev/null
check "engine: the request carries the card's key" cmp -s "$work/request-key.pem" "$work/card-key.pem"

# NSS: the module in a fresh database; the certificate under the token's
# label, the key after the PIN.
mkdir "$work/nss"
certutil -N -d "sql:$work/nss" --empty-password
echo | peer modutil -force -dbdir "sql:$work/nss" -add tarnel -libfile "$module" >/dev/null 2>&1
certificates=$(peer certutil -d "sql:$work/nss" -L -h all </dev/null 2>&1)
check "certutil -L: the card's certificate under the token label" contains "$certificates" "$token:Certificate"
echo "$pin" >"$work/pin"
keys=$(peer certutil -d "sql:$work/nss" -K -h all -f "$work/pin" 2>&1)
check "certutil -K: the card's key" grep -q "rsa .*Key pair #1" <<<"$keys" || echo "$keys"

# The PIN never reaches the log (the token's serial holds its digits).
check "the log exists" test -s "$log"
check "no PIN in the log" test -z "$(sed "s/$token//g" "$log" | grep -e "$pin" -e 313233343536)"

summary
