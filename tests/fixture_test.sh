#!/usr/bin/env bash
# Filters a captured build log with vsdiag, from a file and through a POSIX
# pipe, and checks the output line by line (check_rewrites.sh): exit status
# 1 both ways, the same bytes both ways. A vsdiag that does not end fails
# the test instead of stalling it.
# usage: fixture_test.sh VSDIAG LOG MIN_WARNINGS MIN_ERRORS [EMULATOR] [-- PATTERN...]
# EMULATOR runs a vsdiag built for another system, such as wine for
# vsdiag.exe. Each PATTERN is a grep -E pattern that some output line must match.
set -u
vsdiag=$1 log=$2 min_warnings=$3 min_errors=$4
shift 4
emulator=
if [ $# -gt 0 ] && [ "$1" != -- ]; then emulator=$1; shift; fi
[ $# -gt 0 ] && shift  # the --
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limit=${VSDIAG_TEST_LIMIT:-120}  # seconds; only a hang comes near it

fail() { echo "FAIL: $*"; exit 1; }

timeout "$limit" $emulator "$vsdiag" < "$log" > "$work/from_file.log"
status=$?
[ "$status" -ne 124 ] || fail "vsdiag did not end on input from a file"
[ "$status" -eq 1 ] || fail "exit status $status from a file, expected 1"

cat "$log" | timeout "$limit" $emulator "$vsdiag" > "$work/from_pipe.log"
status=$?
[ "$status" -ne 124 ] || fail "vsdiag did not end on input from a pipe"
[ "$status" -eq 1 ] || fail "exit status $status from a pipe, expected 1"
cmp -s "$work/from_file.log" "$work/from_pipe.log" || fail "the output from a pipe differs from the output from a file"

checked=$(bash "$(dirname "$0")/check_rewrites.sh" "$log" "$work/from_file.log" "$min_warnings" "$min_errors") ||
  fail "${checked#FAIL: }"
for pattern in "$@"; do
  grep -Eq -- "$pattern" "$work/from_file.log" || fail "no output line matches [$pattern]"
done
echo "ok: $checked"
