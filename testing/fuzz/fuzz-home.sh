#!/bin/sh
# fuzz-home.sh <program> <arguments...>: runs a fuzz target (libFuzzer
# program or corpus replay) with HOME, the XDG folders and the ProgramData
# folder in a temporary folder of its own, removed afterwards, so that what
# an input makes a library store (keys, certificates, settings, registry
# values) never reaches the files of whoever runs it.
QEL_TEST_MACHINE_FOLDERS='' exec "$(dirname "$0")/../support/tools/own-folders.sh" "$@"
