#!/bin/bash
# A qualified (eSign) key of an issued Starcos 3.5 eSign card in reader 1
# (each slot's key with its records and a certificate) deleted with
# pkcs11-tool: the private half, then the public half, whose deletion
# terminates the key's slot, which is then free again.
#   pkcs11-esign-issued-delete.sh <module>
set -u
module=$1
source "$(dirname "$0")/pkcs11-test-lib.sh"
p11() { peer pkcs11-tool --module "$module" --login --pin 123456 "$@"; }
terminations() { grep -c '^C: 00E6210007B6058403' "$CARDSIM_LOG_1"; }

# shellcheck source=/dev/null
. "$CARDSIM_LIB"
make_work
trap 'card_remove 1; rm -rf "$work"' EXIT

listed=$(p11 --list-objects --type privkey 2>&1)
id=$(awk '/label: *Key pair #2$/{found=1} found && /ID:/{print $2; exit}' <<<"$listed")
check "the issued card lists its first qualified key" test -n "$id" || echo "$listed"
out=$(p11 --delete-object --type privkey --id "$id" 2>&1)
check "--delete-object privkey" test $? -eq 0 || echo "$out"
check "no TERMINATE while the public half stays" test "$(terminations)" -eq 0
out=$(p11 --delete-object --type pubkey --id "$id" 2>&1)
check "--delete-object pubkey" test $? -eq 0 || echo "$out"
check "one TERMINATE with the last half" test "$(terminations)" -eq 1
listed=$(p11 --list-objects 2>&1)
check "-O: the key pair is gone" test "$(grep -c 'label: *Key pair #2$' <<<"$listed")" -eq 0
check "-O: its certificate stays" grep -q "label: *Qualified certificate 1$" <<<"$listed"

card_remove 1
slot=$("$CARDSIM_BIN/cardsim-image" show "$CARDSIM_SAVE_1" 3F00/0604/0013 1)
check "image: the slot is free again (8A 0C)" grep -q "8A010C$" <<<"$slot"

summary
