# Helpers for commands run by pcscd-harness.sh (source "$CARDSIM_LIB").

# card_insert N IMAGE [cardsim options...]: starts a card in reader N and
# waits until pcsc-lite shows it.
card_insert() {
  local n=$1 image=$2
  shift 2
  local port_var="CARDSIM_PORT_$n" reader_var="CARDSIM_READER_$n" log_var="CARDSIM_LOG_$n" save_var="CARDSIM_SAVE_$n"
  # The cards of one test never hold the same pool key (cardsim/KeyPool.h).
  CARDSIM_KEY_POOL_SHARE="$(( (n - 1) % 4 ))/4" "$CARDSIM_BIN/cardsim" --image "$image" --port "${!port_var}" --log "${!log_var}" \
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
  local n=$1
  local pid_var="CARDSIM_PID_$n" reader_var="CARDSIM_READER_$n" log_var="CARDSIM_LOG_$n"
  local pid=${!pid_var:-}
  [ -n "$pid" ] || return 0
  # Only while the number is still our card's (its log is in our work
  # folder): a card stopped elsewhere (by a command's own card_remove) left
  # a number that another program, even another test's, may have by now.
  if [ -n "${!log_var:-}" ] && grep -qF -- "${!log_var}" "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  eval "CARDSIM_PID_$n="
  "$CARDSIM_BIN/cardsim-pcsc" wait "${!reader_var} 00 00" absent "${CARDSIM_WAIT_MS:-15000}" >/dev/null 2>&1 || true
}

# apdu_session N [T0|T1|any]: opens a connection to the card in reader N
# (cardsim-pcsc shell) and makes it the current session; several may be open.
# apdu_use N switches the current session; apdu CMD sends one line to it and
# sets REPLY to the answer line; apdu_end closes the current session.
declare -A CARDSIM_SESSION_IN=() CARDSIM_SESSION_OUT=() CARDSIM_SESSION_PID=()
CARDSIM_SESSION=""
apdu_session() {
  local n=$1
  local reader_var="CARDSIM_READER_$n"
  local fifo="$CARDSIM_WORKDIR/session$n"
  rm -f "$fifo.in" "$fifo.out"
  mkfifo "$fifo.in" "$fifo.out"
  "$CARDSIM_BIN/cardsim-pcsc" shell "${!reader_var} 00 00" "${2:-any}" <"$fifo.in" >"$fifo.out" &
  CARDSIM_SESSION_PID[$n]=$!
  local in out
  exec {in}>"$fifo.in" {out}<"$fifo.out"
  CARDSIM_SESSION_IN[$n]=$in
  CARDSIM_SESSION_OUT[$n]=$out
  CARDSIM_SESSION=$n
}
apdu_use() {
  CARDSIM_SESSION=$1
}
apdu() {
  local n=$CARDSIM_SESSION
  echo "${1//$'\n'/ }" >&"${CARDSIM_SESSION_IN[$n]}"
  REPLY=""
  IFS= read -r -t 30 REPLY <&"${CARDSIM_SESSION_OUT[$n]}"
}
apdu_end() {
  local n=$CARDSIM_SESSION
  [ -n "$n" ] || return 0
  echo quit >&"${CARDSIM_SESSION_IN[$n]}" 2>/dev/null
  local in=${CARDSIM_SESSION_IN[$n]} out=${CARDSIM_SESSION_OUT[$n]}
  exec {in}>&- {out}<&-
  wait "${CARDSIM_SESSION_PID[$n]}" 2>/dev/null
  unset "CARDSIM_SESSION_PID[$n]"
  CARDSIM_SESSION=""
}
