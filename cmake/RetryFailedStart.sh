#!/bin/sh
# RetryFailedStart.sh COMMAND...: runs COMMAND (Wine's loader and a test program with its
# arguments: a GoogleTest program's listing of its tests or one of them, or a Qt Test program)
# and, when it fails without writing a byte, runs it again, three runs at most. Wine now and then
# fails to start a process while many start at once; a test program always writes something, so a
# failure of its own is passed on as it came, output and status.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
trap 'exit 143' TERM INT
for attempt in 1 2 3; do
  "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
    break
  fi
done
cat "$out"
cat "$err" >&2
exit "$status"
