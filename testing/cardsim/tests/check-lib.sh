# Shared bits of the cardsim shell tests.
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }
# send CMD EXPECTED-SW: one APDU in the open session, checks the status word,
# leaves the data (hex, without SW) in DATA.
send() {
  apdu "$1"
  local sw=${REPLY: -4}
  DATA=${REPLY:0:${#REPLY}-4}
  [ -z "${2:-}" ] || [ "$sw" = "$2" ] || fail "$1: status $sw (answer $REPLY), expected $2"
}
