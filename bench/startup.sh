#!/usr/bin/env bash
# What vsdiag and vsdiag-run cost to start, beside cat and true: the
# instructions that valgrind's callgrind counts for `vsdiag < /dev/null`,
# `vsdiag-run true` (vsdiag-run's own, without true's), `cat < /dev/null`
# and `true`, the smallest and largest of ROUNDS counts (the environment and
# the loader's choices move them a little); and with hyperfine, the wall
# time, the median of each of SETS sets of RUNS runs.
#   bench/startup.sh [DIR...]   (default: build)
# Each DIR holds vsdiag and vsdiag-run: a build folder, or the bin folder of
# an unpacked package (`tar -xzf vsdiag-*-Linux-x86_64.tar.gz`, `dpkg-deb -x`).
# Environment: ROUNDS=N (5), SETS=N (3), RUNS=N (300), WALL=0 skips hyperfine.
set -euo pipefail
rounds=${ROUNDS:-5} sets=${SETS:-3} runs=${RUNS:-300}
[ $# -gt 0 ] || set -- build
command -v valgrind > /dev/null || { echo "startup.sh needs valgrind" >&2; exit 2; }
wall=${WALL:-1}
command -v hyperfine > /dev/null || wall=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of one run of the command in "$@", input /dev/null.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" < /dev/null > /dev/null 2> "$work/log" || true
  sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$work/log" | tr -d ,
}
# "min-max" of $rounds counts, in millions.
instructions() {
  local i
  for ((i = 0; i < rounds; i++)); do count "$@"; done | sort -n |
    awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f M", lo / 1e6, hi / 1e6 }'
}
# The median wall time of each set, in ms, as "a, b, c".
wall_times() {
  local s
  for ((s = 0; s < sets; s++)); do
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/t.json" "$*" > /dev/null 2>&1
    sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' "$work/t.json" | head -n 1
  done | awk '{ printf "%s%.2f", (NR > 1 ? ", " : ""), $1 * 1000 }'
}
row() { # NAME COMMAND...
  local name=$1
  shift
  printf '| %s | %s |' "$name" "$(instructions "$@")"
  [ "$wall" = 0 ] || printf ' %s |' "$(wall_times "$@")"
  printf '\n'
}

printf 'instructions: smallest and largest of %s counts' "$rounds"
[ "$wall" = 0 ] || printf '; wall time: median of each of %s sets of %s runs (hyperfine -N)' "$sets" "$runs"
printf '\n\n| program | instructions |'
[ "$wall" = 0 ] || printf ' wall time, ms |'
printf '\n| --- | --- |'
[ "$wall" = 0 ] || printf ' --- |'
printf '\n'
for dir in "$@"; do
  row "\`$dir/vsdiag < /dev/null\`" "$dir/vsdiag"
  row "\`$dir/vsdiag-run true\`" "$dir/vsdiag-run" true
done
row '`cat < /dev/null`' "$(command -v cat)"
row '`true`' "$(command -v true)"
