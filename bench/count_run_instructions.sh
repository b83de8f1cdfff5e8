#!/usr/bin/env bash
# Counts the instructions that vsdiag-run executes itself (its command's
# are not counted) per byte of its command's output, beside vsdiag's on
# the same bytes, with valgrind's callgrind: both read the benchmark's
# inputs from a pipe that vsdiag_feed writes in 128 KiB pieces, as a
# buffered tool writes (vsdiag-run runs vsdiag_feed as its command). The
# start-up, counted on an empty input, is taken off each. Other vsdiag-run
# binaries (say, older versions') can be named to be counted beside it on
# the same bytes.
#   bench/count_run_instructions.sh [BUILD_DIR [VSDIAG_RUN...]]      (default: build)
# Environment: SIZE_MIB=N (10).
set -euo pipefail
build=${1:-build}
shift || true
others=("$@")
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
# languages, each repeated to the size; vsdiag-run reads each in its
# language (LANG=de.UTF-8 and so on).
bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
for language in C de fr zh_CN; do
  repeat_to_size "tests/fixtures/example_build_gcc.$language.log" "$work/example-$language" "$bytes"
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
  LANG=${RUN_LANG:-${LANG:-}} valgrind --tool=callgrind --callgrind-out-file="$work/cg.run.%p" "${2:-$build/vsdiag-run}" "$feed" pieces "$1" \
    > /dev/null 2> "$work/log" || true
  refs "$work/log"
}
vsdiag_start=$(count_vsdiag "$work/nothing")
run_start=$(count_run "$work/nothing")
declare -a other_start
for ((k = 0; k < ${#others[@]}; k++)); do other_start[k]=$(count_run "$work/nothing" "${others[k]}"); done

printf 'instructions per byte of the command'"'"'s output, start-up taken off (vsdiag %.2f M, vsdiag-run %.2f M)\n\n' \
  "$(awk -v r="$vsdiag_start" 'BEGIN { print r / 1e6 }')" "$(awk -v r="$run_start" 'BEGIN { print r / 1e6 }')"
header="| input ($size MiB) | vsdiag | vsdiag-run | / vsdiag |"
rule="| --- | --- | --- | --- |"
for other in "${others[@]}"; do header="$header $other | / vsdiag |"; rule="$rule --- | --- |"; done
echo "$header"
echo "$rule"
for input in "${inputs[@]}"; do
  # The example's translated builds run in their own language, so that the
  # rules read its words.
  RUN_LANG=
  case $input in example-C) ;; example-*) RUN_LANG=${input#example-}.UTF-8 ;; esac
  export RUN_LANG
  bytes=$(wc -c < "$work/$input")
  a=$(count_vsdiag "$work/$input")
  b=$(count_run "$work/$input")
  line=$(awk -v n="$input" -v a="$a" -v b="$b" -v sa="$vsdiag_start" -v sb="$run_start" -v s="$bytes" \
    'BEGIN { x = (a - sa) / s; y = (b - sb) / s; printf "| %s | %.3f | %.3f | %.2f |", n, x, y, y / x }')
  for ((k = 0; k < ${#others[@]}; k++)); do
    c=$(count_run "$work/$input" "${others[k]}")
    line="$line$(awk -v a="$a" -v c="$c" -v sa="$vsdiag_start" -v sc="${other_start[k]}" -v s="$bytes" \
      'BEGIN { x = (a - sa) / s; z = (c - sc) / s; printf " %.3f | %.2f |", z, z / x }')"
  done
  echo "$line"
done
