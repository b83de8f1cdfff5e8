#!/usr/bin/env bash
# Counts the instructions that vsdiag executes on 10 MiB of each kind of
# input, with valgrind's callgrind: a figure that stays the same however
# loaded the machine is, to compare versions. Other vsdiag binaries (say,
# one built from an older commit) can be named to be counted beside it.
#   bench/count_instructions.sh [BUILD_DIR [VSDIAG...]]      (default: build)
# Environment: SIZE_MIB=N (10), KEEP=DIR keeps callgrind's files for
# callgrind_annotate.
set -euo pipefail
build=${1:-build}
shift || true
size=${SIZE_MIB:-10}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
command -v valgrind >/dev/null || { echo "count_instructions.sh needs valgrind" >&2; exit 2; }
cmake --build "$build" --target vsdiag vsdiag_gen_log >/dev/null
binaries=("$build/vsdiag" "$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/vsdiag_gen_log" "$size" build > "$work/generated"
for kind in diagnostics plain80 empty adversarial; do
  "$build/bench/vsdiag_gen_log" "$size" "$kind" > "$work/$kind"
done
bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
for compiler in gcc clang; do
  bench/real_log.sh "$compiler" "$work/one"
  count=$(( (bytes + $(wc -c < "$work/one") - 1) / $(wc -c < "$work/one") ))
  { for ((i = 0; i < count; i++)); do cat "$work/one"; done | head -c "$bytes" > "$work/real-$compiler"; } || true
done

printf '| %-14s |' "input ($size MiB)"
for b in "${binaries[@]}"; do printf ' %26s |' "$b"; done
printf '\n|%s|' "----------------"
for b in "${binaries[@]}"; do printf '%s|' "----------------------------"; done
printf '\n'
for input in generated real-gcc real-clang diagnostics plain80 empty adversarial; do
  printf '| %-14s |' "$input"
  n=0
  for b in "${binaries[@]}"; do
    n=$((n + 1))
    out=$work/callgrind.$input.$n
    valgrind --tool=callgrind --callgrind-out-file="$out" "$b" < "$work/$input" > /dev/null 2> "$work/log" || true
    refs=$(sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$work/log" | tr -d ,)
    printf ' %16.1f M, %4.2f/B |' "$(awk -v r="$refs" 'BEGIN { print r / 1e6 }')" \
      "$(awk -v r="$refs" -v b="$(wc -c < "$work/$input")" 'BEGIN { print r / b }')"
    if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp "$out" "$KEEP/"; fi
  done
  printf '\n'
done
