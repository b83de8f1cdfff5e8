#!/usr/bin/env bash
# Counts the instructions that vsdiag executes per input byte on 10 MiB of
# each kind of input, with valgrind's callgrind: a figure that stays the
# same however loaded the machine is, to compare versions. The start-up,
# counted on an empty input, is taken off. Other vsdiag binaries (say, one
# built from an older commit) can be named to be counted beside it, and
# each is then also given as a multiple of the first one named.
#   bench/count_instructions.sh [BUILD_DIR [VSDIAG...]]      (default: build)
# A program built for AArch64 on another machine (BUILD_DIR an AArch64
# cross build, best linked with -static) is counted under qemu-user
# instead: `qemu-aarch64 -singlestep -d nochain,exec` logs one Trace line
# for each instruction it executes, and those lines are counted.
# Environment: SIZE_MIB=N (10; 1 when a program runs under qemu, whose log
# is slow to count), KEEP=DIR keeps callgrind's files for callgrind_annotate.
set -euo pipefail
build=${1:-build}
shift || true
size=${SIZE_MIB:-10}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
# The benchmark tools come with the tests: a build configured without them
# (the README's install command) has no vsdiag_gen_log to build.
if ! grep -q '^BUILD_TESTING:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null ||
   grep -q '^VSDIAG_BENCH:BOOL=OFF$' "$build/CMakeCache.txt"; then
  echo "count_instructions.sh: $build has no benchmark tools; configure it with the tests:" >&2
  echo "  cmake -S . -B $build -DBUILD_TESTING=ON" >&2
  exit 2
fi
cmake --build "$build" --target vsdiag vsdiag_gen_log >/dev/null
binaries=("$build/vsdiag" "$@")

# Whether program $1 is for AArch64 on a machine that is not: it runs, and
# is counted, under qemu-user.
emulated() {
  [ "$(uname -m)" != aarch64 ] && [ "$(od -An -tx1 -j18 -N2 "$1" | tr -d ' \n')" = b700 ]
}
qemu_aarch64() { qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"; }
any_emulated=0
for b in "${binaries[@]}"; do
  if emulated "$b"; then
    any_emulated=1
    command -v qemu-aarch64 >/dev/null || { echo "count_instructions.sh needs qemu-aarch64 for $b" >&2; exit 2; }
  else
    command -v valgrind >/dev/null || { echo "count_instructions.sh needs valgrind" >&2; exit 2; }
  fi
done
[ "$any_emulated" = 1 ] && size=${SIZE_MIB:-1}
gen_log() {
  if emulated "$build/bench/vsdiag_gen_log"; then qemu_aarch64 "$build/bench/vsdiag_gen_log" "$@"
  else "$build/bench/vsdiag_gen_log" "$@"; fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/inputs.sh
make_inputs "$work" "$size"

# The instructions of one run of binary $1 on file $2, in callgrind's file $3
# (none under qemu).
count() {
  if emulated "$1"; then
    { qemu_aarch64 -singlestep -d nochain,exec "$1" < "$2" 2>&1 > /dev/null || true; } | grep -c '^Trace' || true
    return
  fi
  valgrind --tool=callgrind --callgrind-out-file="$3" "$1" < "$2" > /dev/null 2> "$work/log" || true
  sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$work/log" | tr -d ,
}
startup=()
for b in "${binaries[@]}"; do startup+=("$(count "$b" /dev/null "$work/callgrind.startup")"); done

printf 'compiler: %s\n' "$(cat "$build"/bench/build_flags-*.txt 2>/dev/null || echo unknown)"
for b in "${binaries[@]}"; do
  if emulated "$b"; then printf '%s: AArch64, counted under qemu-aarch64 -singlestep\n' "$b"; fi
done
printf 'instructions per input byte, start-up taken off (%s)\n\n' \
  "$(for ((n = 0; n < ${#binaries[@]}; n++)); do printf '%s%s: %.2f M' "${n:+, }" "${binaries[n]}" \
     "$(awk -v r="${startup[n]}" 'BEGIN { print r / 1e6 }')"; done | sed 's/^, //')"
printf '| %-14s |' "input ($size MiB)"
for b in "${binaries[@]}"; do printf ' %28s |' "$b"; done
[ ${#binaries[@]} -gt 1 ] && for b in "${binaries[@]:1}"; do printf ' %14s |' "first / this"; done
printf '\n|%s|' "----------------"
for b in "${binaries[@]}"; do printf '%s|' "------------------------------"; done
[ ${#binaries[@]} -gt 1 ] && for b in "${binaries[@]:1}"; do printf '%s|' "----------------"; done
printf '\n'
for input in "${inputs[@]}"; do
  printf '| %-14s |' "$input"
  bytes=$(wc -c < "$work/$input")
  per_byte=()
  for ((n = 0; n < ${#binaries[@]}; n++)); do
    out=$work/callgrind.$input.$n
    refs=$(count "${binaries[n]}" "$work/$input" "$out")
    per_byte+=("$(awk -v r="$refs" -v s="${startup[n]}" -v b="$bytes" 'BEGIN { printf "%.3f", (r - s) / b }')")
    printf ' %15.1f M, %6.3f/B |' "$(awk -v r="$refs" -v s="${startup[n]}" 'BEGIN { print (r - s) / 1e6 }')" "${per_byte[n]}"
    if [ -n "${KEEP:-}" ] && [ -f "$out" ]; then mkdir -p "$KEEP" && cp "$out" "$KEEP/"; fi
  done
  for ((n = 1; n < ${#binaries[@]}; n++)); do
    printf ' %14.2f |' "$(awk -v a="${per_byte[0]}" -v b="${per_byte[n]}" 'BEGIN { print a / b }')"
  done
  printf '\n'
done
