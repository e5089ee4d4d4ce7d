#!/bin/sh
# sign_pdf_no_card.sh <pennon-sign-pdf> <libQelPennon.so>: with no card in the
# reader the host fails at the PKCS#11 start, says so with the library's
# status, and leaves no output file.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
printf '%%PDF-1.4\n' >"$work/in.pdf"
QEL_PROGRAMDATA=$work "$1" "$2" "$work/in.pdf" "$work/out.pdf" </dev/null >"$work/log" 2>&1
status=$?
cat "$work/log"
[ $status -eq 1 ] || fail "exit status $status, expected 1"
grep -q "OvkInitializePkcs11 .*failed: 0x80090011" "$work/log" || fail "the failed start is not reported"
[ ! -e "$work/out.pdf" ] || fail "an output file was written"
echo "no-card checks passed"
