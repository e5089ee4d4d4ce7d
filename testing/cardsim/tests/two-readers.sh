#!/bin/bash
# Two cards in two readers at once, then removal and reinsertion of one,
# and a removal forced by a fault, all seen by polling through pcsc-lite.
# Reader 1: 3.5 in use; reader 2: 3.7 in use; reader 3: 3.0 fresh with the
# fault "removed at its 3rd command".
set -u
. "$CARDSIM_LIB"
. "$(dirname "$0")/check-lib.sh"
pcsc=$CARDSIM_BIN/cardsim-pcsc

list=$("$pcsc" list)
echo "$list" | grep -q "^$CARDSIM_READER_1 00 00	card$" || fail "reader 1 without card: $list"
echo "$list" | grep -q "^$CARDSIM_READER_2 00 00	card$" || fail "reader 2 without card: $list"
echo "$list" | grep -q "^$CARDSIM_READER_2 00 01	empty$" || fail "second slot of reader 2 not empty: $list"

# Both cards answer at the same time, each from its own image.
apdu_session 1
send "00A4000C023F00" 9000
send "00A4020C025620" 9000
apdu_session 2
send "00A4000C023F00" 9000
send "00A4010C023F50" 9000
send "00A4020C025620" 9000
send "00B2050400" 9000
[ "${DATA:0:4}" = 0507 ] || fail "3.7 PIN record 5: $DATA"
send "0020000606303030303030" 63C2
apdu_end
apdu_use 1
send "00B2070400" 9000
expect_eq "$DATA" 070103 "3.5 PIN record 7 while the 3.7 card is in use"
apdu_end

# Removal and reinsertion of card 2, seen by a watcher polling the reader.
# The watcher's first line is the state it starts from: the card moves only
# after it, or the watcher would start from the empty reader.
"$pcsc" watch "$CARDSIM_READER_2 00 00" 2 60000 >"$CARDSIM_WORKDIR/watch.out" &
watcher=$!
for _ in $(seq 300); do [ -s "$CARDSIM_WORKDIR/watch.out" ] && break; sleep 0.1; done
expect_eq "$(sed -n 1p "$CARDSIM_WORKDIR/watch.out")" present "the watcher's start"
card_remove 2
# The card saved its state when it left: the wrong PIN counts.
"$CARDSIM_BIN/cardsim-image" compare "$CARDSIM_SAVE_2" "$CARDSIM_IMAGES/3.7-in-use.json" >"$CARDSIM_WORKDIR/diff.out" \
  && fail "the saved image equals the original"
grep -q "/mf/pins" "$CARDSIM_WORKDIR/diff.out" || fail "unexpected difference: $(cat "$CARDSIM_WORKDIR/diff.out")"
cp "$CARDSIM_SAVE_2" "$CARDSIM_WORKDIR/card2.json"
card_insert 2 "$CARDSIM_WORKDIR/card2.json" || fail "reinsertion"
wait "$watcher" || fail "watcher saw: $(cat "$CARDSIM_WORKDIR/watch.out")"
expect_eq "$(sed -n 2p "$CARDSIM_WORKDIR/watch.out")" removed "first event"
expect_eq "$(sed -n 3p "$CARDSIM_WORKDIR/watch.out")" "inserted $("$CARDSIM_BIN/cardsim-image" atr "$CARDSIM_IMAGES/3.7-in-use.json")" "second event"
"$pcsc" list | grep -q "^$CARDSIM_READER_1 00 00	card$" || fail "card 1 lost while card 2 moved"
apdu_session 2
send "0020000600" 63C2
apdu_end

# A fault removes card 3 at its third command; the reader then shows no card.
apdu_session 3
send "00A4000C023F00" 9000
send "00A4020C025620" 9000
apdu "00B2010400"
[ "${REPLY:0:5}" = ERROR ] || fail "command after the removal answered $REPLY"
apdu_end
"$pcsc" wait "$CARDSIM_READER_3 00 00" absent 10000 || fail "card 3 still present after its removal"
grep -q "^EV: removed$" "$CARDSIM_LOG_3" || fail "no removal in the APDU log"

# card_remove stops only its own card: a number that has passed to another
# program (the card had gone elsewhere) is left alone.
sleep 60 &
other=$!
CARDSIM_PID_3=$other card_remove 3
kill -0 "$other" 2>/dev/null || fail "card_remove stopped a program that was not its card"
kill "$other"
echo "two-readers: OK"
