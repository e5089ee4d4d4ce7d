#!/bin/bash
# The connection checks, then the watcher's, behind one private pcscd: the
# watcher's check stops and restarts pcscd, so it comes last.
set -u
here=$(dirname "$0")
"$here/connect.sh" "$1" || exit 1
# The watcher's check looks for its own lines in the core log.
mv "$CARDSIM_WORKDIR/core.log" "$CARDSIM_WORKDIR/core-connect.log" 2>/dev/null
"$here/watcher.sh" "$1"
