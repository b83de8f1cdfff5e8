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
# ENGINE=sse2 or ENGINE=words builds both without the faster searches.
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
# Each tree's searches as the fastest engine the processor runs, or as
# ENGINE names: avx2 (where the tree has it), sse2 or words.
engine=${ENGINE:-avx2}
build_replay() { # tree output
  local tree=$1 out=$2 source objects=() flags=(-O2 -std=c++17 -I"$tree/src" -Itests)
  local sources
  mapfile -t sources < <(core_sources "$tree")
  [ "$engine" = words ] && flags+=(-DVSDIAG_NO_SSE2)
  if [ "$engine" = avx2 ] && [ -f "$tree/src/marker_search_avx2.cpp" ]; then
    flags+=(-DVSDIAG_HAVE_AVX2)
    sources+=("$tree/src/marker_search_avx2.cpp")
  fi
  mkdir -p "$out.objects"
  for source in bench/split_replay.cpp "${sources[@]}"; do
    local extra=()
    case $source in *_avx2.cpp) extra=(-mavx2) ;; esac
    objects+=("$out.objects/$(basename "$source").o")
    ${CXX:-c++} "${flags[@]}" "${extra[@]}" -c "$source" -o "${objects[-1]}"
  done
  ${CXX:-c++} "${objects[@]}" -o "$out"
}
n=0
for tree in "$other" "$PWD"; do
  n=$((n + 1))
  build_replay "$tree" "$work/replay-$n"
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
