#!/usr/bin/env bash
# Compares vsdiag with a plain copy and the one-liners a user would write
# instead, on a generated build log, in interleaved rounds; then measures
# latency and rewrite_line on its own.
#   bench/run_bench.sh [SIZE_MIB] [ROUNDS] [BUILD_DIR]      (defaults: 100 5 build)
set -euo pipefail
size=${1:-100}
rounds=${2:-5}
build=${3:-build}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."

for tool in perl sed stdbuf; do
  if ! command -v "$tool" >/dev/null; then
    echo "installing $tool" >&2
    apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q perl sed coreutils >/dev/null
  fi
done
cmake --build "$build" --target vsdiag vsdiag_gen_log vsdiag_measure vsdiag_latency >/dev/null
if cmake --build "$build" --target vsdiag_rewrite_bench >/dev/null 2>&1; then micro=yes; else micro=no; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/vsdiag_gen_log" "$size" > "$work/log"
# The slow contestant gets a tenth of the log, at most 10 MiB: the same
# generator makes a prefix of the same bytes.
slice=$(awk -v s="$size" 'BEGIN { v = s / 10; if (v > 10) v = 10; print v }')
"$build/bench/vsdiag_gen_log" "$slice" > "$work/slice"
log_bytes=$(wc -c < "$work/log")
slice_bytes=$(wc -c < "$work/slice")

# The same rewrite as vsdiag for the lines a compiler prints.
perl_rewrite='BEGIN { $| = 1 } s/^([^:\n]*(?::\\[^:\n]*)?):[ \t]*[-+]?0*(\d+):(?:[ \t]*[-+]?\d+:)?.*?(: (?:warning|error):)/$1($2) $3/'
sed_rewrite='s/^([^:]*(:\\[^:]*)?):([0-9]+):([0-9]+:)? (warning|error):/\1(\3) : \5:/'

# The one-liners must do the same work: their output is compared with
# vsdiag's once, outside the timed rounds.
"$build/vsdiag" < "$work/slice" > "$work/expected" || true
perl -pe "$perl_rewrite" < "$work/slice" | cmp -s - "$work/expected" && perl_same=yes || perl_same=NO
sed -E "$sed_rewrite" < "$work/slice" | cmp -s - "$work/expected" && sed_same=yes || sed_same=NO

names=(vsdiag cat perl "sed-oL" "sed-u")
inputs=("$work/log" "$work/log" "$work/log" "$work/log" "$work/slice")
run_contestant() {
  case $1 in
    vsdiag) "$build/bench/vsdiag_measure" -o "$2" "$build/vsdiag" ;;
    cat) "$build/bench/vsdiag_measure" -o "$2" cat ;;
    perl) "$build/bench/vsdiag_measure" -o "$2" perl -pe "$perl_rewrite" ;;
    sed-oL) "$build/bench/vsdiag_measure" -o "$2" stdbuf -oL sed -E "$sed_rewrite" ;;
    sed-u) "$build/bench/vsdiag_measure" -o "$2" sed -u -E "$sed_rewrite" ;;
  esac
}

for ((round = 1; round <= rounds; round++)); do
  for i in "${!names[@]}"; do
    # Fed through a pipe, read through a pipe and discarded; the status
    # (1 when an error line was rewritten) is not a failure here.
    cat "${inputs[i]}" | { run_contestant "${names[i]}" "$work/${names[i]}.$round" || true; } | cat > /dev/null
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { # name, awk expression over wall=$1 user=$2 sys=$3 rss=$4
  cat "$work/$1".* | awk "{ print $2 }" | median
}

vsdiag_cpu=$(column_median vsdiag '$2 + $3')
printf '\n%s MiB log (%s bytes), %s rounds, medians; CPU = user + sys of the process itself\n\n' "$size" "$log_bytes" "$rounds"
printf '| %-28s | %12s | %12s | %10s | %14s |\n' contestant "CPU s" "wall s" "peak RSS" "CPU / vsdiag"
printf '|%s|%s|%s|%s|%s|\n' ------------------------------ -------------- -------------- ------------ ----------------
for i in "${!names[@]}"; do
  n=${names[i]}
  cpu=$(column_median "$n" '$2 + $3')
  wall=$(column_median "$n" '$1')
  rss=$(column_median "$n" '$4')
  scale=1 label=$n
  if [ "${inputs[i]}" = "$work/slice" ]; then
    scale=$(awk -v a="$log_bytes" -v b="$slice_bytes" 'BEGIN { print a / b }')
    label="$n (slice, scaled x$(printf %.1f "$scale"))"
  fi
  ratio=$(awk -v c="$cpu" -v s="$scale" -v v="$vsdiag_cpu" 'BEGIN { if (v > 0) printf "%.2f", c * s / v; else print "n/a" }')
  printf '| %-28s | %12.4f | %12.4f | %6s KiB | %14s |\n' "$label" \
    "$(awk -v c="$cpu" -v s="$scale" 'BEGIN { print c * s }')" \
    "$(awk -v c="$wall" -v s="$scale" 'BEGIN { print c * s }')" "$rss" "$ratio"
done

printf '\nthe perl output equals vsdiag'"'"'s: %s; the sed output equals vsdiag'"'"'s: %s\n\n' "$perl_same" "$sed_same"
"$build/bench/vsdiag_latency" "$build/vsdiag" 2000
if [ "$micro" = yes ]; then
  echo
  "$build/bench/vsdiag_rewrite_bench" --benchmark_min_time=0.2 2>/dev/null | grep -E 'Benchmark|BM_'
fi
