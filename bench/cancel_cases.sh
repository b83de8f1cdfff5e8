#!/usr/bin/env bash
# The cancelled runs of vsdiag-run, case by case, as a Markdown table:
# each case's runs, the bytes of the command's output lost, the runs whose
# added line says the build was cancelled, vsdiag-run's statuses (as the
# shell's $?: 128 plus the signal's number for a death by a signal), the
# processes of the command left running, and the runs that hung (ended by
# timeout after 10 s).
# usage: bench/cancel_cases.sh BUILD_DIR [RUNS]   (RUNS: of the long cases, 200)
set -u
build=$(cd "$1" && pwd) runs=${2:-200}
run=$build/vsdiag-run
[ -x "$run" ] || { echo "no $run" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# left MARK: the IDs of the processes still running "sleep MARK", ended.
left() {
  local pids
  pids=$(pgrep -x -f "sleep $1" | tr '\n' ' ')
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -KILL $pids 2> /dev/null
  echo $pids | wc -w
}
# row CASE RUNS LOST CANCELLED STATUSES LEFT HANGS
row() { printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }
# tally FILE: "143 ×200, 1 ×3"
tally() { sort "$1" | uniq -c | sort -rn | awk '{printf "%s%s ×%s", sep, $2, $1; sep=", "}'; }
# await FILE: until it is there, for the command's ID.
await() { local i; for ((i = 0; i < 20000; i++)); do [ -s "$1" ] && return; sleep 0.0005; done; }

# one NAME RUNS EXPECTED_LINES MARK COMMAND -- SENDER: runs COMMAND under
# vsdiag-run in a group of its own; SENDER (a function) signals
# vsdiag-run's ID $1 once the command wrote its ID to id.
one() {
  local name=$1 n=$2 want=$3 mark=$4 command=$5 sender=$6 i lost=0 cancelled=0 hangs=0 status got
  : > statuses
  for ((i = 0; i < n; i++)); do
    rm -f id out
    timeout 10 setsid "$run" sh -c "$command" > out 2>&1 &
    local pid=$!
    await id
    "$sender" "$(pgrep -P "$pid" -x vsdiag-run || echo "$pid")"
    wait "$pid"
    status=$?
    [ "$status" = 124 ] && hangs=$((hangs + 1))
    echo "$status" >> statuses
    got=$(grep -c '^line' out)
    lost=$((lost + (want - got) * 8))
    tail -n 1 out | grep -q 'cancelled by' && cancelled=$((cancelled + 1))
  done
  row "$name" "$n" "$lost" "$cancelled" "$(tally statuses)" "$(left "$mark")" "$hangs"
}

# A signal to a vsdiag-run that has already ended finds nothing.
term() { kill -TERM "$1" 2> /dev/null; }
burst() { local i; for ((i = 0; i < 60; i++)); do kill -TERM "$1" 2> /dev/null; done; }
double_5ms() { term "$1"; sleep 0.005; term "$1"; }
double_close() { term "$1"; sleep 0.000$((RANDOM % 7 + 1)); term "$1"; }

echo "vsdiag-run of $build, $(date -u +%Y-%m-%d), $(uname -sr)"
echo
row case runs "lost bytes" "added line says cancelled" statuses "processes left" hangs
row --- --- --- --- --- --- ---
# Lines are "line NN\n", 8 bytes.
one "1. 20 lines printed on SIGTERM, then exit 1; 60 SIGTERMs" "$runs" 20 101 \
  'trap '"'"'trap "" TERM; for i in 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29; do echo "line $i"; done; exit 1'"'"' TERM; sleep 101 & echo $$ > id; wait' burst
one "2. a grandchild's last line 50 ms after SIGTERM; two SIGTERMs 5 ms apart" 50 1 102 \
  '(trap "sleep 0.05; echo line 99; exit 0" TERM; sleep 102 & wait) & echo $$ > id; wait' double_5ms
one "3a. SIGTERM caught, exit 0" 50 0 103 'trap "exit 0" TERM; sleep 103 & echo $$ > id; wait' term
one "3b. SIGTERM ignored, then exit 0" 50 0 104 'trap "" TERM; echo $$ > id; sleep 0.2' term
one "4. two SIGTERMs 0.1-0.7 ms apart" "$runs" 0 105 'echo $$ > id; exec sleep 105' double_close

# 5: in a terminal (script's), the tree stopped, then SIGTERM and SIGCONT
# to vsdiag-run.
if command -v script > /dev/null; then
  printf '%s\n' 'trap '"'"'kill $c; wait $c; exit 3'"'"' TERM' 'sleep 106 & c=$!' 'echo $$ $c > id' 'wait' > tree.sh
  : > statuses
  hangs=0 cancelled=0
  mkfifo keys
  exec 3<> keys  # script's input, open for the whole run
  for ((i = 0; i < 10; i++)); do
    rm -f id out
    SHELL=/bin/sh timeout 5 script -qec "exec $run sh -c '. ./tree.sh'" /dev/null <&3 > out 2>&1 &
    pid=$!
    await id
    read -r command sleeper < id
    for ((j = 0; j < 1000; j++)); do [ "$(cat "/proc/$sleeper/comm" 2> /dev/null)" = sleep ] && break; sleep 0.001; done
    vr=$(ps -o ppid= -p "$command" | tr -d ' ')
    kill -STOP -- "-$(ps -o pgid= -p "$vr" | tr -d ' ')"
    kill -TERM "$vr"
    kill -CONT "$vr"
    # A hang is vsdiag-run running on.
    for ((j = 0; j < 5000; j++)); do
      case $(ps -o stat= -p "$vr") in "" | Z*) break ;; esac
      sleep 0.001
    done
    case $(ps -o stat= -p "$vr") in "" | Z*) ;; *) hangs=$((hangs + 1)); kill -KILL "$vr" "$command" 2> /dev/null ;; esac
    # script stops itself when it sees its child stopped: it is continued.
    for ((j = 0; j < 5000; j++)); do
      kill -CONT "$(pgrep -P "$pid" -x script || echo "$pid")" 2> /dev/null
      kill -0 "$(pgrep -P "$pid" -x script || echo 0)" 2> /dev/null || break
      sleep 0.001
    done
    wait "$pid"
    status=$?
    echo "$status" >> statuses
    tr -d '\r' < out | tail -n 1 | grep -q 'cancelled by' && cancelled=$((cancelled + 1))
  done
  row "5. in a terminal, the tree stopped, then SIGTERM, SIGCONT (script's status)" 10 0 "$cancelled" \
    "$(tally statuses)" "$(left 106)" "$hangs"
fi

# 7: the reader gone (| head -1) during a make -j4 whose recipes sleep.
if command -v make > /dev/null; then
  printf 'all: a b c d\na b c d:\n\t@echo $@; sleep 107\n' > Makefile
  : > statuses
  for ((i = 0; i < 5; i++)); do
    (timeout 10 setsid "$run" make -j4 | head -n 1 > /dev/null; echo "${PIPESTATUS[0]}" >> statuses)
  done
  sleep 1  # what was ended has gone
  row "7. make -j4 \| head -1, recipes sleeping" 5 - - "$(tally statuses)" "$(left 107)" 0
fi

# 9: a PATH entry of 4096 bytes before the program's folder.
long=$(printf '/%.0s' $(seq 4096))
: > statuses
for ((i = 0; i < 20; i++)); do
  PATH="$long:/usr/bin:/bin" timeout 10 "$run" true > /dev/null 2>&1
  echo $? >> statuses
done
row "9. PATH's first entry 4096 bytes, then true's folder" 20 - - "$(tally statuses)" - 0
