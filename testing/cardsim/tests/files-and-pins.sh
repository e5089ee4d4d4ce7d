#!/bin/bash
# Through the private pcscd: ATRs of the four profiles, opensc-tool scripts
# answered from the images, and a reset that drops verified PINs.
set -u
. "$CARDSIM_LIB"
. "$(dirname "$0")/check-lib.sh"
img=$CARDSIM_IMAGES

i=0
for profile in 3.0 3.5 3.5esign 3.7; do
  i=$((i + 1))
  reader_var="CARDSIM_READER_$i"
  reader="${!reader_var} 00 00"
  atr=$(opensc-tool -r "$reader" -a | tr -d ':\n' | tr a-f A-F)
  expect_eq "$atr" "$("$CARDSIM_BIN/cardsim-image" atr "$img/$profile-in-use.json")" "ATR of $profile"

  # opensc-tool script: SELECT MF, the profile's PIN-information file, READ RECORD 1, VERIFY without data.
  case $profile in
    3.0|3.5) path=(3F00 5620); pinref=01 ;;
    *) path=(3F00 3F50 5620); pinref=06 ;;
  esac
  args=(-s 00A4000C023F00)
  for fid in "${path[@]:1}"; do
    p1=01; [ "$fid" = 5620 ] && p1=02
    args+=(-s "00A4${p1}0C02$fid")
  done
  args+=(-s 00B2010400 -s "002000$pinref")
  out=$(opensc-tool -r "$reader" "${args[@]}" 2>&1)
  record=$("$CARDSIM_BIN/cardsim-image" show "$img/$profile-in-use.json" "$(IFS=/; echo "${path[*]}")" 1)
  got=$(echo "$out" | awk '/Sending: 00 B2/{f=1;next} f&&/Received/{r=1;next} r{print;exit}' | tr -d ' .\n' | tr a-f A-F)
  # opensc-tool prints up to 16 bytes per line; the record here is short.
  expect_eq "${got:0:${#record}}" "$record" "READ RECORD 1 of $profile"
  echo "$out" | grep -q "SW1=0x63, SW2=0xC3" || fail "$profile: VERIFY without data did not give 63C3: $out"
done

# pcscd chooses T=1 for the 3.0 card when both are allowed; with T=0 asked
# for, a case-4 command gets 61xx and its data waits for GET RESPONSE.
apdu_session 1
apdu protocol
expect_eq "$REPLY" T1 "protocol of the 3.0 card with T=0 or T=1 allowed"
apdu_end
apdu_session 1 T0
apdu protocol
expect_eq "$REPLY" T0 "protocol of the 3.0 card with T=0 asked for"
send 00A40000023F00
[ "${REPLY:0:2}" = 61 ] || fail "T=0 SELECT with FCP answered $REPLY"
send "00C00000${REPLY:2:2}" 9000
[ "${DATA:0:2}" = 62 ] || fail "GET RESPONSE gave $DATA"
apdu_end

# 3.5: SELECT by FCP answers the MF's free memory; a verified PIN is gone after a reset.
apdu_session 2
send 00A40004023F0000 9000
[ "${DATA:0:2}" = 62 ] || fail "MF FCP: $DATA"
echo "$DATA" | grep -q 8502 || fail "MF FCP without free memory (85): $DATA"
send 0020000106313233343536 9000
send 0020000100 9000
apdu reset
expect_eq "$REPLY" OK "reset"
send 0020000100 63C3
send 0020000106313233343530 63C2
send 0020000106313233343536 9000
apdu_end

# The APDU log holds the plain commands as the card saw them.
grep -q "^C: 0020000106313233343536$" "$CARDSIM_LOG_2" || fail "APDU log lacks the VERIFY"
grep -q "^EV: reset$" "$CARDSIM_LOG_2" || fail "APDU log lacks the reset"
echo "files-and-pins: OK"
