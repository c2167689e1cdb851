#!/bin/sh
# Runs the server on <base>.in and compares its standard output byte for
# byte with <base>.out and its exit status with <base>.status (default 0).
# The server starts without the KORVAL_ switches of the calling
# environment, plus the NAME=value lines of <base>.env when it exists
# (empty lines and lines starting with # are skipped).
korval=$1
base=$2
expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
for name in $(env | sed -n 's/^\(KORVAL_[A-Za-z0-9_]*\)=.*/\1/p'); do
  unset "$name"
done
set --
if [ -f "$base.env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      '' | '#'*) continue ;;
    esac
    case ${line%%=*} in
      "$line" | '' | [0-9]* | *[!A-Za-z0-9_]*)
        echo "$base.env: not a NAME=value line: $line"
        exit 1
        ;;
    esac
    set -- "$@" "$line"
  done < "$base.env"
fi
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
env "$@" "$korval" < "$base.in" > "$actual"
status=$?
failed=0
if ! cmp -s "$actual" "$base.out"; then
  echo "standard output differs from $base.out (expected, then actual):"
  od -c "$base.out" | head -n 40
  echo "---"
  od -c "$actual" | head -n 40
  failed=1
fi
if [ "$status" != "$expected_status" ]; then
  # The shell reports a server killed by signal N as status 128 + N.
  signal=
  [ "$status" -gt 128 ] && signal=" (killed by signal $((status - 128)))"
  echo "exit status $status$signal, expected $expected_status"
  failed=1
fi
exit $failed
