#!/bin/sh
# fuzz-home.sh <program> <arguments...>: runs a fuzz target (libFuzzer
# program or corpus replay) with HOME, the XDG folders and the ProgramData
# folder in a temporary folder of its own, removed afterwards, so that what
# an input makes a library store (keys, certificates, settings, registry
# values) never reaches the files of whoever runs it.
set -u
box=$(mktemp -d "${TMPDIR:-/tmp}/qel-fuzz-home.XXXXXX") || exit 1
trap 'rm -rf "$box"' EXIT
mkdir -p "$box/home" "$box/data" "$box/config" "$box/cache" "$box/state" "$box/programdata" "$box/runtime"
chmod 700 "$box/runtime"
HOME=$box/home XDG_DATA_HOME=$box/data XDG_CONFIG_HOME=$box/config XDG_CACHE_HOME=$box/cache \
  XDG_STATE_HOME=$box/state XDG_RUNTIME_DIR=$box/runtime QEL_PROGRAMDATA=$box/programdata \
  "$@"
