#!/bin/bash
# Makes the standard card images for tests: make-images.sh <cardsim-image> <dir>
# Keys and codes come from the CARDSIM_* environment (CardSimTesting.cmake).
# Each image takes pool keys of its own share (cardsim/KeyPool.h): no two
# images hold the same key.
set -eu
tool=$1
dir=$2
mkdir -p "$dir"
pids=()
full=0 other=3
for profile in 3.0 3.5 3.5esign 3.7; do
  keys=()
  case $profile in
    3.5esign) keys=(--sm-mac-key "$CARDSIM_ESIGN_MAC_KEY" --sm-enc-key "$CARDSIM_ESIGN_ENC_KEY" --sn-ifd "$CARDSIM_SN_IFD") ;;
    3.7) keys=(--sm-mac-key "$CARDSIM_37_MAC_KEY" --sm-enc-key "$CARDSIM_37_ENC_KEY" --sn-ifd "$CARDSIM_SN_IFD") ;;
  esac
  states=(fresh in-use pin-blocked damaged-record)
  case $profile in 3.5esign|3.7) states+=(esign-full) ;; esac
  [ "$profile" = 3.5esign ] && states+=(esign-issued)
  for state in "${states[@]}"; do
    # A card number of its own, so that a full card may sit beside an in-use one.
    number=()
    case $state in esign-*) number=(--card-number 98765432109876543210987654321098) ;; esac
    # The full cards, with the most keys, have the first shares.
    case $state in esign-*) share=$((full++)) ;; *) share=$((other++)) ;; esac
    CARDSIM_KEY_POOL_SHARE="$share/19" "$tool" generate --profile "$profile" --state "$state" --transport-code "$CARDSIM_TRANSPORT_CODE" \
      "${keys[@]}" "${number[@]}" --out "$dir/$profile-$state.json" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
