#!/bin/bash
# The reader watcher behind a private pcscd: card removal reaches every
# watch, watches survive reinsertion and a pcscd restart, and Stop returns
# promptly while pcscd is down.
set -u
probe=$1
. "$CARDSIM_LIB"
. "$(dirname "$0")/check.sh"
core_ini
reader="$CARDSIM_READER_1 00 00"
out=$CARDSIM_WORKDIR/watch.out
restarted=""
cleanup_watch() {
  [ -n "$restarted" ] && kill "$restarted" 2>/dev/null && wait "$restarted" 2>/dev/null
  card_remove 1
}
trap cleanup_watch EXIT

mkfifo "$CARDSIM_WORKDIR/watch.in"
"$probe" watch <"$CARDSIM_WORKDIR/watch.in" >"$out" &
probe_pid=$!
exec {cmd}>"$CARDSIM_WORKDIR/watch.in"
say() { echo "$1" >&"$cmd"; }
# wait_line TEXT COUNT: until TEXT appears COUNT times in the probe's output.
wait_line() {
  for _ in $(seq 150); do [ "$(grep -cx "$1" "$out")" -ge "$2" ] && return 0; sleep 0.1; done
  fail "waited for '$1' x$2; output: $(tr '\n' '|' <"$out")"
}

say "watch $reader"
say "watch $reader"
wait_line "watching 2" 1
sleep 1
card_remove 1
wait_line "removed 1" 1
wait_line "removed 2" 1
card_insert 1 "$CARDSIM_IMAGES/3.5-in-use.json" --reconnect || fail "reinsertion"
sleep 1
card_remove 1
wait_line "removed 1" 2
wait_line "removed 2" 2
card_insert 1 "$CARDSIM_IMAGES/3.5-in-use.json" --reconnect || fail "reinsertion"
sleep 1

# pcscd stops and starts again; the watcher takes a new context.
pcscd_pid=$(cat /run/pcscd/pcscd.pid)
kill "$pcscd_pid"
for _ in $(seq 50); do kill -0 "$pcscd_pid" 2>/dev/null || break; sleep 0.1; done
sleep 1
pcscd -f -c "$CARDSIM_WORKDIR/reader.conf.d" >>"$CARDSIM_WORKDIR/pcscd2.log" 2>&1 &
restarted=$!
for _ in $(seq 100); do grep -q "Acquiring new context" "$CARDSIM_WORKDIR/core.log" 2>/dev/null && break; sleep 0.1; done
grep -q "waiting for the service to restart" "$CARDSIM_WORKDIR/core.log" || fail "no restart line in the core log"
grep -q "Acquiring new context" "$CARDSIM_WORKDIR/core.log" || fail "no new context"
"$CARDSIM_BIN/cardsim-pcsc" wait "$reader" present 15000 >/dev/null || fail "card not back after the restart"
sleep 1
before=$(grep -c "^removed 1$" "$out")
card_remove 1
wait_line "removed 1" $((before + 1))
wait_line "removed 2" $((before + 1))

# Unwatching one watch leaves the other.
say "unwatch $reader 1"
wait_line "unwatched 1" 1
card_insert 1 "$CARDSIM_IMAGES/3.5-in-use.json" --reconnect || fail "reinsertion"
sleep 1
card_remove 1
wait_line "removed 2" $((before + 2))
[ "$(grep -cx "removed 1" "$out")" -eq "$before" ] || [ "$(grep -cx "removed 1" "$out")" -eq $((before + 1)) ] || fail "unwatched watch still called"

# Stop while pcscd is down returns promptly, not after the watcher's 30 s
# wait for the service (a bound with room for a loaded machine).
kill "$restarted"; wait "$restarted" 2>/dev/null; restarted=""
sleep 1.5
say "stop"
wait_line "stopped [0-9]*" 1
stopped=$(sed -n 's/^stopped //p' "$out")
[ "$stopped" -le 10000 ] || fail "Stop took $stopped ms while pcscd was down"
say "quit"
exec {cmd}>&-
wait "$probe_pid"
echo "watcher: OK"
