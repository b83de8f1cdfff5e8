#!/usr/bin/env bash
# vsdiag-run as a user runs it, with the make stand-in replaying real logs
# and ending as each case says. The output must be vsdiag's own output of
# the log with its fatal errors and linker errors listed, and for
# a failed command the added line after it, ended as the log's last line
# was; the status 1 for a failed command, else vsdiag's, or 1 when an
# error was listed.
# usage: run_test.sh VSDIAG_RUN VSDIAG MAKE_STAND_IN FIXTURES_DIR [EMULATOR]
# Without EMULATOR: POSIX statuses and signals, a reader that goes away,
# a cancelled build (signals to vsdiag-run and to its process group, with
# no terminal and in one, and vsdiag-run killed), and a Ctrl+C sent to the
# whole process group as a terminal sends it. With one (wine): Windows
# statuses, run directly and from a batch file run as MSBuild's Exec and
# Visual Studio's Makefile projects run one (cmd /Q /C), and arguments
# through cmd.exe.
set -u
run=$1 vsdiag=$2 stand_in=$3 fixtures=$4 emulator=${5:-}
limit=${VSDIAG_TEST_LIMIT:-120}  # seconds; only a hang comes near it
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

if [ -z "$emulator" ]; then
  mkdir "$work/bin"
  cp "$stand_in" "$work/bin/make"
  export PATH="$work/bin:$PATH"
  cp "$run" "$work/vsdiag-run"
  cp "$vsdiag" "$work/vsdiag"
  statuses=(0 1 2 126 127 SIGINT SIGTERM)
  forms=(direct)
  program=./vsdiag-run
  filter=./vsdiag
else
  cp "$stand_in" "$work/make.exe"
  cp "$run" "$work/vsdiag-run.exe"
  cp "$vsdiag" "$work/vsdiag.exe"
  statuses=(0 1 2 255 -1 -1073741510)
  forms=(direct batch)
  program="$emulator ./vsdiag-run.exe"
  filter="$emulator ./vsdiag.exe"
fi
export VSDIAG_STAND_IN_LOG=build.log

# How the added line says that the stand-in ended with STATUS.
how_it_ended() {
  case $1 in
    SIGINT) echo "was killed by signal 2 (SIGINT)" ;;
    SIGTERM) echo "was killed by signal 15 (SIGTERM)" ;;
    -*) printf 'exited with status %s (0x%08X)\n' "$1" $(($1 & 0xFFFFFFFF)) ;;
    *) echo "exited with status $1" ;;
  esac
}

# run FORM COMMAND...: runs vsdiag-run COMMAND in $work, output to
# $work/out; prints the exit status. The batch form writes the command line
# into a batch file as Exec does and runs it with cmd /Q /C.
run() {
  local form=$1
  shift
  if [ "$form" = batch ]; then
    printf 'setlocal\r\nset errorlevel=dummy\r\nset errorlevel=\r\n%s\r\nexit %%errorlevel%%\r\n' \
      "${batch_program:-vsdiag-run} $*" > "$work/run.cmd"
    (cd "$work" && timeout "$limit" $emulator cmd /Q /C run.cmd) < /dev/null > "$work/out"
  else
    (cd "$work" && timeout "$limit" $program "$@") < /dev/null > "$work/out"
  fi
  echo $?
}

# What vsdiag-run must write for $work/build.log, in $work/expected: what
# it writes when the stand-in replays the log and succeeds, run directly;
# every other end, status or signal, and the batch form only add their
# line (the rules themselves are checked line by line by the unit tests).
# Its lines vsdiag rewrote are vsdiag's, with their columns kept.
# Prints the status for a command that succeeds.
vsdiag_alone() {
  local status
  (cd "$work" && VSDIAG_STAND_IN_STATUS=0 timeout "$limit" $program make -k) < /dev/null > "$work/expected"
  status=$?
  (cd "$work" && timeout "$limit" $filter < build.log > vsdiag.out)
  sed -E 's/^(.+)\((-?[0-9]+),[0-9]+\) : (warning|error):/\1(\2) : \3:/' "$work/expected" |
    grep -E '\) : (warning|error):' > "$work/rewritten"
  grep -E '\) : (warning|error):' "$work/vsdiag.out" > "$work/vsdiag.rewritten"
  # vsdiag's rewritten lines, each, in order, among the lines listed.
  awk 'NR == FNR { want[++n] = $0; next } k < n && $0 == want[k + 1] { ++k } END { exit k < n }' \
    "$work/vsdiag.rewritten" "$work/rewritten" || fail "$(basename "$log"): vsdiag's rewritten lines not all listed"
  echo "$status"
}

# expect_run NAME STATUS MAKE_STATUS: checks $work/out and the STATUS that
# run printed against vsdiag's output of the log and the stand-in's status;
# the log's lines end in $line_end.
expect_run() {
  local name=$1 status=$2 make_status=$3 alone
  alone=$(vsdiag_alone)
  if [ "$make_status" = 0 ]; then
    [ "$status" = "$alone" ] || fail "$name: status $status, expected $alone"
  else
    [ "$status" = 1 ] || fail "$name: status $status for a failed command"
    if [ -s "$work/expected" ] && [ "$(tail -c 1 "$work/expected" | od -An -c | tr -d ' ')" != '\n' ]; then
      printf '%s' "$line_end" >> "$work/expected"
    fi
    printf 'vsdiag-run: error: make -k %s%s' "$(how_it_ended "$make_status")" "$line_end" >> "$work/expected"
  fi
  if ! cmp -s "$work/out" "$work/expected"; then
    fail "$name: output differs from vsdiag's (the added line included):"
    diff "$work/expected" "$work/out" | head -n 10
  fi
}

# variant LOG STATUS...: the stand-in replays LOG and ends with each STATUS.
line_end=$'\n'
variant() {
  local log=$1 form make_status status
  shift
  cp "$log" "$work/build.log"
  for form in "${forms[@]}"; do
    for make_status in "$@"; do
      status=$(VSDIAG_STAND_IN_STATUS=$make_status run "$form" make -k)
      expect_run "$(basename "$log") $form $make_status" "$status" "$make_status"
    done
  done
}

variant "$fixtures/example_build_gcc.log" "${statuses[@]}"
variant "$fixtures/recipe_missing_header.log" 0 2
variant "$fixtures/recipe_link_error.log" 2
variant "$fixtures/recipe_clean.log" 0 2
# Output that ends inside a line: the added line still stands on its own.
printf 'src/a.c:3:1: warning: w' > "$work/tail.log"
variant "$work/tail.log" 0 2
# Lines that end in CR LF, as Windows programs end them: so does the added
# line, and the line feed that comes first when the output ends inside a line.
line_end=$'\r\n'
sed 's/$/\r/' "$fixtures/example_build_gcc.log" > "$work/crlf.log"
variant "$work/crlf.log" 0 2
printf 'a.c:1:1: fatal error: x.h: No such file or directory\r\nno line end' > "$work/crlf_tail.log"
variant "$work/crlf_tail.log" 0 2
line_end=$'\n'
# Far more than a pipe holds, so that the command waits on a full pipe.
for _ in $(seq 3000); do cat "$fixtures/example_build_gcc.log"; done > "$work/big.log"
variant "$work/big.log" 0 2

# A command that cannot be started: the line says why, and nothing else
# comes. PROGRAM:REASON, the system's words where they are known.
if [ -z "$emulator" ]; then
  printf '#!/bin/sh\n' > "$work/bin/not-executable"
  chmod 644 "$work/bin/not-executable"
  cannot_run=("no-such-program:No such file or directory" "not-executable:Permission denied")
else
  cannot_run=("no-such-program:.+")
fi
if [ -n "${VSDIAG_TEST_EMULATED:-}" ]; then
  # qemu-user runs posix_spawn as a fork and an exec, so that a command
  # which cannot start looks like one that exited with status 127.
  echo "skipped under the emulator: commands that cannot be started"
  cannot_run=()
fi
for form in "${forms[@]}"; do
  for entry in "${cannot_run[@]}"; do
    name=${entry%%:*} reason=${entry#*:}
    status=$(run "$form" "$name" -k)
    [ "$status" = 1 ] || fail "$name, $form: status $status"
    grep -Eq "^vsdiag-run: error: cannot run $name: $reason$" "$work/out" &&
      [ "$(wc -l < "$work/out")" = 1 ] || fail "$name, $form: [$(cat "$work/out")]"
  done
done

# The PATH search goes on where execvp goes on and stops where it stops.
# Each row: what stands before the folder that holds the program, and
# whether the program then runs (ran) or the error that stops the search.
# Where the system's own search can be asked (env, through glibc's execvp),
# it must agree; the errors that no folder here gives are injected.
if [ -z "$emulator" ] && [ -z "${VSDIAG_TEST_EMULATED:-}" ]; then
  mkdir -p "$work/path/bin" "$work/path/folder/prog" "$work/path/cwd"
  printf '#!/bin/sh\necho ran\n' > "$work/path/bin/prog"
  cp "$work/path/bin/prog" "$work/path/cwd/prog"
  chmod 755 "$work/path/bin/prog" "$work/path/cwd/prog"
  printf '#!/bin/sh\n' > "$work/path/not-a-folder"
  ln -s loop "$work/path/loop"
  long=$(printf '/x%.0s' $(seq 2048))    # 4096 bytes: not a path at all
  nearly=/$(printf 'y%.0s' $(seq 4090))  # a path, but too long with /prog
  component=$work/path/$(printf 'z%.0s' $(seq 300))
  bin=$work/path/bin
  path_cases=(
    "$long:$bin|ran"
    "$nearly:$bin|File name too long"
    "$component:$bin|File name too long"
    "$work/path/missing:$bin|ran"
    "$work/path/not-a-folder:$bin|ran"
    "$work/path/folder:$bin|ran"
    "$work/path/folder|Permission denied"
    "$work/path/loop:$bin|Too many levels of symbolic links"
    ":$work/path/missing|ran"
    "$work/path/missing|No such file or directory"
    "$work/path/missing:$work/path/not-a-folder|Not a directory"
    "$work/path/not-a-folder:$long|Not a directory"
    "$work/path/folder:$work/path/missing|Permission denied"
  )
  injected_cases=(
    "$work/ETIMEDOUT:$bin|ran"
    "$work/ESTALE:$bin|ran"
    "$work/ENODEV:$bin|ran"
    "$work/ESTALE|Stale file handle"
    "$work/ETIMEDOUT:$work/path/missing|No such file or directory"
    "$work/EIO:$bin|Input/output error"
  )
  # The empty entry is the current folder, which holds the program too.
  path_case() { # PRELOAD PATH EXPECTED: vsdiag-run prog, in the folder cwd
    local preload=$1 path=$2 expected=$3 got oracle
    got=$(cd "$work/path/cwd" && LD_PRELOAD=$preload timeout "$limit" env PATH="$path" "$work/vsdiag-run" prog < /dev/null)
    got=${got#vsdiag-run: error: cannot run prog: }
    [ "$got" = "$expected" ] || fail "PATH ${path:0:60}...: [$got], not [$expected]"
    [ -n "$preload" ] && return
    oracle=$(cd "$work/path/cwd" && LC_ALL=C timeout "$limit" env PATH="$path" "$(command -v env)" prog 2>&1 < /dev/null)
    oracle=${oracle#*env: \'prog\': }
    [ "$oracle" = "$expected" ] || fail "PATH ${path:0:60}...: the system's search gives [$oracle]"
  }
  for entry in "${path_cases[@]}"; do path_case "" "${entry%|*}" "${entry##*|}"; done
  if [ -n "${VSDIAG_EXEC_ERRORS_PRELOAD:-}" ]; then
    for entry in "${injected_cases[@]}"; do path_case "$VSDIAG_EXEC_ERRORS_PRELOAD" "${entry%|*}" "${entry##*|}"; done
  else
    echo "skipped: the PATH errors that need an injected execv (no VSDIAG_EXEC_ERRORS_PRELOAD)"
  fi
fi

# On Windows a batch file named with its extension runs through cmd.exe, as
# CreateProcess runs one, and its status comes back; named without it, it
# is not found, and neither is a cmd.exe builtin, which needs cmd /c.
if [ -n "$emulator" ]; then
  printf '@echo b.c:3:1: warning: w\r\n@exit /b %%1\r\n' > "$work/b.bat"
  cp "$work/b.bat" "$work/c.cmd"
  for entry in "b.bat 0:0" "c.cmd 0:0" "b.bat 3:1"; do
    status=$(run direct ${entry%:*})
    [ "$status" = "${entry#*:}" ] && [ "$(head -n 1 "$work/out" | tr -d '\r')" = "b.c(3,1) : warning: w" ] ||
      fail "batch file ${entry%:*}: status $status, [$(cat "$work/out")]"
  done
  for command in "b 0" "echo x"; do
    status=$(run direct $command)
    [ "$status" = 1 ] && grep -q "cannot run ${command% *}: " "$work/out" ||
      fail "$command: status $status, [$(cat "$work/out")]"
  done
fi

# Arguments reach the command unchanged; the added line shows them on one
# line, and no rule rewrites it whatever they hold.
printf 'compiling a.c\n' > "$work/build.log"
if [ -z "$emulator" ]; then
  arguments=(-k "a b" 'q"uote' "it's" '&|<>^%' '' $'tab\there' 'x: warning: y' 'error:' 'a.c:1:2: fatal error: z')
  status=$(VSDIAG_STAND_IN_ARGUMENTS=1 VSDIAG_STAND_IN_STATUS=3 run direct make "${arguments[@]}")
  {
    printf 'argument: %s\n' "${arguments[@]}"
    printf 'compiling a.c\n'
    printf '%s\n' "vsdiag-run: error: make -k a b q\"uote it's &|<>^%  tab here x: warning: y error: a.c:1:2: fatal error: z exited with status 3"
  } > "$work/expected"
  [ "$status" = 1 ] || fail "arguments: status $status"
  cmp -s "$work/out" "$work/expected" || { fail "arguments:"; diff "$work/expected" "$work/out"; }
else
  # cmd.exe takes the line apart as it would for make alone: what reaches
  # make must be the same with vsdiag-run in front.
  line='make -k "a b" "q""uote" "&|<>^" ^& x^|y 100%% "" tab	here'
  printf '@echo off\r\n%s\r\n' "$line" > "$work/alone.cmd"
  (cd "$work" && VSDIAG_STAND_IN_ARGUMENTS=1 VSDIAG_STAND_IN_STATUS=0 timeout "$limit" \
    $emulator cmd /Q /C alone.cmd) < /dev/null > "$work/alone" 2>&1
  grep -q '^argument: a b$' "$work/alone" || fail "arguments: make alone got [$(cat "$work/alone")]"
  # vsdiag-run's own name, plain and quoted with a blank in it.
  mkdir "$work/tools dir"
  cp "$run" "$work/tools dir/vsdiag-run.exe"
  for batch_program in vsdiag-run '"tools dir\vsdiag-run.exe"'; do
    status=$(VSDIAG_STAND_IN_ARGUMENTS=1 VSDIAG_STAND_IN_STATUS=0 run batch "$line")
    [ "$status" = 0 ] || fail "arguments, $batch_program: status $status"
    cmp -s "$work/out" "$work/alone" || { fail "arguments through cmd, $batch_program:"; diff "$work/alone" "$work/out"; }
  done
  unset batch_program
  # cmd.exe leaves the blank before a redirection in the command line: the
  # added line shows none.
  cp "$fixtures/recipe_link_error.log" "$work/build.log"
  status=$(VSDIAG_STAND_IN_STATUS=2 run batch make -k '<nul')
  expect_run "a redirection after the command" "$status" 2
fi

# Options come before the command, as timeout and env take them: --help
# and --version print on standard output with status 0; an unknown option
# is refused on standard error with status 2, and nothing is run; after
# "--" (quoted too, through cmd.exe) a command whose name starts with '-'
# runs; options after the command are the command's.
usage_line='usage: vsdiag-run [--] COMMAND [ARGUMENT...]'
options() { # STATUS ARGUMENT...: vsdiag-run ARGUMENT... must end with STATUS
  local expected=$1 status
  shift
  status=$(cd "$work" && timeout "$limit" $program "$@" < /dev/null > out 2> err; echo $?)
  tr -d '\r' < "$work/err" > "$work/err.lf"
  [ "$status" = "$expected" ] || fail "vsdiag-run $*: status $status, not $expected"
}
options 0 --help
[ "$(head -n 1 "$work/out")" = "$usage_line" ] && grep -q '^  --  ' "$work/out" && [ ! -s "$work/err" ] ||
  fail "--help: [$(cat "$work/out")] [$(cat "$work/err")]"
options 0 --version -x
[ "$(cat "$work/out")" = "vsdiag-run ${VSDIAG_VERSION:?the version to expect}" ] && [ ! -s "$work/err" ] ||
  fail "--version: [$(cat "$work/out")] [$(cat "$work/err")]"
for option in -x --verbose --help=x; do
  options 2 "$option" make -k
  [ ! -s "$work/out" ] && [ "$(cat "$work/err.lf")" = "$(printf "vsdiag-run: unknown option '%s'\n%s" "$option" "$usage_line")" ] ||
    fail "$option: [$(cat "$work/out")] [$(cat "$work/err")]"
done
if [ -z "$emulator" ]; then cp "$stand_in" "$work/bin/-make"; else cp "$stand_in" "$work/-make.exe"; fi
cp "$fixtures/example_build_gcc.log" "$work/build.log"
for form in "${forms[@]}"; do
  separators=(--)
  [ "$form" = batch ] && separators+=('"--"')
  for separator in "${separators[@]}"; do
    status=$(VSDIAG_STAND_IN_STATUS=0 run "$form" "$separator" -make -k)
    expect_run "$separator -make, $form" "$status" 0
  done
done
status=$(VSDIAG_STAND_IN_ARGUMENTS=1 VSDIAG_STAND_IN_STATUS=0 run direct make --version -- -x)
grep -q '^argument: --version$' "$work/out" && grep -q '^argument: --$' "$work/out" &&
  grep -q '^argument: -x$' "$work/out" || fail "options after the command: [$(head -n 4 "$work/out")]"

# A reader that goes away early ends vsdiag-run as it ends vsdiag: by
# SIGPIPE, or where SIGPIPE is ignored with status 2 and one complaint.
if [ -z "$emulator" ]; then
  cp "$work/big.log" "$work/build.log"
  for pipe_signal in default ignore; do
    alone=$(cd "$work" && timeout "$limit" env --$pipe_signal-signal=PIPE ./vsdiag < build.log 2> alone.err |
            head -c 10 > /dev/null; echo "${PIPESTATUS[0]}")
    status=$(cd "$work" && VSDIAG_STAND_IN_STATUS=0 timeout "$limit" env --$pipe_signal-signal=PIPE \
               ./vsdiag-run make -k < /dev/null 2> run.err | head -c 10 > /dev/null; echo "${PIPESTATUS[0]}")
    [ "$status" = "$alone" ] || fail "reader gone, SIGPIPE $pipe_signal: status $status, vsdiag's $alone"
    [ "$(cat "$work/run.err")" = "$(sed 's/^vsdiag:/vsdiag-run:/' "$work/alone.err")" ] ||
      fail "reader gone, SIGPIPE $pipe_signal: [$(cat "$work/run.err")]"
  done
  status=$(cd "$work" && ./vsdiag-run 2> run.err > out; echo $?)
  [ "$status" = 2 ] && grep -qxF "$usage_line" "$work/run.err" && [ ! -s "$work/out" ] ||
    fail "no command: status $status, [$(cat "$work/run.err")]"
fi

# A cancelled build. vsdiag-run starts in a session of its own, with no
# terminal, as an IDE or a CI job starts it; each command writes its ID (and
# its child's) to a file first, and the signal goes only once that is there,
# and for a writing command once its first line is out.
if [ -z "$emulator" ]; then
  # Whether process PID has ended: gone from the process list, or a zombie
  # that nobody reaps.
  gone() {
    local state
    state=$(ps -o stat= -p "$1" 2> /dev/null) || return 0
    [[ $state == Z* ]]
  }
  # await CONDITION...: true once CONDITION holds; a generous bound, for a hang.
  await() {
    local i
    for ((i = 0; i < 10 * limit; i++)); do
      "$@" && return 0
      sleep 0.1
    done
    return 1
  }
  all_gone() {
    local pid
    for pid in "$@"; do gone "$pid" || return 1; done
  }
  started() { [ -s "$work/command.pid" ]; }
  writing() { started && [ -s "$work/out" ]; }
  # Reaped by vsdiag-run, not only ended: vsdiag-run knows of its end.
  ended() { started && ! ps -p "$(cat "$work/command.pid")" > /dev/null; }
  declare -A commands=(
    [quiet]='echo $$ > command.pid; sleep 300'
    [writing]='echo $$ > command.pid; while :; do echo "a.c:1:1: warning: w"; sleep 0.01; done'
    # A compiler that make started: it holds the pipe and does not ignore
    # the signals, as a background job of sh does.
    [grandchild]='env --default-signal=INT,QUIT sleep 300 & echo $! > grandchild.pid; echo $$ > command.pid; wait'
    # One that ignores them and outlives the command, or the build's end.
    [stubborn]='(trap "" TERM HUP INT; exec sleep 300) & echo $! > grandchild.pid; echo $$ > command.pid; wait'
    [done]='(trap "" TERM HUP INT; exec sleep 300) & echo $! > grandchild.pid; echo $$ > command.pid; echo started'
  )
  declare -A readiness=([quiet]=started [writing]=writing [grandchild]=started [stubborn]=started [done]=ended)
  declare -A numbers=([TERM]=15 [HUP]=1 [INT]=2)
  # cancel SIGNAL TARGET KIND: runs vsdiag-run sh -c with the KIND of
  # command and sends SIGNAL to vsdiag-run (TARGET alone) or its process
  # group (group) once the command is ready; prints vsdiag-run's status.
  cancel() {
    local sig=$1 target=$2 kind=$3 run_pid run
    rm -f "$work/command.pid" "$work/grandchild.pid" "$work/out"
    (cd "$work" && exec timeout "$limit" env --default-signal=INT,QUIT,TERM,HUP setsid \
       ./vsdiag-run sh -c "${commands[$kind]}" < /dev/null > out 2> err) &
    run_pid=$!
    await "${readiness[$kind]}" || fail "SIG$sig, $kind: the command never got going"
    run=$(pgrep -P "$run_pid")  # timeout's child
    [ "$target" = group ] && run=-$run
    kill -"$sig" -- "$run"
    wait "$run_pid"
    echo $?
  }
  # cancelled NAME STATUS ENDING [SIGNAL]: vsdiag-run's status, that of
  # a death by SIGNAL (SIGTERM unless given), and last line, and what it
  # printed on standard error.
  cancelled() {
    local want=$((128 + ${numbers[${4:-TERM}]}))
    [ "$2" = "$want" ] || fail "$1: status $2, not $want"
    tail -n 1 "$work/out" | grep -q ": error: sh -c .* $3$" || fail "$1: last line [$(tail -n 1 "$work/out")]"
    [ ! -s "$work/err" ] || fail "$1: [$(cat "$work/err")]"
  }
  for sig in TERM HUP INT; do
    words="signal ${numbers[$sig]} (SIG$sig)"
    ending="was cancelled by $words: it was killed by $words"
    for target in alone group; do
      for kind in quiet writing grandchild; do
        name="SIG$sig to vsdiag-run $target, $kind command"
        status=$(cancel "$sig" "$target" "$kind")
        pids=$(cat "$work/command.pid" "$work/grandchild.pid" 2> /dev/null | tr '\n' ' ')
        # shellcheck disable=SC2086
        await all_gone $pids || { fail "$name: still running: $(ps -o pid=,args= -p "${pids// /,}")"; kill $pids; }
        cancelled "$name" "$status" "$ending" "$sig"
      done
    done
    # A process that ignores the signal keeps the pipe open: vsdiag-run
    # ends once nothing that can still end of the signal holds it, and
    # says so.
    for kind in stubborn done; do
      name="SIG$sig to vsdiag-run, $kind grandchild"
      status=$(cancel "$sig" alone "$kind")
      grandchild=$(cat "$work/grandchild.pid")
      gone "$grandchild" && fail "$name: the grandchild did not hold the pipe"
      kill -KILL "$grandchild"
      ending="was cancelled by $words: it was killed by $words, its output still open"
      [ "$kind" = done ] && ending="was cancelled by $words: it exited with status 0, its output still open"
      cancelled "$name" "$status" "$ending" "$sig"
    done
  done
fi

# In the foreground of a terminal, script(1)'s: the command stays in
# vsdiag-run's process group, so that the terminal's Ctrl+C reaches it from
# there, and what a process sends vsdiag-run goes to the command itself.
if [ -z "$emulator" ] && command -v script > /dev/null; then
  mkfifo "$work/keys"
  for key in Ctrl+C SIGTERM; do
    name="in a terminal, $key"
    rm -f "$work/command.pid" "$work/out"
    (exec 3<> "$work/keys"; cd "$work" && SHELL=/bin/sh exec timeout "$limit" script -qec \
       "exec env --default-signal=INT,QUIT,TERM,HUP ./vsdiag-run sh -c 'echo \$\$ > command.pid; sleep 300'" \
       /dev/null <&3 > out 2> err) &
    await started || fail "$name: the command never got going"
    command=$(cat "$work/command.pid")
    run=$(ps -o ppid= -p "$command" | tr -d ' ')
    [ "$(ps -o pgid= -p "$command")" = "$(ps -o pgid= -p "$run")" ] || fail "$name: the command has a group of its own"
    if [ "$key" = Ctrl+C ]; then
      printf '\003' > "$work/keys"
      ending="was cancelled by signal 2 (SIGINT): it was killed by signal 2 (SIGINT)"
      sig=INT
    else
      kill -TERM "$run"
      # The command's sleep, which got no signal, holds the output.
      ending="was cancelled by signal 15 (SIGTERM): it was killed by signal 15 (SIGTERM), its output still open"
      sig=TERM
    fi
    wait "$!"
    status=$?
    await all_gone "$command" || { fail "$name: still running"; kill "$command"; }
    tr -d '\r' < "$work/out" > "$work/out.lf"
    mv "$work/out.lf" "$work/out"
    cancelled "$name" "$status" "$ending" "$sig"
  done
fi

# A tree stopped in a terminal (as by Ctrl+Z, which script's orphaned
# group would not act on), then SIGTERM and SIGCONT to vsdiag-run: the
# group goes on, so that the shell's kill reaches its stopped sleep, and
# the run ends as cancelled.
if [ -z "$emulator" ] && command -v script > /dev/null && [ -d /proc/self ]; then
  name="in a terminal, a stopped tree cancelled"
  rm -f "$work/command.pid" "$work/out" "$work/keys"
  mkfifo "$work/keys"
  printf '%s\n' 'trap '"'"'kill $c; wait $c; exit 3'"'"' TERM' 'sleep 300 & c=$!' 'echo $$ $c > command.pid' 'wait' \
    > "$work/tree.sh"
  (exec 3<> "$work/keys"; cd "$work" && SHELL=/bin/sh exec timeout "$limit" script -qec \
     "exec env --default-signal=INT,QUIT,TERM,HUP ./vsdiag-run sh -c '. ./tree.sh'" /dev/null <&3 > out 2> err) &
  await started || fail "$name: the command never got going"
  read -r command sleeper < "$work/command.pid"
  sleeping() { [ "$(cat "/proc/$sleeper/comm" 2> /dev/null)" = sleep ]; }
  await sleeping || fail "$name: no sleep"
  run=$(ps -o ppid= -p "$command" | tr -d ' ')
  script_pid=$(ps -o ppid= -p "$run" | tr -d ' ')
  kill -STOP -- "-$(ps -o pgid= -p "$run" | tr -d ' ')"
  kill -TERM "$run"
  kill -CONT "$run"
  # script stops itself when it sees its child stopped, as a shell's job
  # would be shown: it is continued too, until it has ended.
  script_gone() { kill -CONT "$script_pid" 2> /dev/null; ! kill -0 "$script_pid" 2> /dev/null; }
  await script_gone || fail "$name: script never ended"
  wait "$!"
  status=$?
  tr -d '\r' < "$work/out" > "$work/out.lf"
  mv "$work/out.lf" "$work/out"
  await all_gone "$command" "$sleeper" || { fail "$name: still running"; kill -KILL "$command" "$sleeper"; }
  cancelled "$name" "$status" "was cancelled by signal 15 (SIGTERM): it exited with status 3" TERM
fi

# Started in the background of an interactive shell and brought to the
# foreground with fg, as users of job control do: the command, in a group
# of its own, is stopped by the terminal as it reads; vsdiag-run, now in
# the foreground, hands the terminal to the command's group and lets it go
# on, so that what is typed reaches it and Ctrl+C ends it. The shell's
# home and history are in the work folder: an interactive bash writes its
# history when it exits, by default into the user's ~/.bash_history.
if [ -z "$emulator" ] && command -v script > /dev/null && [ -z "${VSDIAG_TEST_EMULATED:-}" ]; then
  for key in text Ctrl+C bg; do
    name="fg in an interactive shell, then $key"
    rm -f "$work/command.pid" "$work/out" "$work/keys"
    mkfifo "$work/keys"
    (exec 3<> "$work/keys"; cd "$work" && SHELL=/bin/sh exec timeout "$limit" script -qec \
       "env -i PATH='$PATH' TERM=dumb PS1='$ ' HOME='$work' HISTFILE='$work/bash_history' bash --norc --noprofile -i" /dev/null <&3 > out 2> err) &
    shell_job=$!
    printf '%s\n' "./vsdiag-run sh -c 'echo \$\$ > command.pid; read x; echo got \$x' &" > "$work/keys"
    await started || fail "$name: the command never got going"
    command=$(cat "$work/command.pid")
    if [ "$key" = bg ]; then
      # Stopped by the terminal as its command read it, then bg: the
      # command goes on, is stopped again, and vsdiag-run with it; then fg.
      run=$(ps -o ppid= -p "$command" | tr -d ' ')
      stopped() { case $(ps -o stat= -p "$run") in T*) return 0 ;; esac; return 1; }
      await stopped || fail "$name: vsdiag-run never stopped"
      printf 'bg\n' > "$work/keys"
    fi
    printf 'fg\n' > "$work/keys"
    holds_terminal() { [ "$(ps -o tpgid= -p "$command" | tr -d ' ')" = "$(ps -o pgid= -p "$command" | tr -d ' ')" ]; }
    await holds_terminal || fail "$name: the terminal never went to the command's group"
    if [ "$key" != Ctrl+C ]; then
      printf 'hello\n' > "$work/keys"
      expected=("got hello" "status=0")
    else
      printf '\003' > "$work/keys"
      expected=("vsdiag-run: error: sh -c echo \$\$ > command.pid; read x; echo got \$x was cancelled by signal 2 (SIGINT): it was killed by signal 2 (SIGINT)" "status=130")
    fi
    await all_gone "$command" || { fail "$name: the command still runs"; kill -KILL "$command"; }
    printf 'echo status=$?\nexit\n' > "$work/keys"
    wait "$shell_job"
    grep -qxF fg "$work/bash_history" || fail "$name: the shell's history is not in the work folder"
    rm -f "$work/bash_history"
    tr -d '\r' < "$work/out" | sed 's/^\^C//' > "$work/out.lf"
    for line in "${expected[@]}"; do
      grep -qxF -- "$line" "$work/out.lf" || fail "$name: no line [$line] in [$(cat "$work/out.lf")]"
    done
  done
fi

# vsdiag-run killed: on Linux make gets SIGTERM and stops what it runs.
if [ -z "$emulator" ] && [ "$(uname -s)" = Linux ]; then
  mkdir "$work/killed"
  printf 'out.o:\n\t@touch $@; echo compiling; echo $$$$ > recipe.pid; exec sleep 300\n' > "$work/killed/Makefile"
  (cd "$work/killed" && PATH=${PATH#"$work/bin:"} exec setsid ../vsdiag-run make < /dev/null > out 2>&1) &
  await grep -q compiling "$work/killed/out" || fail "SIGKILL: make never got going"
  recipe=$(cat "$work/killed/recipe.pid")
  real_make=$(ps -o ppid= -p "$recipe" | tr -d ' ')
  run_pid=$(ps -o ppid= -p "$real_make")
  kill -KILL "$run_pid"
  wait "$!" 2> /dev/null
  await all_gone "$real_make" "$recipe" || { fail "SIGKILL: still running: $(ps -o pid=,args= -p "$real_make,$recipe")"; kill "$real_make" "$recipe"; }
fi

# paced [CTRL_C]: the stand-in writes each line of the log only when told
# to, and each must come out before the next is asked for. With CTRL_C, a
# SIGINT goes to vsdiag-run's whole process group after a few lines: the
# command dies of it, vsdiag-run passes on what it printed and says so.
paced() {
  local ctrl_c=${1:-} launcher expected=() got i=0 status
  cp "$fixtures/example_build_gcc.log" "$work/build.log"
  vsdiag_alone > /dev/null
  mapfile -t expected < "$work/expected"
  if [ -z "$emulator" ]; then
    # As a terminal's foreground job: SIGINT not ignored, in a group of its own.
    launcher="env --default-signal=INT,QUIT setsid ./vsdiag-run"
  else
    launcher=$program
  fi
  cd "$work" || return
  coproc child { VSDIAG_STAND_IN_PACED=1 VSDIAG_STAND_IN_STATUS=2 exec timeout "$limit" $launcher make -k; }
  cd - > /dev/null || return
  # Bash closes a coprocess's descriptors once it has reaped it, which can
  # be before its last line is read: read and write through copies, and
  # close bash's write end so that only the copy keeps the input open.
  local from to pid=$child_PID
  exec {from}<&"${child[0]}" {to}>&"${child[1]}"
  eval "exec ${child[1]}>&-"
  for i in "${!expected[@]}"; do
    if [ -n "$ctrl_c" ] && [ "$i" = 5 ]; then
      kill -INT -- "-$(pgrep -P "$pid")"
      break
    fi
    echo go >&"$to"
    IFS= read -r got <&"$from" || { fail "paced: output ended before line $i"; break; }
    [ "$got" = "${expected[i]}" ] || { fail "paced: line $i is [$got], not [${expected[i]}]"; break; }
  done
  # The end of the input lets the stand-in finish, so with Ctrl+C it stays
  # open until the output ends: the command must die of the signal, which
  # vsdiag-run passes on a moment after it got it.
  [ -n "$ctrl_c" ] || exec {to}>&-
  got=$(cat <&"$from")
  [ -z "$ctrl_c" ] || exec {to}>&-
  exec {from}<&-
  wait "$pid"
  status=$?
  if [ -n "$ctrl_c" ]; then
    [ "$got" = "vsdiag-run: error: make -k was cancelled by signal 2 (SIGINT): it was killed by signal 2 (SIGINT)" ] ||
      fail "Ctrl+C: then [$got]"
    [ "$status" = 130 ] || fail "paced $ctrl_c: status $status"
  else
    [ "$got" = "vsdiag-run: error: make -k exited with status 2" ] || fail "paced: then [$got]"
    [ "$status" = 1 ] || fail "paced: status $status"
  fi
}
paced
[ -z "$emulator" ] && paced ctrl_c

[ "$failed" = 0 ] && echo "ok: vsdiag-run"
exit "$failed"
