#!/bin/bash
# A qualified (eSign) key on the simulated Starcos 3.5 eSign card of reader 1,
# generated and deleted again with pkcs11-tool: the last half's deletion
# terminates the key's slot (one TERMINATE), which is then free again.
# Before it, a generation that nothing can give a key type.
#   pkcs11-esign-delete.sh <module>
set -u
module=$1
source "$(dirname "$0")/pkcs11-test-lib.sh"
p11() { peer pkcs11-tool --module "$module" "$@"; }
not_listed() { ! grep -qF -- "$1" <<<"$2"; }
terminations() { grep -c '^C: 00E6210007B6058403' "$CARDSIM_LOG_1"; }

# shellcheck source=/dev/null
. "$CARDSIM_LIB"
make_work
log="$work/Tarnel.log"
printf '[Global]\nLogFile=%s\n[Pkcs11]\nLogLevelPkcs11=3\nLogLevelCore=3\n' "$log" >>"$work/Qel Tarnel/Tarnel.ini"
trap 'card_remove 1; cp "$log" "$CARDSIM_WORKDIR/Tarnel.log" 2>/dev/null; rm -rf "$work"' EXIT

# Without a display and without the setting, nothing can tell the key's
# type: the log names the setting.
unset DISPLAY
out=$(p11 --login --pin 123456 --keypairgen --key-type rsa:2048 --usage-sign --label none --id 0e5f 2>&1)
check "--keypairgen without SignatureKeyType fails" not_listed "Key pair generated" "$out"
check "the log names the missing setting" grep -q "\[Pkcs11\] SignatureKeyType=6" "$log"
check "no word of an uninitialised GUI library" not_listed "GUI library not initialized" "$(cat "$log")"

# Signing keys are generated as eSign keys without asking.
sed -i '/^\[Pkcs11\]/a SignatureKeyType=6' "$work/Qel Tarnel/Tarnel.ini"

out=$(p11 --login --pin 123456 --keypairgen --key-type rsa:2048 --usage-sign --label qes --id 0e5e 2>&1)
check "--keypairgen: an eSign key" grep -q "Key pair generated" <<<"$out" || echo "$out"
check "the core generated into a slot" grep -q "Starcos35eSignCard::GenerateKeyPairEsign() => 0" "$log"

# The private half first: its public half stays, the slot keeps its key.
check "--delete-object privkey" p11 --login --pin 123456 --delete-object --type privkey --id 0e5e
check "no TERMINATE while the public half stays" test "$(terminations)" -eq 0
out=$(p11 --login --pin 123456 --delete-object --type pubkey --id 0e5e 2>&1)
status=$?
check "--delete-object pubkey" test "$status" -eq 0 || echo "$out"
check "one TERMINATE with the last half" test "$(terminations)" -eq 1
listed=$(p11 --login --pin 123456 -O 2>&1)
check "-O: the key is gone" not_listed "ID:         0e5e" "$listed"

card_remove 1
slot=$("$CARDSIM_BIN/cardsim-image" show "$CARDSIM_SAVE_1" 3F00/0604/0013 1)
check "image: the slot is free again (8A 0C)" grep -q "8A010C$" <<<"$slot"

summary
