#!/usr/bin/env bash
# Whether the emulator that runs this build's programs (qemu-user) can run
# a child that a program forked, and how the tests that start processes
# then run.
#   emulator_forks.sh probe RESULT EMULATOR... PROBE
#     runs PROBE (fork_probe) under EMULATOR, with a bound, and writes
#     "yes" into RESULT, or why not; a test of its own, the fixture the
#     others need.
#   emulator_forks.sh run RESULT RECORD_DIR NAME COMMAND...
#     runs COMMAND when RESULT says yes; otherwise says why not and ends
#     as skipped (77), keeping the reason in RECORD_DIR/NAME.txt for
#     skipped_tests.sh (NAME "-": the test that --gtest_filter names).
#     GoogleTest's listing of a program's tests (--gtest_list_tests) starts
#     no process and always runs.
set -u
mode=$1 result=$2
shift 2
case $mode in
  probe)
    limit=${VSDIAG_FORK_PROBE_LIMIT:-60}  # seconds; a working emulator takes a fraction of one
    probe=${*: -1}
    rm -f "$result"
    # timeout sends its signal to its whole process group: the spinning
    # child too.
    timeout -s KILL "$limit" "${@:1:$#-1}" "$probe" /bin/true
    status=$?
    if [ "$status" = 0 ]; then
      echo yes > "$result"
      echo "ok: the emulator runs a forked child ($*)"
    else
      how="ended with status $status"
      [ "$status" = 137 ] && how="did not end in $limit s"
      version=$("$1" --version 2>/dev/null | sed -n '1s/.* version \([^ ]*\).*/\1/p')
      echo "$(basename "$1")${version:+ $version} cannot run a forked child on Linux $(uname -r) here (fork_probe $how)" > "$result"
      echo "the tests that start processes are skipped: $(cat "$result")"
    fi
    exit 0 ;;
  run)
    dir=$1 name=$2
    shift 2
    for argument in "$@"; do
      [ "$argument" = --gtest_list_tests ] && exec "$@"
    done
    [ "$(cat "$result" 2>/dev/null)" = yes ] && exec "$@"
    why=$(cat "$result" 2>/dev/null || echo "the emulator's fork probe did not run (test emulator_forks)")
    if [ "$name" = - ]; then
      for argument in "$@"; do
        case $argument in --gtest_filter=*) name=${argument#--gtest_filter=} ;; esac
      done
    fi
    echo "SKIPPED: $why"
    mkdir -p "$dir"
    echo "$why" > "$dir/$name.txt"
    exit 77 ;;
esac
echo "usage: emulator_forks.sh probe|run ..." >&2
exit 2
