#!/usr/bin/env bash
# Counts the instructions that vsdiag-run executes itself (its command's
# are not counted) per byte of its command's output, beside vsdiag's on
# the same bytes, with valgrind's callgrind: both read the benchmark's
# inputs from a pipe that vsdiag_feed writes in 128 KiB pieces, as a
# buffered tool writes (vsdiag-run runs vsdiag_feed as its command). The
# start-up, counted on an empty input, is taken off each.
#   bench/count_run_instructions.sh [BUILD_DIR]      (default: build)
# Environment: SIZE_MIB=N (10).
set -euo pipefail
build=${1:-build}
size=${SIZE_MIB:-10}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
cmake --build "$build" --target vsdiag vsdiag-run vsdiag_gen_log vsdiag_feed >/dev/null
command -v valgrind >/dev/null || { echo "count_run_instructions.sh needs valgrind" >&2; exit 2; }
gen_log() { "$build/bench/vsdiag_gen_log" "$@"; }
feed=$build/bench/vsdiag_feed

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/inputs.sh
make_inputs "$work" "$size"
# The example's build as GCC, ld and make print it in English and in three
# languages, each repeated to the size.
bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
for language in C de fr zh_CN; do
  log=tests/fixtures/example_build_gcc.$language.log
  count=$(( (bytes + $(wc -c < "$log") - 1) / $(wc -c < "$log") ))
  { for ((i = 0; i < count; i++)); do cat "$log"; done | head -c "$bytes" > "$work/example-$language"; } || true
  inputs+=("example-$language")
done
: > "$work/nothing"

# The instructions of vsdiag on file $1, and of vsdiag-run, its own process
# alone, with the feed of file $1 for its command.
refs() { sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$1" | head -n 1 | tr -d ,; }
count_vsdiag() {
  "$feed" pieces "$1" | valgrind --tool=callgrind --callgrind-out-file="$work/cg.vsdiag" "$build/vsdiag" \
    > /dev/null 2> "$work/log" || true
  refs "$work/log"
}
count_run() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.run.%p" "$build/vsdiag-run" "$feed" pieces "$1" \
    > /dev/null 2> "$work/log" || true
  refs "$work/log"
}
vsdiag_start=$(count_vsdiag "$work/nothing")
run_start=$(count_run "$work/nothing")

printf 'instructions per byte of the command'"'"'s output, start-up taken off (vsdiag %.2f M, vsdiag-run %.2f M)\n\n' \
  "$(awk -v r="$vsdiag_start" 'BEGIN { print r / 1e6 }')" "$(awk -v r="$run_start" 'BEGIN { print r / 1e6 }')"
printf '| %-14s | %10s | %10s | %16s |\n' "input ($size MiB)" vsdiag vsdiag-run "vsdiag-run / vsdiag"
printf '|----------------|------------|------------|----------------------|\n'
for input in "${inputs[@]}"; do
  bytes=$(wc -c < "$work/$input")
  a=$(count_vsdiag "$work/$input")
  b=$(count_run "$work/$input")
  awk -v n="$input" -v a="$a" -v b="$b" -v sa="$vsdiag_start" -v sb="$run_start" -v s="$bytes" \
    'BEGIN { x = (a - sa) / s; y = (b - sb) / s; printf "| %-14s | %10.3f | %10.3f | %20.2f |\n", n, x, y, y / x }'
done
