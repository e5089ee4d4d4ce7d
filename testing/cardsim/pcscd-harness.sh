#!/bin/bash
# Runs a command against a private pcscd with simulated cards in its readers.
#
#   pcscd-harness.sh [--bin DIR] [--workdir DIR] [--timeout S]
#                    --reader "NAME" [--card IMAGE [--cardsim-arg ARG]...]
#                    [--reader ...] -- COMMAND [ARGS...]
#
# Each --reader adds a vpcd reader entry "NAME" (pcsc-lite shows "NAME 00 00";
# the vpcd driver also shows "NAME 00 01" for the next port). A --card after
# it puts a cardsim with that image into the reader; --cardsim-arg passes one
# option to that cardsim (e.g. --cardsim-arg --fault --cardsim-arg remove=5).
# Everything runs inside new mount and network namespaces: a tmpfs over
# /run/pcscd hides any system pcscd, and the vpcd ports live on a loopback of
# our own, so tests run in parallel without sharing ports. pcscd and the cards
# are stopped by PID when COMMAND ends; the harness exits with COMMAND's status
# (77, a skip, when not run as root).
#
# COMMAND sees:
#   CARDSIM_WORKDIR  the work folder (reader.conf.d, logs, saved images)
#   CARDSIM_BIN      the folder of cardsim, cardsim-pcsc and cardsim-image
#   CARDSIM_LIB      helper functions to source (card_insert, card_remove, ...)
#   CARDSIM_READER_<n>, CARDSIM_PORT_<n>  name and vpcd port of reader n (from 1)
#   CARDSIM_LOG_<n>  the APDU log of the card in reader n
#   CARDSIM_SAVE_<n> where that card saves its image when it stops
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
original=("$@")
bin=${CARDSIM_BIN:-}
workdir=""
timeout=20
readers=()
declare -A cards=() cardargs=()

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --reader) readers+=("$2"); shift 2 ;;
    --card) [ ${#readers[@]} -gt 0 ] || { echo "pcscd-harness: --card before --reader" >&2; exit 2; }
            cards[${#readers[@]}]=$2; shift 2 ;;
    --cardsim-arg) n=${#readers[@]}; cardargs[$n]="${cardargs[$n]:-}$2"$'\n'; shift 2 ;;
    --) shift; break ;;
    *) echo "pcscd-harness: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "pcscd-harness: no command" >&2; exit 2; }
[ -n "$bin" ] || { echo "pcscd-harness: --bin or CARDSIM_BIN needed" >&2; exit 2; }
[ ${#readers[@]} -gt 0 ] || { echo "pcscd-harness: no --reader" >&2; exit 2; }

if [ -z "${CARDSIM_IN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "pcscd-harness: needs root for its namespaces and mounts; skipped" >&2
    exit 77
  fi
  export CARDSIM_IN_NAMESPACE=1
  exec unshare --mount --net --propagation private "$BASH" "${BASH_SOURCE[0]}" "${original[@]}"
fi

ip link set lo up || { echo "pcscd-harness: cannot bring up the loopback" >&2; exit 1; }
mkdir -p /run/pcscd
mount -t tmpfs -o mode=0755 cardsim-pcscd /run/pcscd || { echo "pcscd-harness: cannot mount /run/pcscd" >&2; exit 1; }

own_workdir=""
if [ -z "$workdir" ]; then
  workdir=$(mktemp -d "${TMPDIR:-/tmp}/cardsim-XXXXXX")
  own_workdir=1
fi
mkdir -p "$workdir/reader.conf.d"
export CARDSIM_WORKDIR=$workdir CARDSIM_BIN=$bin CARDSIM_LIB=$here/pcscd-harness-lib.sh

port=35963
for i in "${!readers[@]}"; do
  n=$((i + 1))
  hexport=$(printf '%X' "$port")
  # The vpcd driver keeps its slots in static state: one copy of the library
  # per reader entry keeps the readers apart.
  cp /usr/lib/pcsc/drivers/serial/libifdvpcd.so "$workdir/libifdvpcd$n.so"
  cat >"$workdir/reader.conf.d/reader$n" <<CONF
FRIENDLYNAME "${readers[$i]}"
DEVICENAME /dev/null:0x$hexport
LIBPATH $workdir/libifdvpcd$n.so
CHANNELID 0x$hexport
CONF
  export "CARDSIM_READER_$n=${readers[$i]}" "CARDSIM_PORT_$n=$port" \
         "CARDSIM_LOG_$n=$workdir/apdu$n.log" "CARDSIM_SAVE_$n=$workdir/saved$n.json"
  port=$((port + 2))
done

pcscd -f -c "$workdir/reader.conf.d" >"$workdir/pcscd.log" 2>&1 &
pcscd_pid=$!

# shellcheck source=pcscd-harness-lib.sh
. "$CARDSIM_LIB"

cleanup() {
  for n in "${!cards[@]}"; do card_remove "$n"; done
  # Our pcscd only: a command may have stopped it (and started another),
  # and its number may belong to another program by now.
  if grep -qF -- "$workdir/reader.conf.d" "/proc/$pcscd_pid/cmdline" 2>/dev/null; then
    kill "$pcscd_pid" 2>/dev/null
    wait "$pcscd_pid" 2>/dev/null
  fi
  umount /run/pcscd 2>/dev/null
  # A work folder of our own goes when the command succeeded; kept for a look otherwise.
  if [ -n "$own_workdir" ] && [ "${status:-1}" -eq 0 ]; then
    rm -rf "$workdir"
  fi
}
trap cleanup EXIT

# pcscd is up once its socket and its process number are there (with no card
# to insert, nothing else waits for it).
for _ in $(seq 100); do
  [ -S /run/pcscd/pcscd.comm ] && [ -s /run/pcscd/pcscd.pid ] && break
  sleep 0.1
done

for n in $(printf '%s\n' "${!cards[@]}" | sort -n); do
  extra=()
  if [ -n "${cardargs[$n]:-}" ]; then
    while IFS= read -r arg; do [ -n "$arg" ] && extra+=("$arg"); done <<<"${cardargs[$n]}"
  fi
  card_insert "$n" "${cards[$n]}" "${extra[@]}" || { cat "$workdir/pcscd.log" >&2; exit 1; }
done

"$@"
status=$?
if [ $status -ne 0 ]; then
  echo "pcscd-harness: command failed ($status); work folder $workdir" >&2
fi
exit $status
