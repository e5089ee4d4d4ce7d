# Helpers for commands run by pcscd-harness.sh (source "$CARDSIM_LIB").

# card_insert N IMAGE [cardsim options...]: starts a card in reader N and
# waits until pcsc-lite shows it.
card_insert() {
  local n=$1 image=$2
  shift 2
  local port_var="CARDSIM_PORT_$n" reader_var="CARDSIM_READER_$n" log_var="CARDSIM_LOG_$n" save_var="CARDSIM_SAVE_$n"
  "$CARDSIM_BIN/cardsim" --image "$image" --port "${!port_var}" --log "${!log_var}" \
    --save "${!save_var}" "$@" 2>>"$CARDSIM_WORKDIR/cardsim$n.err" &
  eval "CARDSIM_PID_$n=$!"
  export "CARDSIM_PID_$n"
  "$CARDSIM_BIN/cardsim-pcsc" wait "${!reader_var} 00 00" present "${CARDSIM_WAIT_MS:-15000}" || {
    echo "card_insert: no card seen in ${!reader_var}" >&2
    cat "$CARDSIM_WORKDIR/cardsim$n.err" >&2
    return 1
  }
}

# card_remove N: stops the card of reader N (its image is saved) and waits
# until pcsc-lite shows the reader empty.
card_remove() {
  local n=$1 pid_var="CARDSIM_PID_$n" reader_var="CARDSIM_READER_$n"
  local pid=${!pid_var:-}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  eval "CARDSIM_PID_$n="
  "$CARDSIM_BIN/cardsim-pcsc" wait "${!reader_var} 00 00" absent "${CARDSIM_WAIT_MS:-15000}" >/dev/null 2>&1 || true
}

# apdu_session N: runs cardsim-pcsc shell on reader N as a coprocess PCSC;
# apdu CMD sends one line and sets REPLY to the answer.
apdu_session() {
  local reader_var="CARDSIM_READER_$1"
  coproc PCSC { "$CARDSIM_BIN/cardsim-pcsc" shell "${!reader_var} 00 00" "${2:-any}"; }
}
apdu() {
  echo "$1" >&"${PCSC[1]}"
  IFS= read -r -t 30 REPLY <&"${PCSC[0]}"
}
apdu_end() {
  echo quit >&"${PCSC[1]}" 2>/dev/null
  wait "$PCSC_PID" 2>/dev/null
}
