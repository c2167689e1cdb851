#!/bin/sh
# Stands in for the server in the runner's own test: prints the switches
# it was started with, then echoes its input.
printf '%s\n' "KORVAL_OLD_SYNTAX=${KORVAL_OLD_SYNTAX-unset}" "KORVAL_DISABLE_SYMMETRY=${KORVAL_DISABLE_SYMMETRY-unset}" \
  "KORVAL_PROBE=${KORVAL_PROBE-unset}"
cat
