#!/bin/bash
# Makes the simulated card's RSA key pool (see cardsim/KeyPool.h):
# make-key-pool.sh <dir> <bits>:<count>...  writes <dir>/rsa-<bits>.pem each.
set -eu
dir=$1
shift
mkdir -p "$dir"
work=$(mktemp -d "$dir/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
for spec in "$@"; do
  bits=${spec%%:*}
  count=${spec#*:}
  seq "$count" | xargs -P "$jobs" -I{} sh -c \
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out '$work/$bits-{}.pem' 2>/dev/null"
done
# Each file appears whole, never half written.
for spec in "$@"; do
  bits=${spec%%:*}
  cat "$work/$bits-"*.pem >"$work/rsa-$bits.pem"
  mv "$work/rsa-$bits.pem" "$dir/rsa-$bits.pem"
done
