#!/usr/bin/env bash
# The recipes that keep a failed build from showing as a success, run as a
# user runs them, with a stand-in for make that replays a captured log and
# exits with make's status:
#   POSIX shell:  { make -k 2>&1 || echo "Makefile:1: error: make failed with status $?"; } | vsdiag
#   cmd.exe:      cmd /v:on /c "make -k 2>&1 & if !errorlevel! neq 0 echo Makefile:1: error: make failed with status !errorlevel!" | vsdiag
# In cmd.exe, "if errorlevel 1" means "1 or more" and misses the negative
# statuses of a crash, of Ctrl+C (-1073741510) and of programs that return
# -1; /v:on makes !errorlevel! expand when the "if" runs, where
# %errorlevel% would be expanded before make ran. Wine's cmd (8.0) runs
# what follows || and && whatever the status, so || would add the line to
# a clean build there. The cmd.exe form is run from a batch file as cmd /c
# runs it, and from a batch file written the way MSBuild's Exec task writes
# one (which Visual Studio's Makefile projects use too). A failed build
# must end with a non-zero status and a rewritten line giving make's
# status, a clean one with status 0 and nothing added; every other line is
# checked by check_rewrites.sh.
# usage: recipe_test.sh VSDIAG MAKE_STAND_IN FIXTURES_DIR [EMULATOR]
# Without EMULATOR the POSIX form runs under bash and sh, or on Windows
# (Git Bash, MSYS2) the cmd.exe forms under the real cmd; with one (wine)
# the cmd.exe forms run under its cmd.
set -u
vsdiag=$1 stand_in=$2 fixtures=$3 emulator=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
limit=${VSDIAG_TEST_LIMIT:-120}  # seconds; only a hang comes near it
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

case $(uname -s) in
  MINGW* | MSYS* | CYGWIN*) native_cmd=1 ;;
  *) native_cmd= ;;
esac

if [ -z "$emulator" ] && [ -z "$native_cmd" ]; then
  mkdir "$work/bin"
  cp "$stand_in" "$work/bin/make"
  cp "$vsdiag" "$work/bin/vsdiag"
  forms=(bash sh)
else
  cp "$stand_in" "$work/make.exe"
  cp "$vsdiag" "$work/vsdiag.exe"
  recipe='cmd /v:on /c "make -k 2>&1 & if !errorlevel! neq 0 echo Makefile:1: error: make failed with status !errorlevel!" | vsdiag'
  printf '@echo off\r\n%s\r\n' "$recipe" > "$work/recipe.cmd"
  printf 'setlocal\r\nset errorlevel=dummy\r\nset errorlevel=\r\n%s\r\nexit %%errorlevel%%\r\n' \
    "$recipe" > "$work/exec.cmd"
  forms=(cmd exec)
  # Git Bash and MSYS2 would turn /c into a path on the way to cmd.
  export MSYS_NO_PATHCONV=1 MSYS2_ARG_CONV_EXCL='*'
fi

# failure_line FORM STATUS: what the recipe's added line must look like.
failure_line() {
  case $1 in
    # A POSIX status is 0 to 255: -1 comes back as 255.
    bash | sh) echo "^Makefile\\(1\\) : error: make failed with status $(($2 & 255))\$" ;;
    # cmd.exe keeps the blank before the pipe sign in what it runs on the left.
    *) echo "^Makefile\\(1\\) : error: make failed with status $2 ?"$'\r'"\$" ;;
  esac
}

# run FORM: runs the recipe in $work with output to $work/out.log; prints
# the exit status.
run() {
  local status
  case $1 in
    bash | sh) (cd "$work" && PATH="$work/bin:$PATH" timeout "$limit" "$1" -c \
                  '{ make -k 2>&1 || echo "Makefile:1: error: make failed with status $?"; } | vsdiag') \
                  < /dev/null > "$work/out.log" ;;
    cmd) (cd "$work" && timeout "$limit" $emulator cmd /c recipe.cmd) < /dev/null > "$work/out.log" ;;
    exec) (cd "$work" && timeout "$limit" $emulator cmd /Q /C exec.cmd) < /dev/null > "$work/out.log" ;;
  esac
  status=$?
  echo "$status"
}

# variant NAME LOG MAKE_STATUS
variant() {
  local name=$1 log=$2 make_status=$3 form status problem
  cp "$fixtures/$log" "$work/build.log"
  for form in "${forms[@]}"; do
    problem=
    status=$(VSDIAG_STAND_IN_LOG=build.log VSDIAG_STAND_IN_STATUS=$make_status run "$form")
    local lines
    lines=$(wc -l < "$work/out.log")
    if [ "$status" = 124 ]; then
      problem="did not end"
    elif [ "$make_status" -ne 0 ]; then
      # Every line of the log as vsdiag writes it, then the added one.
      head -n $((lines - 1)) "$work/out.log" > "$work/body.log"
      if [ "$status" -eq 0 ]; then
        problem="status 0 for a failed build"
      elif ! tail -n 1 "$work/out.log" | grep -Eq -- "$(failure_line "$form" "$make_status")"; then
        problem="last line [$(tail -n 1 "$work/out.log")] does not give make's status $make_status"
      elif ! checked=$(bash "$here/check_rewrites.sh" "$work/build.log" "$work/body.log" 0 0); then
        problem=$checked
      fi
    else
      if [ "$status" -ne 0 ]; then
        problem="status $status for a clean build"
      elif ! checked=$(bash "$here/check_rewrites.sh" "$work/build.log" "$work/out.log" 0 0); then
        problem="$checked (nothing may be added)"
      fi
    fi
    if [ -n "$problem" ]; then
      echo "FAIL: $name, $form: $problem"
      failed=1
    else
      echo "ok: $name, $form: status $status, $lines lines"
    fi
  done
}

# Real logs with make's own statuses, and the statuses of a make that
# crashed, was stopped by Ctrl+C or returned -1 (on Windows: -1073741510 is
# 0xC000013A, STATUS_CONTROL_C_EXIT).
variant compile_errors example_build_gcc.log 2
variant missing_header recipe_missing_header.log 2
variant link_error recipe_link_error.log 2
variant clean recipe_clean.log 0
variant status_1 recipe_missing_header.log 1
variant status_255 recipe_link_error.log 255
variant status_minus_1 recipe_link_error.log -1
variant ctrl_c recipe_link_error.log -1073741510
exit "$failed"
