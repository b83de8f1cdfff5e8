#!/usr/bin/env bash
# vsdiag reads a POSIX pipe to its end: an empty pipe, and a pipe closed
# after a partial line. Under Wine a pipe's end arrives as a read of zero
# bytes, which a Windows reader must take as the end. A vsdiag that does
# not end fails the test instead of stalling it.
# usage: pipe_ends_test.sh VSDIAG [EMULATOR]
set -u
vsdiag=$1 emulator=${2:-}
limit=${VSDIAG_TEST_LIMIT:-120}  # seconds; only a hang comes near it
failed=0

# check NAME INPUT EXPECTED_OUTPUT EXPECTED_STATUS
check() {
  local got status
  got=$(printf '%s' "$2" | timeout "$limit" $emulator "$vsdiag"; echo "status $?")
  status=${got##*status }
  got=${got%status *}
  if [ "$status" = 124 ]; then
    echo "FAIL: $1: vsdiag did not end"; failed=1
  elif [ "$got" != "$3" ] || [ "$status" != "$4" ]; then
    echo "FAIL: $1: got [$got] status $status, want [$3] status $4"; failed=1
  else
    echo "ok: $1"
  fi
}

check "empty pipe" "" "" 0
check "one line" $'a.c:1: error: x\n' $'a.c(1) : error: x\n' 1
check "closed after a partial line" $'a.c:1:2: warning: w\r\nno line feed' \
  $'a.c(1) : warning: w\r\nno line feed' 0
check "closed inside a diagnostic" $'make: start\nC:/src/a.c:3:1: error: x' \
  $'make: start\nC:/src/a.c(3) : error: x' 1
exit "$failed"
