#!/usr/bin/env bash
# What each kind of line of a real GCC log costs vsdiag-run beyond what it
# costs vsdiag: the log's lines of one kind at a time, each kind's file read
# by both (callgrind, vsdiag-run's own process, `vsdiag-run cat FILE`), the
# start-ups taken off, the difference divided by the lines.
#   bench/line_kinds.sh [BUILD_DIR]      (default: build)
# Environment: REPEAT=N (30): the log (bench/real_log.sh gcc) N times over.
set -euo pipefail
build=${1:-build}
repeat=${REPEAT:-30}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
command -v valgrind > /dev/null || { echo "line_kinds.sh needs valgrind" >&2; exit 2; }
cmake --build "$build" --target vsdiag vsdiag-run > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench/real_log.sh gcc "$work/one"
for ((i = 0; i < repeat; i++)); do cat "$work/one"; done > "$work/log"

refs() { sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$1" | head -n 1 | tr -d ,; }
run_count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/vsdiag-run" cat "$1" > /dev/null 2> "$work/cg" || true
  refs "$work/cg"
}
vsdiag_count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/vsdiag" < "$1" > /dev/null 2> "$work/cg" || true
  refs "$work/cg"
}
: > "$work/nothing"
run_start=$(run_count "$work/nothing")
vsdiag_start=$(vsdiag_count "$work/nothing")

# The kinds, as grep -E patterns, each line in the first kind it matches.
kinds=(
  "rewritten by vsdiag's rule|: (warning|error):"
  "include sites|^In file included from |^ +from "
  "instantiation chain|:[0-9]+:[0-9]+:   (required|In instantiation)"
  "GCC's notes|: note:"
  "'FILE: In function' and the like|^[^ ]+: (In|At) "
  "source lines holding a colon|^ *[0-9]* \|.*:"
  "other lines holding a colon|:"
  "lines without a colon|"
)
cp "$work/log" "$work/left"
echo "lines of $repeat copies of the real GCC log ($(wc -l < "$work/log") lines), instructions each beyond vsdiag's"
echo
echo "| kind | lines | instructions each |"
echo "| --- | --- | --- |"
for kind in "${kinds[@]}"; do
  name=${kind%%|*} pattern=${kind#*|}
  if [ -n "$pattern" ]; then
    grep -E -- "$pattern" "$work/left" > "$work/kind" || true
    grep -v -E -- "$pattern" "$work/left" > "$work/rest" || true
  else
    cp "$work/left" "$work/kind"
    : > "$work/rest"
  fi
  mv "$work/rest" "$work/left"
  lines=$(wc -l < "$work/kind")
  [ "$lines" -gt 0 ] || continue
  a=$(run_count "$work/kind")
  b=$(vsdiag_count "$work/kind")
  awk -v n="$name" -v l="$lines" -v a="$a" -v b="$b" -v za="$run_start" -v zb="$vsdiag_start" \
    'BEGIN { printf "| %s | %d | %.0f |\n", n, l, ((a - za) - (b - zb)) / l }'
done
