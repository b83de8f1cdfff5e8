#!/usr/bin/env bash
# What following the build's folders costs vsdiag-run: instructions per
# byte of its command's output (callgrind, its own process alone, start-up
# taken off) beside vsdiag's on the same bytes, and the stat calls that it
# makes per MiB (strace -c of its own process), on
#   - a real recursive make build: tests/fixtures/real/bc_all.log
#     (automake's SUBDIRS, make -k), repeated to SIZE MiB, run in the tree
#     it names, made under its root (/tmp/vsdiag-real/bc, which must not be
#     there; removed at the end), in English and, the same build with its
#     GCC and make lines as they are, from a German environment;
#   - D folders side by side (make -j's sub-makes, every one entered and
#     none left), D = 10, 100, 1000, their names alternating;
#   - ninja's one folder, its names all distinct, and make's one folder with
#     10, 1,000 and 100,000 distinct names.
# Each vsdiag-run named (default: BUILD_DIR/vsdiag-run) is counted.
#   bench/directory_cost.sh [BUILD_DIR [VSDIAG_RUN...]]      (default: build)
# A count that takes longer than LIMIT seconds is given as "over LIMIT s"
# (1.3.0 asks the disk for every folder side by side, on each name).
# Environment: SIZE_MIB=N (10), LIMIT=N (300).
set -euo pipefail
build=${1:-build}
shift || true
size=${SIZE_MIB:-10}
limit=${LIMIT:-300}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
cmake --build "$build" --target vsdiag vsdiag-run vsdiag_feed > /dev/null
for tool in valgrind strace; do
  command -v "$tool" > /dev/null || { echo "directory_cost.sh needs $tool" >&2; exit 2; }
done
runs=("$(cd "$build" && pwd)/vsdiag-run")
for r in "$@"; do runs+=("$(cd "$(dirname "$r")" && pwd)/$(basename "$r")"); done
vsdiag=$(cd "$build" && pwd)/vsdiag
feed=$(cd "$build" && pwd)/bench/vsdiag_feed
work=$(mktemp -d)
. bench/inputs.sh
build_root=
trap 'rm -rf "$work" ${build_root:+"$build_root"}' EXIT
bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')

refs() { sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$1" | head -n 1 | tr -d ,; }
# Instructions of vsdiag on file $1, of vsdiag-run $2 with the feed of $1
# for its command; in folder $3.
count_vsdiag() {
  (cd "$2" && "$feed" pieces "$1" | valgrind --tool=callgrind --callgrind-out-file=/dev/null "$vsdiag" \
    > /dev/null 2> "$work/log") || true
  refs "$work/log"
}
count_run() {
  local status=0
  : > "$work/log"
  (cd "$3" && LANG=${LANG_OF_RUN:-C} timeout -k 10 "$limit" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$2" "$feed" pieces "$1" > /dev/null 2> "$work/log") || status=$?
  # Cut short, callgrind still says what it counted: no figure then.
  [ "$status" = 124 ] || [ "$status" = 137 ] || refs "$work/log"
}
# The stat calls of vsdiag-run $2 itself, not its command's, per MiB of file $1; in folder $3.
stats_per_mib() {
  local status=0
  (cd "$3" && LANG=${LANG_OF_RUN:-C} timeout -k 10 "$limit" strace -c -o "$work/strace" -e trace=%%stat "$2" "$feed" \
    pieces "$1" > /dev/null 2>&1) || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "over $limit s"
    return
  fi
  # No table at all when it made no such call.
  awk -v s="$(wc -c < "$1")" '$NF ~ /stat/ && $4 ~ /^[0-9]+$/ { n += $4 } END { printf "%.1f", n * 1048576 / s }' \
    "$work/strace"
}
: > "$work/nothing"
start_vsdiag=$(count_vsdiag "$work/nothing" .)
declare -A start_run
for run in "${runs[@]}"; do start_run[$run]=$(count_run "$work/nothing" "$run" .); done

# One row: input file $1, shown as $2, run in folder $3.
row() {
  local file=$1 name=$2 dir=$3 s a b run
  s=$(wc -c < "$file")
  a=$(count_vsdiag "$file" "$dir")
  printf '| %s | %.3f |' "$name" "$(awk -v a="$a" -v z="$start_vsdiag" -v s="$s" 'BEGIN { print (a - z) / s }')"
  for run in "${runs[@]}"; do
    b=$(count_run "$file" "$run" "$dir")
    if [ -z "$b" ]; then
      printf ' over %s s | | over %s s |' "$limit" "$limit"
      continue
    fi
    awk -v a="$a" -v z="$start_vsdiag" -v b="$b" -v y="${start_run[$run]}" -v s="$s" -v st="$(stats_per_mib "$file" "$run" "$dir")" \
      'BEGIN { x = (a - z) / s; v = (b - y) / s; printf " %.3f | %.2f | %s |", v, v / x, st }'
  done
  echo
}
header() {
  local run
  printf '| %s | vsdiag |' "$1"
  for run in "${runs[@]}"; do printf ' %s | / vsdiag | stat / MiB |' "$run"; done
  echo
  printf '| --- | --- |'
  for run in "${runs[@]}"; do printf ' --- | --- | --- |'; done
  echo
}

echo "instructions per byte of the command's output, start-up taken off; stat calls per MiB ($size MiB of each)"
echo
header "real make build"
make_build_tree || exit 2
repeat_to_size tests/fixtures/real/bc_all.log "$work/make-build" "$bytes"
row "$work/make-build" "bc, make -k, English" "$build_folder"
LANG_OF_RUN=de_DE.UTF-8 row "$work/make-build" "the same, German environment" "$build_folder"
rm -rf "$build_root"
build_root=

echo
header "folders and names"
# D sub-makes side by side under $work/tree, each entered and never left;
# their diagnostics alternate between the folders' files.
side_by_side() {
  local d=$1 out=$2
  mkdir -p "$work/tree"
  awk -v d="$d" -v w="$work/tree" -v bytes="$bytes" 'BEGIN {
    for (k = 0; k < d; k++) printf "make[1]: Entering directory '\''%s/d%d'\''\n", w, k
    n = 0; i = 0
    while (n < bytes) {
      line = sprintf("src/f%d.c:%d:5: warning: unused variable '\''x'\'' [-Wunused-variable]\n", i % d, i % 997 + 1)
      printf "%s", line; n += length(line); i++
    }
  }' > "$out"
  for ((k = 0; k < d; k++)); do mkdir -p "$work/tree/d$k/src" && : > "$work/tree/d$k/src/f$k.c"; done
}
# ninja's folder, or make's one folder, with N distinct names in turn.
one_folder() {
  local kind=$1 n=$2 out=$3
  mkdir -p "$work/one/build"
  awk -v kind="$kind" -v n="$n" -v w="$work/one" -v bytes="$bytes" 'BEGIN {
    if (kind == "ninja") print "ninja: Entering directory `build'\''"
    else printf "make[1]: Entering directory '\''%s/build'\''\n", w
    m = 0; i = 0
    while (m < bytes) {
      line = sprintf("../src/n%d.c:%d:5: warning: unused variable '\''x'\'' [-Wunused-variable]\n", i % n, i % 997 + 1)
      printf "%s", line; m += length(line); i++
    }
  }' > "$out"
  mkdir -p "$work/one/src"
  for ((k = 0; k < n && k < 1000; k++)); do : > "$work/one/src/n$k.c"; done
}
for d in 10 100 1000; do
  side_by_side "$d" "$work/side-$d"
  row "$work/side-$d" "$d folders side by side" "$work/tree"
  rm -rf "$work/tree" "$work/side-$d"
done
one_folder ninja 1000 "$work/ninja"
row "$work/ninja" "ninja's folder, 1,000 names" "$work/one"
for n in 10 1000 100000; do
  one_folder make "$n" "$work/names-$n"
  row "$work/names-$n" "make's folder, $n names" "$work/one"
  rm -f "$work/names-$n"
done
