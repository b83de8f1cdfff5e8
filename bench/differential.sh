#!/usr/bin/env bash
# Compares what two versions of vsdiag write: bench/split_replay.cpp is
# built against the sources of each, and both run the filter loop over the
# same inputs (the benchmark's kinds of log, real GCC and Clang logs, the
# fuzz corpora, the test fixtures and generated inputs made of the pieces
# that the rule turns on), each with dozens of splits into reads and line
# bounds; every run's status, output size and hash must agree.
#   bench/differential.sh OTHER_TREE [BUILD_DIR [GENERATED]]
# OTHER_TREE holds the other version's sources, for instance
#   mkdir OLD && git archive COMMIT | tar -x -C OLD
# BUILD_DIR (build) has vsdiag_gen_log; GENERATED inputs are made (20000).
set -euo pipefail
other=$(cd "$1" && pwd)
build=${2:-build}
generated=${3:-20000}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
cmake --build "$build" --target vsdiag_gen_log >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The filter's own sources in a tree: those of its core library, as its
# CMakeLists.txt names them.
core_sources() {
  sed -n 's/^add_library(vsdiag_core STATIC \(.*\))$/\1/p' "$1/CMakeLists.txt" | tr ' ' '\n' | sed "s|^|$1/|"
}
n=0
for tree in "$other" "$PWD"; do
  n=$((n + 1))
  # shellcheck disable=SC2046
  ${CXX:-c++} -O2 -std=c++17 -I"$tree/src" -Itests bench/split_replay.cpp $(core_sources "$tree") -o "$work/replay-$n"
done

mkdir "$work/in"
for kind in build diagnostics plain80 empty long adversarial; do
  "$build/bench/vsdiag_gen_log" 1 "$kind" > "$work/in/$kind"
done
"$build/bench/vsdiag_gen_log" 1 length 300 > "$work/in/length-300"
bench/real_log.sh gcc "$work/in/real-gcc"
bench/real_log.sh clang "$work/in/real-clang"
files=("$work"/in/* fuzz/corpus/*/* tests/fixtures/*.log)
bytes=$(cat "${files[@]}" | wc -c)

for n in 1 2; do
  "$work/replay-$n" "${files[@]}" | sed "s|$work/in/||" > "$work/files-$n"
  "$work/replay-$n" --generate 20261220 "$generated" > "$work/generated-$n" 2> "$work/generated-bytes"
done
runs=$(( $(wc -l < "$work/files-1") + $(wc -l < "$work/generated-1") ))
printf '%s files (%s bytes) and %s\n' "${#files[@]}" "$bytes" "$(cat "$work/generated-bytes")"
printf '%s runs of the filter loop per version\n' "$runs"
if cmp -s "$work/files-1" "$work/files-2" && cmp -s "$work/generated-1" "$work/generated-2"; then
  echo "the two versions agree on every run"
else
  echo "the versions differ:"
  diff "$work/files-1" "$work/files-2" | head -n 10 || true
  diff "$work/generated-1" "$work/generated-2" | head -n 10 || true
  exit 1
fi
