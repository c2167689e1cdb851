#!/bin/sh
# Runs the server on <base>.in and compares its standard output byte for
# byte with <base>.out and its exit status with <base>.status (default 0).
korval=$1
base=$2
expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$korval" < "$base.in" > "$actual"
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
  echo "exit status $status, expected $expected_status"
  failed=1
fi
exit $failed
