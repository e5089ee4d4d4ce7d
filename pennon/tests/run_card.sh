#!/bin/sh
# run_card.sh <run-card script> <build folder>: `make run` on its simulated
# Starcos 3.7 card shows the card console under secure messaging and the
# token through our module, and ends with pdfsig's "Signature is Valid." for
# the one signature of the card's signer, whose certificate the store gave
# the host; exit status 0.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" "$2" >"$out" 2>&1
status=$?
cat "$out"
[ $status -eq 77 ] && exit 77
fail() { echo "FAILED: $*"; exit 1; }
[ $status -eq 0 ] || fail "run-card exited with $status"
expect() { grep -qF -- "$1" "$out" || fail "no line with \"$1\""; }
expect "mutual authentication: ok, secure-messaging session set up"
expect "token model        : Qel Starcos 3.7"
expect "subject:    DN: CN=Tarnel Card Holder"
expect "Signer: CN=Tarnel Card Holder"
expect "Signer Certificate Common Name: Tarnel Card Holder"
expect "Signature Validation: Signature is Valid."
expect "Certificate Validation: Certificate is Trusted."
[ "$(grep -c '^Signature #' "$out")" -eq 1 ] || fail "not exactly one signature"
[ "$(tail -n 1 "$out")" = "pdfsig: signer Tarnel Card Holder: Signature is Valid." ] || fail "another last line"
echo "run-card checks passed"
