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
# TARGET=aarch64 builds this tree's for AArch64 instead (g++-aarch64-linux-gnu,
# static) and runs it under qemu-aarch64, with NEON unless ENGINE=words;
# OTHER_TREE . then compares the AArch64 build with the x86 one of the same
# sources. SIZE_MIB=N (1) sets how much of each kind of log is made.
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
target=${TARGET:-}
case $target in
  '') ;;
  aarch64) command -v qemu-aarch64 >/dev/null || { echo "TARGET=aarch64 needs qemu-aarch64" >&2; exit 2; } ;;
  *) echo "TARGET is aarch64 or unset" >&2; exit 2 ;;
esac
build_replay() { # tree output cross
  local tree=$1 out=$2 cross=$3 source objects=()
  local flags=(-O2 -std=c++17 -I"$tree/src" -Itests)
  local cxx=${CXX:-c++} link=()
  local sources
  mapfile -t sources < <(core_sources "$tree")
  [ "$engine" = words ] && flags+=(-DVSDIAG_NO_SSE2 -DVSDIAG_NO_NEON)
  if [ -n "$cross" ]; then
    cxx=$cross-linux-gnu-g++ link=(-static)
  elif [ "$engine" = avx2 ] && [ -f "$tree/src/marker_search_avx2.cpp" ]; then
    flags+=(-DVSDIAG_HAVE_AVX2)
    sources+=("$tree/src/marker_search_avx2.cpp")
  fi
  mkdir -p "$out.objects"
  for source in bench/split_replay.cpp "${sources[@]}"; do
    local extra=()
    case $source in *_avx2.cpp) extra=(-mavx2) ;; esac
    objects+=("$out.objects/$(basename "$source").o")
    $cxx "${flags[@]}" "${extra[@]}" -c "$source" -o "${objects[-1]}"
  done
  $cxx "${objects[@]}" "${link[@]}" -o "$out"
}
build_replay "$other" "$work/replay-1" ""
build_replay "$PWD" "$work/replay-2" "$target"
# How each replay runs: this tree's under qemu when it is for AArch64.
replay() { # n args...
  local n=$1
  shift
  if [ "$n" = 2 ] && [ -n "$target" ]; then qemu-aarch64 "$work/replay-2" "$@"; else "$work/replay-$n" "$@"; fi
}

mkdir "$work/in"
size=${SIZE_MIB:-1}
for kind in build diagnostics plain80 empty long adversarial; do
  "$build/bench/vsdiag_gen_log" "$size" "$kind" > "$work/in/$kind"
done
"$build/bench/vsdiag_gen_log" "$size" length 300 > "$work/in/length-300"
bench/real_log.sh gcc "$work/in/real-gcc"
bench/real_log.sh clang "$work/in/real-clang"
files=("$work"/in/* fuzz/corpus/*/* tests/fixtures/*.log)
bytes=$(cat "${files[@]}" | wc -c)

for n in 1 2; do
  replay "$n" "${files[@]}" | sed "s|$work/in/||" > "$work/files-$n"
  replay "$n" --generate 20261220 "$generated" > "$work/generated-$n" 2> "$work/generated-bytes"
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
