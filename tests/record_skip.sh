#!/usr/bin/env bash
# Runs a test's COMMAND and keeps what it said it skipped, for
# skipped_tests.sh to list after the run: ctest shows a skipped test's
# output only with --verbose.
#   record_skip.sh RECORD_DIR NAME COMMAND...
# The command's output passes on unchanged and its status is the wrapper's.
# Its lines "SKIP: why", "SKIPPED: why" and CMake's "-- skipped: why" are
# written to RECORD_DIR/NAME.txt, marked as a part left out when the test
# did not end as skipped: status 77, or CMake's line, which the test's
# SKIP_REGULAR_EXPRESSION takes as a skip.
set -u
dir=$1 name=$2
shift 2
mkdir -p "$dir"
rm -f "$dir/$name.txt" "$dir/$name.out"
"$@" 2>&1 | tee "$dir/$name.out"
status=${PIPESTATUS[0]}
reasons=$(sed -n 's/^\(SKIP\|SKIPPED\|-- skipped\): //p' "$dir/$name.out")
if [ "$status" = 77 ] && [ -z "$reasons" ]; then
  reasons="(it gave no reason; its last line: $(tail -n 1 "$dir/$name.out"))"
fi
if [ -n "$reasons" ]; then
  if [ "$status" = 77 ] || grep -q '^-- skipped: ' "$dir/$name.out"; then
    printf '%s\n' "$reasons" > "$dir/$name.txt"
  else
    sed 's/^/in part: /' <<<"$reasons" > "$dir/$name.txt"
  fi
fi
rm -f "$dir/$name.out"
exit "$status"
