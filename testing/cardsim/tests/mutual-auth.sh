#!/bin/bash
# Mutual authentication and secure messaging checked with the openssl command
# line only: E.IFD/M.IFD built with `openssl enc`/`openssl mac`, the card's
# answer decrypted and checked, session keys derived with `openssl dgst`, a
# secured SELECT and READ BINARY accepted, a wrong MAC ending the session.
# Usage: mutual-auth.sh <reader number> <MAC key> <ENC key>
set -u
. "$CARDSIM_LIB"
. "$(dirname "$0")/check-lib.sh"
n=$1
kmac_static=$2
kenc_static=$3
snifd=$CARDSIM_SN_IFD
work=$(mktemp -d "$CARDSIM_WORKDIR/ma-XXXX")
zero_iv=00000000000000000000000000000000

upper() { tr a-f A-F; }
bin() { echo -n "$1" | xxd -r -p; }
aes_enc() { bin "$2" | openssl enc -aes-128-cbc -nopad -K "$1" -iv $zero_iv | xxd -p -c 1000 | upper; }
aes_dec() { bin "$2" | openssl enc -d -aes-128-cbc -nopad -K "$1" -iv $zero_iv | xxd -p -c 1000 | upper; }
cmac() { bin "$2" >"$work/mac.in"; openssl mac -cipher AES-128-CBC -macopt "hexkey:$1" -in "$work/mac.in" CMAC | upper; }
sha1() { bin "$1" | openssl dgst -sha1 -binary | xxd -p -c 100 | upper; }
pad() { local d="${1}80"; while [ $(( ${#d} % 32 )) -ne 0 ]; do d="${d}00"; done; echo "$d"; }
xor() {
  local a=$1 b=$2 out="" i
  for ((i = 0; i < ${#a}; i += 2)); do out+=$(printf '%02X' $(( 0x${a:i:2} ^ 0x${b:i:2} ))); done
  echo "$out"
}
inc() { # 16-byte big-endian counter + 1
  local c=$1 out="" i carry=1 v
  for ((i = 30; i >= 0; i -= 2)); do
    v=$(( 0x${c:i:2} + carry )); carry=$(( v >> 8 )); out=$(printf '%02X' $(( v & 255 )))$out
  done
  echo "$out"
}

apdu_session "$n"
send 00A4000C023F00 9000
send 00B0820000 9000
snicc=${DATA: -16}
send 002281A40783012189023212 9000
send 0084000010 9000
rndicc=$DATA
[ ${#rndicc} -eq 32 ] || fail "RND.ICC has ${#rndicc} digits"
rndifd=$(openssl rand -hex 16 | upper)
kifd=$(openssl rand -hex 32 | upper)
eifd=$(aes_enc "$kenc_static" "$rndifd$snifd$rndicc$snicc$kifd")
mifd=$(cmac "$kmac_static" "$eifd")
send "0082000060$eifd${mifd}00" 9000
[ ${#DATA} -eq 192 ] || fail "MUTUAL AUTHENTICATE answered ${#DATA} digits"
eicc=${DATA:0:160}
micc=${DATA:160:32}
expect_eq "$(cmac "$kmac_static" "$eicc")" "$micc" "M.ICC"
r=$(aes_dec "$kenc_static" "$eicc")
expect_eq "${r:0:32}" "$rndicc" "RND.ICC in the card's answer"
expect_eq "${r:32:16}" "$snicc" "SN.ICC in the card's answer"
expect_eq "${r:48:32}" "$rndifd" "RND.IFD in the card's answer"
expect_eq "${r:80:16}" "$snifd" "SN.IFD in the card's answer"
kicc=${r:96:64}
k=$(xor "$kifd" "$kicc")
kenc=$(sha1 "${k}00000001"); kenc=${kenc:0:32}
kmac=$(sha1 "${k}00000002"); kmac=${kmac:0:32}
ssc=${rndicc:16:16}${rndifd:16:16}

# Secured SELECT MF (even INS, data, no Le): DO87, MAC over pad(SSC|header)|DO87.
ssc=$(inc "$ssc")
crypt=$(aes_enc "$kenc" "$(pad 3F00)")
do87="871101$crypt"
mac=$(cmac "$kmac" "$(pad "$(pad "${ssc}0CA4000C")$do87")")
body="${do87}8E10$mac"
send "0CA4000C$(printf '%02X' $(( ${#body} / 2 )))${body}00" 9000
ssc=$(inc "$ssc")
expect_eq "${DATA:0:8}" 99029000 "processing status of the secured SELECT"
expect_eq "${DATA:8:4}" 8E10 "checksum object"
expect_eq "${DATA:12:32}" "$(cmac "$kmac" "$(pad "${ssc}99029000")")" "answer MAC of the secured SELECT"

# Secured READ BINARY with SFI 2 (case 2): DO97, encrypted answer in DO87.
ssc=$(inc "$ssc")
do97=970100
mac=$(cmac "$kmac" "$(pad "$(pad "${ssc}0CB08200")$do97")")
body="${do97}8E10$mac"
send "0CB08200$(printf '%02X' $(( ${#body} / 2 )))${body}00" 9000
ssc=$(inc "$ssc")
[ "${DATA:0:2}" = 87 ] || fail "secured READ BINARY without DO87: $DATA"
len=$(( 0x${DATA:2:2} ))
do87=${DATA:0:$(( 4 + 2 * len ))}
rest=${DATA:${#do87}}
expect_eq "${rest:0:8}" 99029000 "processing status of the secured READ BINARY"
expect_eq "${rest:12:32}" "$(cmac "$kmac" "$(pad "${ssc}${do87}99029000")")" "answer MAC of the secured READ BINARY"
plain=$(aes_dec "$kenc" "${do87:6}")
while [ "${plain: -2}" = 00 ]; do plain=${plain:0:${#plain}-2}; done
[ "${plain: -2}" = 80 ] || fail "no ISO padding in $plain"
plain=${plain:0:${#plain}-2}
[ "${plain: -16}" = "$snicc" ] || fail "decrypted EF.SN.ICC $plain does not end in $snicc"

# A wrong MAC: plain 6988 and the session is over.
ssc=$(inc "$ssc")
body="${do97}8E10$(xor "$mac" 01000000000000000000000000000000)"
send "0CB08200$(printf '%02X' $(( ${#body} / 2 )))${body}00" 6988
send "0CB08200$(printf '%02X' $(( ${#body} / 2 )))${body}00" 6988
send 00B0820000 9000
apdu_end
grep -q "^SC: 00B0820000$" "$CARDSIM_LOG_1" "$CARDSIM_LOG_2" 2>/dev/null || fail "APDU log lacks the unwrapped READ BINARY"
echo "mutual-auth: OK"
