#!/bin/bash
# The smart-card store against a pcscd that has no reader at all: the
# harness's pcscd (with its one reader) makes way for one over an empty
# reader folder, started and stopped here; then the test program runs.
set -u
tests=$1
old=$(cat /run/pcscd/pcscd.pid) || exit 1
kill "$old"
timeout 10 tail --pid="$old" -f /dev/null || { echo "the harness's pcscd did not stop" >&2; exit 1; }
mkdir -p "$CARDSIM_WORKDIR/no-readers.d"
pcscd -f -c "$CARDSIM_WORKDIR/no-readers.d" >"$CARDSIM_WORKDIR/pcscd-no-readers.log" 2>&1 &
own=$!
trap 'kill "$own" 2>/dev/null; wait "$own" 2>/dev/null' EXIT
# The service answers, and lists nothing.
listed=$("$CARDSIM_BIN/cardsim-pcsc" list) || { echo "no PC/SC service without readers" >&2; exit 1; }
[ -z "$listed" ] || { echo "readers listed: $listed" >&2; exit 1; }
"$tests" --gtest_filter='*NoReader*'
