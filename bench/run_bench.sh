#!/usr/bin/env bash
# Measures vsdiag against the floor, a plain read/write copy loop with
# vsdiag's buffer in pipes of vsdiag's size (vsdiag_copy_loop), and against
# cat, on generated and real build logs fed by producers that write as
# builds do; then against the one-liners a user would write instead, its
# latency, and whether its cost per byte stays flat as lines and inputs
# grow. Each contestant's own CPU time (user + system, from wait4) is
# taken in interleaved rounds, each run once as the processes fall and once
# with producer, contestant and reader pinned to one processor where
# taskset exists; ratios are medians of per-round ratios, with their
# smallest and largest.
#   bench/run_bench.sh [SIZE_MIB] [ROUNDS] [BUILD_DIR]      (defaults: 100 11 build)
# Environment:
#   LINES=N        lines that the line-by-line producer writes (100000)
#   FLAT_ROUNDS=N  rounds of the flatness checks (3; 0 skips them)
#   BIG_REPEAT=N   the large input is the generated log N times over (10)
#   WORK=DIR       keep the inputs and raw results in DIR
#   OLD_VSDIAG=F   also measure the vsdiag binary F (say, an older version)
set -euo pipefail
size=${1:-100}
rounds=${2:-11}
build=${3:-build}
lines=${LINES:-100000}
flat_rounds=${FLAT_ROUNDS:-3}
big_repeat=${BIG_REPEAT:-10}
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."

for tool in perl sed stdbuf; do
  if ! command -v "$tool" >/dev/null; then
    echo "installing $tool" >&2
    apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q perl sed coreutils >/dev/null
  fi
done
cmake --build "$build" --target vsdiag vsdiag_gen_log vsdiag_measure vsdiag_latency vsdiag_feed \
  vsdiag_copy_loop >/dev/null
bin=$build/bench
vsdiag=$build/vsdiag

if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
results=$work/results
: > "$results"

printf '%s\n' "machine: $(nproc) CPUs available, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), Linux $(uname -r)"
printf '%s\n' "compiler: $(cat "$build"/bench/build_flags-*.txt 2>/dev/null || echo "unknown (no $build/bench/build_flags-*.txt)")"
printf 'started %s; load average before: %s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(cut -d' ' -f1-3 /proc/loadavg)"

# ---- inputs ---------------------------------------------------------------
size_bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
# A real log, repeated to the size; the line that the size cuts is dropped.
repeat_to_size() {
  local one=$1 out=$2 bytes count i
  bytes=$(wc -c < "$one")
  count=$(( (size_bytes + bytes - 1) / bytes ))
  { for ((i = 0; i < count; i++)); do cat "$one"; done | head -c "$size_bytes" | sed '$d' > "$out"; } || true
}

inputs=(generated real-gcc real-clang diagnostics plain80 empty long adversarial)
"$bin/vsdiag_gen_log" "$size" build > "$work/generated"
for kind in diagnostics plain80 empty long adversarial; do
  "$bin/vsdiag_gen_log" "$size" "$kind" > "$work/$kind"
done
for compiler in gcc clang; do
  bench/real_log.sh "$compiler" "$work/real-$compiler.one"
  repeat_to_size "$work/real-$compiler.one" "$work/real-$compiler"
done
for input in "${inputs[@]}"; do
  head -n "$lines" "$work/$input" > "$work/$input.lines"
done

printf '\ninputs (%s MiB each; the line-by-line producer writes the first %s lines):\n' "$size" "$lines"
for input in "${inputs[@]}"; do
  printf '  %-12s %11s bytes %9s lines %7s rewritten\n' "$input" "$(wc -c < "$work/$input")" \
    "$(wc -l < "$work/$input")" "$("$vsdiag" < "$work/$input" | grep -c ' : \(warning\|error\):' || true)"
done
for compiler in gcc clang; do
  printf '  real-%-7s one compile: %s bytes, %s lines, %s warnings, %s errors\n' "$compiler" \
    "$(wc -c < "$work/real-$compiler.one")" "$(wc -l < "$work/real-$compiler.one")" \
    "$(grep -c ': warning:' "$work/real-$compiler.one" || true)" "$(grep -c ': error:' "$work/real-$compiler.one" || true)"
done

# ---- vsdiag against the floor and cat -----------------------------------
# One processor for the pinned runs and the latency runs: the last that
# this shell may use.
pin=()
if command -v taskset >/dev/null; then
  cpu=$(taskset -pc $$ | sed 's/.*: //; s/.*[-,]//')
  pin=(taskset -c "$cpu")
fi
modes=(free)
[ ${#pin[@]} -gt 0 ] && modes+=(pinned)
contestants=(vsdiag floor cat)
[ -n "${OLD_VSDIAG:-}" ] && contestants+=(old)
producers=(big pieces lines)
contestant_command() {
  case $1 in
    vsdiag) echo "$vsdiag" ;;
    floor) echo "$bin/vsdiag_copy_loop" ;;
    cat) echo cat ;;
    old) echo "$OLD_VSDIAG" ;;
  esac
}
# One run: the producer writes into a pipe, the contestant's output is read
# through a pipe and discarded; its status (1 when an error line was
# rewritten) is not a failure here. With PINNED=1 all three run on one
# processor. Appends "tag contestant round cpu wall rss".
measure() { # tag contestant round producer file [repeat]
  local tag=$1 who=$2 round=$3
  local command on=()
  command=$(contestant_command "$who")
  [ "${PINNED:-0}" = 1 ] && on=("${pin[@]}")
  "${on[@]}" "$bin/vsdiag_feed" "$4" "$5" "${6:-1}" |
    { "${on[@]}" "$bin/vsdiag_measure" -o "$work/one" "$command" || true; } | "${on[@]}" cat > /dev/null
  awk -v t="$tag" -v c="$who" -v r="$round" '{ printf "%s %s %s %.6f %.6f %s\n", t, c, r, $2 + $3, $1, $4 }' \
    "$work/one" >> "$results"
}
# The contestants in an order that turns with the round.
rotated() { # round names...
  local round=$1
  shift
  local names=("$@") i
  for ((i = 0; i < ${#names[@]}; i++)); do echo "${names[(i + round) % ${#names[@]}]}"; done
}

# A pinned run's tag ends in "/pinned".
for ((round = 1; round <= rounds; round++)); do
  for input in "${inputs[@]}"; do
    for producer in "${producers[@]}"; do
      file=$work/$input
      [ "$producer" = lines ] && file=$work/$input.lines
      for mode in $(rotated "$round" "${modes[@]}"); do
        suffix=
        [ "$mode" = pinned ] && suffix=/pinned
        for who in $(rotated "$round" "${contestants[@]}"); do
          PINNED=$([ "$mode" = pinned ] && echo 1 || echo 0) \
            measure "$input/$producer$suffix" "$who" "$round" "$producer" "$file"
        done
      done
    done
  done
done

# Per tag: median CPU of each contestant, and the median, smallest and
# largest of the per-round ratios of vsdiag's CPU to the floor's and cat's.
summary() { # pattern of tags
  awk -v want="$1" '
    $1 ~ want { cpu[$1, $2, $3] = $4; rss[$1, $2, $3] = $6; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
                if ($3 > rounds) rounds = $3 }
    function sort_list(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    function median(a, k) { sort_list(a, k); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    function stat(tag, who, other,   r, k, a) {
      k = 0; for (r = 1; r <= rounds; r++) if ((tag, who, r) in cpu && (tag, other, r) in cpu && cpu[tag, other, r] > 0) a[++k] = cpu[tag, who, r] / cpu[tag, other, r]
      if (k == 0) return "n/a"
      m = median(a, k); return sprintf("%5.2f (%.2f-%.2f)", m, a[1], a[k])
    }
    function ms(tag, who,   r, k, a) { k = 0; for (r = 1; r <= rounds; r++) if ((tag, who, r) in cpu) a[++k] = cpu[tag, who, r] * 1000; return k ? sprintf("%8.1f", median(a, k)) : "n/a" }
    function peak(tag, who,   r, p) { p = 0; for (r = 1; r <= rounds; r++) if ((tag, who, r) in rss && rss[tag, who, r] > p) p = rss[tag, who, r]; return p }
    END {
      old = (order[1], "old", 1) in cpu
      printf "| %-27s | %9s | %9s | %9s | %-20s | %-20s | %9s |", "input / producer", "vsdiag ms", "floor ms", "cat ms", "vsdiag / floor", "vsdiag / cat", "peak RSS"
      if (old) printf " %-20s |", "old / floor"
      printf "\n|%s|%s|%s|%s|%s|%s|%s|", "-----------------------------", "-----------", "-----------", "-----------", "----------------------", "----------------------", "-----------"
      if (old) printf "%s|", "----------------------"
      printf "\n"
      for (i = 1; i <= n; i++) {
        t = order[i]
        printf "| %-27s | %9s | %9s | %9s | %-20s | %-20s | %5d KiB |", t, ms(t, "vsdiag"), ms(t, "floor"), ms(t, "cat"), stat(t, "vsdiag", "floor"), stat(t, "vsdiag", "cat"), peak(t, "vsdiag")
        if (old) printf " %-20s |", stat(t, "old", "floor")
        printf "\n"
      }
    }' "$results"
}

printf '\nCPU (user + sys) of each contestant, medians of %s rounds; ratios: median of the per-round ratios (smallest-largest)\n' "$rounds"
printf 'producers: big = 8 MiB writes, pieces = 128 KiB writes, lines = one write per line; floor = vsdiag_copy_loop\n'
printf '\nas the processes fall:\n\n'
summary '^[^/]*/[^/]*$'
if [ ${#pin[@]} -gt 0 ]; then
  printf '\nproducer, contestant and reader all on processor %s:\n\n' "$cpu"
  summary '/pinned$'
fi

# The targets, from the figures above: vsdiag's CPU over the floor's with
# 128 KiB writes, pinned where the runs were pinned and as the processes
# fell otherwise, and with every producer as the processes fell.
targets() {
  awk -v pinned="${#pin[@]}" '
    { cpu[$1, $2, $3] = $4; if ($3 > rounds) rounds = $3 }
    function sort_list(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    function ratio(tag,   r, k, a) {
      k = 0; for (r = 1; r <= rounds; r++) if ((tag, "vsdiag", r) in cpu && cpu[tag, "floor", r] > 0) a[++k] = cpu[tag, "vsdiag", r] / cpu[tag, "floor", r]
      if (k == 0) return -1
      sort_list(a, k); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    function cell(v, limit) { return v < 0 ? sprintf(" %12s |", "n/a") : sprintf(" %5.2f %-6s |", v, v <= limit ? "met" : "MISSED") }
    function pinned_row(input, limit,   tag) {
      tag = input "/pieces" (pinned > 0 ? "/pinned" : "")
      print sprintf("| %-12s | %5.2f |", input, limit) cell(ratio(tag), limit)
    }
    function free_row(input, limit,   p, line) {
      line = sprintf("| %-12s | %5.1f |", input, limit)
      split("big pieces lines", producers, " ")
      for (p = 1; p <= 3; p++) line = line cell(ratio(input "/" producers[p]), limit)
      print line
    }
    END {
      printf "%s, 128 KiB writes (pieces):\n\n", (pinned > 0 ? "pinned to one processor" : "not pinned (no taskset)")
      printf "| %-12s | %5s | %-12s |\n", "input", "limit", "vsdiag/floor"
      printf "|%s|%s|%s|\n", "--------------", "-------", "--------------"
      pinned_row("real-gcc", 1.35); pinned_row("real-clang", 1.35); pinned_row("generated", 1.35)
      pinned_row("diagnostics", 1.8); pinned_row("plain80", 1.15); pinned_row("empty", 1.15)
      printf "\nas the processes fall, every producer:\n\n"
      printf "| %-12s | %5s | %-12s | %-12s | %-12s |\n", "input", "limit", "big", "pieces", "lines"
      printf "|%s|%s|%s|%s|%s|\n", "--------------", "-------", "--------------", "--------------", "--------------"
      free_row("generated", 1.5); free_row("real-gcc", 1.5); free_row("real-clang", 1.5); free_row("plain80", 1.5)
      free_row("diagnostics", 3); free_row("empty", 3)
    }' "$results"
}
printf '\ntargets: vsdiag / floor, median of the rounds\n\n'
targets

# ---- the one-liners a user would write instead -------------------------
# The same rewrite as vsdiag for the lines a compiler prints.
perl_rewrite='BEGIN { $| = 1 } s/^([^:\n]*(?::\\[^:\n]*)?):[ \t]*[-+]?0*(\d+):(?:[ \t]*[-+]?\d+:)?.*?(: (?:warning|error):)/$1($2) $3/'
sed_rewrite='s/^([^:]*(:\\[^:]*)?):([0-9]+):([0-9]+:)? (warning|error):/\1(\3) : \5:/'
# sed -u is so slow that it gets a tenth of the log, at most 10 MiB: the
# generator makes a prefix of the same bytes.
slice=$(awk -v s="$size" 'BEGIN { v = s / 10; if (v > 10) v = 10; print v }')
"$bin/vsdiag_gen_log" "$slice" > "$work/slice"
scale=$(awk -v a="$(wc -c < "$work/generated")" -v b="$(wc -c < "$work/slice")" 'BEGIN { print a / b }')
# They must do the same work: their output is compared with vsdiag's once.
"$vsdiag" < "$work/slice" > "$work/expected" || true
perl -pe "$perl_rewrite" < "$work/slice" | cmp -s - "$work/expected" && perl_same=yes || perl_same=NO
sed -E "$sed_rewrite" < "$work/slice" | cmp -s - "$work/expected" && sed_same=yes || sed_same=NO
one_liner() { # round name
  local out=$work/one
  case $2 in
    vsdiag) "$bin/vsdiag_feed" pieces "$work/generated" | { "$bin/vsdiag_measure" -o "$out" "$vsdiag" || true; } | cat > /dev/null ;;
    perl) "$bin/vsdiag_feed" pieces "$work/generated" | "$bin/vsdiag_measure" -o "$out" perl -pe "$perl_rewrite" | cat > /dev/null ;;
    sed-oL) "$bin/vsdiag_feed" pieces "$work/generated" | "$bin/vsdiag_measure" -o "$out" stdbuf -oL sed -E "$sed_rewrite" | cat > /dev/null ;;
    sed-u) "$bin/vsdiag_feed" pieces "$work/slice" | "$bin/vsdiag_measure" -o "$out" sed -u -E "$sed_rewrite" | cat > /dev/null ;;
  esac
  local s=1
  [ "$2" = sed-u ] && s=$scale
  awk -v c="$2" -v r="$1" -v s="$s" '{ printf "one-liners %s %s %.6f %.6f %s\n", c, r, ($2 + $3) * s, $1 * s, $4 }' "$out" >> "$results"
}
for ((round = 1; round <= rounds; round++)); do
  for who in $(rotated "$round" vsdiag perl sed-oL sed-u); do one_liner "$round" "$who"; done
done
printf '\nthe one-liners on the generated log (pieces producer), CPU medians; sed -u on a %s MiB slice, scaled x%.1f\n\n' "$slice" "$scale"
awk '$1 == "one-liners" { k = $2; n[k]++; v[k, n[k]] = $4 }
  END {
    split("vsdiag perl sed-oL sed-u", names, " ")
    for (i = 1; i <= 4; i++) { k = names[i]; for (a = 2; a <= n[k]; a++) for (b = a; b > 1 && v[k, b - 1] > v[k, b]; b--) { t = v[k, b]; v[k, b] = v[k, b - 1]; v[k, b - 1] = t }
      m[k] = n[k] % 2 ? v[k, (n[k] + 1) / 2] : (v[k, n[k] / 2] + v[k, n[k] / 2 + 1]) / 2 }
    printf "| %-8s | %9s | %13s |\n", "contestant", "CPU s", "CPU / vsdiag"
    printf "|%s|%s|%s|\n", "------------", "-----------", "---------------"
    for (i = 1; i <= 4; i++) { k = names[i]; printf "| %-10s | %9.3f | %13.1f |\n", k, m[k], m[k] / m["vsdiag"] }
  }' "$results"
printf '\nthe perl output equals vsdiag'"'"'s: %s; the sed output equals vsdiag'"'"'s: %s\n' "$perl_same" "$sed_same"

# ---- latency ------------------------------------------------------------
# All three in one run, each line to each program in turn, and on one
# processor where taskset can pin them: in a virtual machine, waking a
# process on an idle processor costs more than anything a filter does, and
# otherwise decides the figures by where the processes happen to land.
lat_lines=2000
for ((round = 1; round <= rounds; round++)); do
  programs=()
  for who in $(rotated "$round" vsdiag floor cat); do
    case $who in
      cat) programs+=("$(command -v cat)") ;;
      *) programs+=("$(contestant_command "$who")") ;;
    esac
  done
  "${pin[@]}" "$bin/vsdiag_latency" "${programs[0]}" "$lat_lines" "${programs[@]:1}" |
    sed -n 's/^\(.*\): latency over [0-9]* lines: median \([0-9.]*\) us, p99 \([0-9.]*\) us.*/\1 \2 \3/p' |
    awk -v r="$round" -v v="$vsdiag" -v f="$bin/vsdiag_copy_loop" '{ c = $1 == v ? "vsdiag" : $1 == f ? "floor" : "cat"; printf "latency %s %s %s %s\n", c, r, $2, $3 }' >> "$results"
done
printf '\nlatency over %s lines, one line at a time%s; medians of %s rounds of (median, p99) in us, and the median per-round ratio to cat\n\n' \
  "$lat_lines" "${pin:+, all on processor $cpu}" "$rounds"
awk '$1 == "latency" { med[$2, $3] = $4; p99[$2, $3] = $5; if ($3 > rounds) rounds = $3 }
  function sort_list(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
  function mid(a, k) { sort_list(a, k); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
  function col(arr, who, ratio,   r, k, a) { k = 0; for (r = 1; r <= rounds; r++) a[++k] = ratio ? arr[who, r] / arr["cat", r] : arr[who, r]; return mid(a, k) }
  END {
    printf "| %-10s | %10s | %10s | %14s | %11s |\n", "program", "median us", "p99 us", "median / cat", "p99 / cat"
    printf "|%s|%s|%s|%s|%s|\n", "------------", "------------", "------------", "----------------", "-------------"
    split("vsdiag floor cat", names, " ")
    for (i = 1; i <= 3; i++) { w = names[i]; printf "| %-10s | %10.1f | %10.1f | %14.3f | %11.3f |\n", w, col(med, w, 0), col(p99, w, 0), col(med, w, 1), col(p99, w, 1) }
  }' "$results"

# ---- flatness: cost per byte as lines and inputs grow ------------------------
if [ "$flat_rounds" -gt 0 ]; then
  flat() { # tag file [repeat]
    local r who
    for ((r = 1; r <= flat_rounds; r++)); do
      for who in $(rotated "$r" vsdiag floor); do measure "$1" "$who" "$r" pieces "$2" "${3:-1}"; done
    done
  }
  for length in 1024 16384 65536 1048576; do
    "$bin/vsdiag_gen_log" "$size" length "$length" > "$work/flat"
    bytes=$(wc -c < "$work/flat")
    flat "length-$length" "$work/flat"
    echo "flatbytes length-$length $bytes" >> "$results"
  done
  rm -f "$work/flat"
  flat "size-1x" "$work/generated"
  echo "flatbytes size-1x $(wc -c < "$work/generated")" >> "$results"
  if [ "$big_repeat" -gt 1 ]; then
    flat "size-${big_repeat}x" "$work/generated" "$big_repeat"
    echo "flatbytes size-${big_repeat}x $(( $(wc -c < "$work/generated") * big_repeat ))" >> "$results"
  fi
  printf '\nflatness: vsdiag'"'"'s CPU per byte, pieces producer, medians of %s rounds; length-N: N-byte lines full of ": ",\n' "$flat_rounds"
  printf 'each with an error marker near its start; size-Nx: the generated log N times over\n\n'
  awk '$1 == "flatbytes" { bytes[$2] = $3; order[++n] = $2; next }
    $1 ~ /^(length|size)-/ { cpu[$1, $2, $3] = $4; if ($3 > rounds) rounds = $3 }
    function sort_list(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    function mid(a, k) { sort_list(a, k); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    END {
      printf "| %-14s | %12s | %14s | %14s | %-20s |\n", "input", "bytes", "vsdiag ns/B", "floor ns/B", "vsdiag / floor"
      printf "|%s|%s|%s|%s|%s|\n", "----------------", "--------------", "----------------", "----------------", "----------------------"
      for (i = 1; i <= n; i++) {
        t = order[i]; k = 0; j = 0
        for (r = 1; r <= rounds; r++) { v[++k] = cpu[t, "vsdiag", r] * 1e9 / bytes[t]; f[k] = cpu[t, "floor", r] * 1e9 / bytes[t]; q[++j] = cpu[t, "vsdiag", r] / cpu[t, "floor", r] }
        qm = mid(q, j)
        printf "| %-14s | %12d | %14.3f | %14.3f | %5.2f (%.2f-%.2f) |\n", t, bytes[t], mid(v, k), mid(f, k), qm, q[1], q[j]
      }
    }' "$results"
fi

# ---- rewrite_line on its own, where Google Benchmark is installed ----------
if cmake --build "$build" --target vsdiag_rewrite_bench >/dev/null 2>&1; then
  printf '\nrewrite_line alone over the generated line mix (Google Benchmark):\n'
  "$bin/vsdiag_rewrite_bench" --benchmark_min_time=0.2 2>/dev/null | grep -E 'Benchmark|BM_' || true
fi

printf '\npeak RSS of vsdiag over every run: %s KiB\n' "$(awk '$2 == "vsdiag" && NF == 6 && $6 > p { p = $6 } END { print p + 0 }' "$results")"
printf 'ended %s; load average after: %s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(cut -d' ' -f1-3 /proc/loadavg)"
