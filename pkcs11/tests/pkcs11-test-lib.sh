# Shared by the module's shell tests (sourced): counted checks, the PKCS#11
# programs run with the sanitizers' runtime when the module needs it, and a
# Tarnel.ini of the test's own in a temporary ProgramData folder.
failures=0
passes=0
check() { # check NAME COMMAND...: the command must succeed
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; passes=$((passes + 1)); else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
contains() { grep -qF -- "$2" <<<"$1"; }
# The PKCS#11 programs; a module built with the sanitizers needs their
# runtime loaded first (PKCS11_TEST_PRELOAD).
peer() {
  if [ -n "${PKCS11_TEST_PRELOAD:-}" ]; then
    LD_PRELOAD=$PKCS11_TEST_PRELOAD ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "$@"
  else
    "$@"
  fi
}
# make_work [INI LINES]: $work, a folder removed at exit, holding the
# Tarnel.ini with the cards' secure-messaging keys (and the lines given);
# QEL_PROGRAMDATA names it.
make_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/Qel Tarnel"
  cat >"$work/Qel Tarnel/Tarnel.ini" <<INI
${1:-}
[Core]
ConnectTimeout=10000
Esign35StaticMacKey=$CARDSIM_ESIGN_MAC_KEY
Esign35StaticEncKey=$CARDSIM_ESIGN_ENC_KEY
Starcos37StaticMacKey=$CARDSIM_37_MAC_KEY
Starcos37StaticEncKey=$CARDSIM_37_ENC_KEY
TerminalSerialNumber=$CARDSIM_SN_IFD
INI
  export QEL_PROGRAMDATA=$work
}
# The exit status of the whole test.
summary() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
