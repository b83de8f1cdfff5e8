#!/usr/bin/env bash
# vsdiag-run's cost in wall time beside vsdiag's and the floor's, the whole
# pipeline pinned to one processor (taskset -c 0), so that its wall time
# is the work of all its processes and the ratios vary least: vsdiag_feed
# writes the input in 128 KiB pieces, as a buffered tool writes, the
# contestant reads it from a pipe and writes to cat. The floor is
# vsdiag_copy_loop (a plain copy with vsdiag's buffer, in pipes grown as
# vsdiag's are), vsdiag reads the feed's pipe, and vsdiag-run runs the feed
# as its command. Rounds are interleaved, the contestants' order rotating
# from round to round; each figure is the median of the rounds' ratios, with
# the smallest and the largest.
#   bench/run_wall.sh [SIZE_MIB] [ROUNDS] [BUILD_DIR [OLD_VSDIAG_RUN]]   (256 11 build)
# Inputs: the real GCC and Clang logs (bench/real_log.sh), the generator's
# dense diagnostics, plain 80-column text and long lines, and a real
# recursive make build: tests/fixtures/real/bc_all.log (automake's SUBDIRS,
# make -k, the folders entered and left), repeated to the size, with the
# tree it names made under its root (/tmp/vsdiag-real/bc, which must not be
# there; removed at the end) so that its names resolve as in the build.
# Environment: WORK=DIR keeps the inputs in DIR.
set -euo pipefail
size=${1:-256}
rounds=${2:-11}
build=${3:-build}
old_run=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
command -v taskset > /dev/null || { echo "run_wall.sh needs taskset" >&2; exit 2; }
cmake --build "$build" --target vsdiag vsdiag-run vsdiag_gen_log vsdiag_feed vsdiag_copy_loop > /dev/null
bin=$(cd "$build" && pwd)
feed=$bin/bench/vsdiag_feed
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
fi
. bench/inputs.sh
build_root=
cleanup() {
  [ -z "$build_root" ] || rm -rf "$build_root"
  [ -n "${WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
for compiler in gcc clang; do
  bench/real_log.sh "$compiler" "$work/one"
  repeat_to_size "$work/one" "$work/real-$compiler" "$bytes"
done
for kind in diagnostics plain80 long; do
  "$bin/bench/vsdiag_gen_log" "$size" "$kind" > "$work/$kind"
done
repeat_to_size tests/fixtures/real/bc_all.log "$work/make-build" "$bytes"
inputs=(real-gcc real-clang diagnostics plain80 long make-build)
make_build_tree || exit 2

contestants=(floor vsdiag vsdiag-run)
[ -z "$old_run" ] || contestants+=(old-vsdiag-run)
# Runs contestant $1 on input $2 once, pinned, and prints its wall seconds.
run_once() {
  local start end dir=.
  [ "$2" != make-build ] || dir=$build_folder
  start=$EPOCHREALTIME
  case $1 in
    floor) (cd "$dir" && taskset -c 0 sh -c '"$1" pieces "$2" | "$3" | cat > /dev/null' sh "$feed" "$work/$2" \
             "$bin/bench/vsdiag_copy_loop") ;;
    vsdiag) (cd "$dir" && taskset -c 0 sh -c '"$1" pieces "$2" | "$3" | cat > /dev/null' sh "$feed" "$work/$2" \
              "$bin/vsdiag") || true ;;
    vsdiag-run) (cd "$dir" && taskset -c 0 sh -c '"$3" "$1" pieces "$2" | cat > /dev/null' sh "$feed" "$work/$2" \
                  "$bin/vsdiag-run") || true ;;
    old-vsdiag-run) (cd "$dir" && taskset -c 0 sh -c '"$3" "$1" pieces "$2" | cat > /dev/null' sh "$feed" \
                      "$work/$2" "$old_run") || true ;;
  esac
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

: > "$work/times"
for ((r = 0; r < rounds; r++)); do
  for input in "${inputs[@]}"; do
    n=${#contestants[@]}
    for ((k = 0; k < n; k++)); do
      who=${contestants[$(( (k + r) % n ))]}
      echo "$r $input $who $(run_once "$who" "$input")" >> "$work/times"
    done
  done
done

# "median (smallest-largest)" of the per-round ratios of $2 to $3 on input $1.
ratio() {
  awk -v input="$1" -v a="$2" -v b="$3" '
    $2 == input && $3 == a { x[$1] = $4 }
    $2 == input && $3 == b { y[$1] = $4 }
    END {
      n = 0
      for (r in x) if (r in y) v[++n] = x[r] / y[r]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      printf "%.2f (%.2f-%.2f)", m, v[1], v[n]
    }' "$work/times"
}
echo "wall time pinned to one processor, $size MiB a run, $rounds rounds: median of the rounds' ratios (smallest-largest)"
echo
header="| input | vsdiag / floor | vsdiag-run / floor | vsdiag-run / vsdiag |"
rule="| --- | --- | --- | --- |"
[ -z "$old_run" ] || { header="$header old vsdiag-run / floor |"; rule="$rule --- |"; }
echo "$header"
echo "$rule"
for input in "${inputs[@]}"; do
  line="| $input | $(ratio "$input" vsdiag floor) | $(ratio "$input" vsdiag-run floor) | $(ratio "$input" vsdiag-run vsdiag) |"
  [ -z "$old_run" ] || line="$line $(ratio "$input" old-vsdiag-run floor) |"
  echo "$line"
done
