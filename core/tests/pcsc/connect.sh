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
# wait_for FILE PATTERN: until a line of FILE matches (a generous ceiling).
wait_for() {
  for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
for _ in $(seq 100); do
  [ "$(grep -c "^EV: reset" "$CARDSIM_LOG_1")" -gt "$resets_before" ] && break
  sleep 0.1
done
[ "$(grep -c "^EV: reset" "$CARDSIM_LOG_1")" -gt "$resets_before" ] || fail "the card was not reset at the end of the session"

# The connecting process opens its handle first (pcsc-lite refuses new
# connections while a transaction is held), then another process takes the
# transaction and keeps it until told, then Connect runs: it can only end
# by its deadline.
mkfifo "$CARDSIM_WORKDIR/connect.in" "$CARDSIM_WORKDIR/hold.in"
"$probe" connect "$reader" <"$CARDSIM_WORKDIR/connect.in" >"$CARDSIM_WORKDIR/connect.out" &
connector=$!
exec {go}>"$CARDSIM_WORKDIR/connect.in"
wait_for "$CARDSIM_WORKDIR/connect.out" opened || fail "connecting process did not open its handle"
"$probe" hold "$reader" 0 <"$CARDSIM_WORKDIR/hold.in" >"$CARDSIM_WORKDIR/hold.out" &
holder=$!
exec {release}>"$CARDSIM_WORKDIR/hold.in"
wait_for "$CARDSIM_WORKDIR/hold.out" held || fail "holder did not get the transaction"
echo go >&"$go"
wait_for "$CARDSIM_WORKDIR/connect.out" "^result" || fail "Connect did not end"
read -r _ code elapsed < <(grep "^result" "$CARDSIM_WORKDIR/connect.out")
expect_eq "$code" 8010000A "Connect while another process holds the transaction"
[ "$elapsed" -ge 1450 ] && [ "$elapsed" -le 6000 ] || fail "Connect took $elapsed ms for a 1500 ms deadline"
exec {release}>&-
wait "$holder" || fail "holder"
# The connecting process is still alive; the transaction it began late must
# be gone: a third process gets the transaction.
kill -0 "$connector" || fail "the connecting process ended early"
"$probe" hold "$reader" 10 >"$CARDSIM_WORKDIR/after.out" &
third=$!
wait_for "$CARDSIM_WORKDIR/after.out" held || { kill "$third"; fail "the late transaction was not released"; }
kill -0 "$connector" || fail "the check ran after the connecting process had ended"
wait "$third"
exec {go}>&-
wait "$connector" || fail "connector"
echo "connect: OK"
