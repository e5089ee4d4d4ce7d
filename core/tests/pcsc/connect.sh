#!/bin/bash
# Reader list, one session with one transaction and a card reset at its end;
# then a second process holds the transaction: Connect ends with
# SCARD_E_TIMEOUT after the configured deadline and the transaction that
# begins late is released at once.
set -u
probe=$1
. "$(dirname "$0")/check.sh"
core_ini "ConnectTimeout=1500"
reader="$CARDSIM_READER_1 00 00"

"$probe" list >"$CARDSIM_WORKDIR/list.out" || fail "list"
grep -qx "reader $reader" "$CARDSIM_WORKDIR/list.out" || fail "reader list: $(cat "$CARDSIM_WORKDIR/list.out")"

resets_before=$(grep -c "^EV: reset" "$CARDSIM_LOG_1")
"$probe" session "$reader" >"$CARDSIM_WORKDIR/session.out" || fail "session: $(cat "$CARDSIM_WORKDIR/session.out")"
grep -qx "name $reader" "$CARDSIM_WORKDIR/session.out" || fail "reader name: $(cat "$CARDSIM_WORKDIR/session.out")"
grep -qx "sw 9000" "$CARDSIM_WORKDIR/session.out" || fail "SELECT MF: $(cat "$CARDSIM_WORKDIR/session.out")"
grep -qx "closed" "$CARDSIM_WORKDIR/session.out" || fail "no close"
sleep 0.3
resets_after=$(grep -c "^EV: reset" "$CARDSIM_LOG_1")
[ "$resets_after" -gt "$resets_before" ] || fail "the card was not reset at the end of the session"

# The connecting process opens its handle first (pcsc-lite refuses new
# connections while a transaction is held), then another process takes the
# transaction for 4 s, then Connect runs.
mkfifo "$CARDSIM_WORKDIR/connect.in"
"$probe" connect "$reader" 6000 <"$CARDSIM_WORKDIR/connect.in" >"$CARDSIM_WORKDIR/connect.out" &
connector=$!
exec {go}>"$CARDSIM_WORKDIR/connect.in"
for _ in $(seq 50); do grep -q opened "$CARDSIM_WORKDIR/connect.out" && break; sleep 0.1; done
grep -q opened "$CARDSIM_WORKDIR/connect.out" || fail "connecting process did not open its handle"
"$probe" hold "$reader" 4000 >"$CARDSIM_WORKDIR/hold.out" &
holder=$!
for _ in $(seq 50); do grep -q held "$CARDSIM_WORKDIR/hold.out" && break; sleep 0.1; done
grep -q held "$CARDSIM_WORKDIR/hold.out" || fail "holder did not get the transaction"
echo go >&"$go"
for _ in $(seq 50); do grep -q "^result" "$CARDSIM_WORKDIR/connect.out" && break; sleep 0.1; done
read -r _ code elapsed < <(grep "^result" "$CARDSIM_WORKDIR/connect.out")
expect_eq "$code" 8010000A "Connect while another process holds the transaction"
[ "$elapsed" -ge 1450 ] && [ "$elapsed" -le 2500 ] || fail "Connect took $elapsed ms for a 1500 ms deadline"
wait "$holder" || fail "holder"
# The connecting process is still alive; its late transaction must be gone.
kill -0 "$connector" || fail "the connecting process ended early"
sleep 0.5
"$probe" hold "$reader" 10 >"$CARDSIM_WORKDIR/after.out" &
third=$!
for _ in $(seq 20); do grep -q held "$CARDSIM_WORKDIR/after.out" && break; sleep 0.1; done
grep -q held "$CARDSIM_WORKDIR/after.out" || { kill "$third"; fail "the late transaction was not released"; }
kill -0 "$connector" || fail "the check ran after the connecting process had ended"
wait "$third"
exec {go}>&-
wait "$connector" || fail "connector"
echo "connect: OK"
