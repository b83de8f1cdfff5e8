#!/usr/bin/env bash
# examples/Makefile with GNU make for Windows alone, as MinGW's mingw32-make
# runs it when no sh.exe is on PATH: its recipes in cmd.exe, compilers
# named as MinGW-w64 names them (gcc.exe, g++.exe; no cc.exe). Stand-ins
# for the compilers say what they were given and fail, as a broken build's
# compilers do. Checks that make -k runs every compile with gcc and g++,
# lib/'s in lib/ by the sub-make ($(MAKE) -C lib "CC=$(CC)"), which says
# which folder it entered and which rule it lacks, and so does make -k -B
# with out/ there, through vsdiag-run too, which lists the sub-make's
# error and whose added line ends in CR LF as make's own lines do there,
# and that clean removes out/, twice.
# usage: example_make_test.sh MINGW32_MAKE STAND_IN VSDIAG_RUN EXAMPLES_DIR EMULATOR
# MINGW32_MAKE is what tests/windows/build_make.sh builds; without it the
# test is skipped (status 77). Runs in a Wine prefix of its own, made in a
# scratch folder and removed with it.
set -u
make_exe=$1 stand_in=$2 run=$3 examples=$4 emulator=$5
[ -f "$make_exe" ] || { echo "SKIP: no GNU make for Windows (tests/windows/build_make.sh DIR, then -DVSDIAG_WINDOWS_MAKE=DIR/mingw32-make.exe)"; exit 77; }
limit=${VSDIAG_TEST_LIMIT:-300}  # seconds; only a hang comes near it
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No menus or file types of the new prefix in the user's home.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

mkdir "$work/bin" "$WINEPREFIX"
cp "$make_exe" "$work/bin/mingw32-make.exe"
cp "$stand_in" "$work/bin/gcc.exe"
cp "$stand_in" "$work/bin/g++.exe"
cp "$run" "$work/bin/vsdiag-run.exe"
cp -R "$examples" "$work/examples"
rm -rf "$work/examples/out"
: > "$work/compiler.log"
timeout "$limit" $emulator wineboot --init > /dev/null 2>&1

# in_cmd NAME COMMAND: runs COMMAND in cmd.exe from a batch file, in the
# examples' folder, with only Windows' own folders and the programs above on
# PATH; its standard output in $work/NAME.log. Prints its status.
in_cmd() {
  local bin examples_dir
  bin=$(cd "$work" && $emulator winepath -w bin 2>/dev/null | tr -d '\r')
  examples_dir=$(cd "$work" && $emulator winepath -w examples 2>/dev/null | tr -d '\r')
  printf '@echo off\r\nset PATH=%s;C:\\windows\\system32;C:\\windows\r\nset VSDIAG_STAND_IN_LOG=%s\\..\\compiler.log\r\nset VSDIAG_STAND_IN_STATUS=1\r\nset VSDIAG_STAND_IN_ARGUMENTS=1\r\ncd /d %s\r\n%s\r\nexit %%errorlevel%%\r\n' \
    "$bin" "$bin" "$examples_dir" "$2" > "$work/$1.cmd"
  (cd "$work" && timeout "$limit" $emulator cmd /c "$1.cmd") < /dev/null > "$work/$1.log" 2> "$work/$1.err"
  echo $?
}

status=$(in_cmd build "mingw32-make -k 2>&1")
[ "$status" = 2 ] || fail "mingw32-make -k: status $status, expected 2"
for want in '^gcc -Wall -Wextra -fdiagnostics-color=never -c src/geometry\.c -o out/geometry\.o' \
            '^g\+\+ -Wall -Wextra -fdiagnostics-color=never -std=c\+\+17 -c src/units\.cpp -o out/units\.o' \
            '^argument: src/config\.c' '^argument: src/report\.c' '\[Makefile:[0-9]+: report\] Error 1' \
            '^mingw32-make -C lib "CC=gcc"' "^mingw32-make\\[1\\]: Entering directory '[A-Za-z]:/.*/examples/lib'" \
            '^gcc -Wall -Wextra -fdiagnostics-color=never -c src/stats\.c -o \.\./out/stats\.o' '^argument: src/stats\.c' \
            "^mingw32-make\\[1\\]: \\*\\*\\* No rule to make target 'src/table\\.c', needed by 'table'\\." \
            '^mingw32-make: \*\*\* \[Makefile:[0-9]+: lib\] Error 2'; do
  grep -Eq -- "$want" "$work/build.log" || fail "make -k printed no line [$want]"
done
errors=$(grep -c '^mingw32-make: \*\*\* \[Makefile:[0-9]*: [a-z]*\] Error 1' "$work/build.log")
[ "$errors" = 4 ] || fail "make -k: $errors failed targets, expected 4"
! grep -Eq 'process_begin|CreateProcess|not found|not recognized' "$work/build.log" ||
  fail "make -k could not run a recipe: $(grep -E 'process_begin|CreateProcess|not found|not recognized' "$work/build.log")"
[ -d "$work/examples/out" ] || fail "make -k made no out folder"
[ ! -e "$work/examples/-p" ] || fail "make -k made a folder -p"
# A rebuild, with out there, runs the same recipes.
status=$(in_cmd rebuild "mingw32-make -k -B 2>&1")
[ "$status" = 2 ] || fail "mingw32-make -k -B: status $status, expected 2"
cmp -s "$work/build.log" "$work/rebuild.log" || fail "make -k -B printed another log: $(diff "$work/build.log" "$work/rebuild.log" | head -n 5)"

status=$(in_cmd run "vsdiag-run mingw32-make -k")
[ "$status" = 1 ] || fail "vsdiag-run mingw32-make -k: status $status, expected 1"
last=$(tail -n 1 "$work/run.log")
[ "$last" = $'vsdiag-run: error: mingw32-make -k exited with status 2\r' ] ||
  fail "vsdiag-run's last line: [$last]"
[ "$(tail -n 2 "$work/run.log" | head -n 1 | tail -c 2 | od -An -c | tr -d ' ')" = '\r\n' ] ||
  fail "make's last line under vsdiag-run does not end in CR LF: the added line's test shows nothing"
grep -qx $'mingw32-make\\[1\\]: error: No rule to make target \'src/table\\.c\', needed by \'table\'\\.\r' "$work/run.log" ||
  fail "vsdiag-run did not list the sub-make's error: $(grep -a 'No rule' "$work/run.log")"

for round in 1 2; do
  status=$(in_cmd clean "mingw32-make clean 2>&1")
  [ "$status" = 0 ] || fail "clean, round $round: status $status: $(cat "$work/clean.log")"
  [ ! -e "$work/examples/out" ] || fail "clean, round $round: out is still there"
done
grep -q '^if exist out rmdir /s /q out' "$work/clean.log" || fail "clean did not run cmd.exe's command: $(cat "$work/clean.log")"

[ "$failed" = 0 ] && echo "ok: examples/Makefile with GNU make for Windows in cmd.exe"
exit "$failed"
