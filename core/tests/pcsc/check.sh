# Helpers of the core's pcscd tests (sourced).
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"; }

# Writes Tarnel.ini into a private ProgramData folder with the given [Core]
# lines and a core log at Info level.
core_ini() {
  export QEL_PROGRAMDATA=$CARDSIM_WORKDIR/programdata
  mkdir -p "$QEL_PROGRAMDATA/Qel Tarnel"
  {
    printf '[Global]\nLogFile=%s\n[Minidriver]\nLogLevelCore=3\n[Core]\n' "$CARDSIM_WORKDIR/core.log"
    printf '%s\n' "$@"
  } >"$QEL_PROGRAMDATA/Qel Tarnel/Tarnel.ini"
}
