#!/usr/bin/env bash
# The example build through vsdiag-run, as MSBuild, Visual Studio and the
# VS Code task run it (make -k in the project's folder) and as the README
# runs it (make -k -C examples from the folder above): every entry that a
# consumer lists at a place, FILE(LINE) : ..., names a file that opens from
# the folder vsdiag-run ran in, or is absolute and exists; the entries with
# a place are the compilers' located diagnostics and ld's located errors,
# each once; make's own error and the linker driver's are there, and the
# status is 1. Prints each run's table: severity, file, line, message.
# With CONSUMER_TESTS (consumer_forms_tests), the VS Code task's matcher
# reads the run in the project's folder too (VsCode.ProblemsOfTheNativeRun,
# against tests/windows/error_list_CC.tsv), and prints its problems.
# usage: example_run_test.sh VSDIAG_RUN EXAMPLES_DIR CC CXX [CONSUMER_TESTS]
set -u
run=$1 examples=$2 cc=$3 cxx=$4 consumer_tests=${5:-}
case $run in /*) ;; *) run=$PWD/$run ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/top"
cp -R "$examples"/. "$work/top/examples/"
rm -rf "$work/top/examples/out"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The make of the example as the compilers print it, to count what the
# entries must be.
LC_ALL=C make -k -C "$work/top/examples" CC="$cc" CXX="$cxx" > "$work/raw.log" 2>&1
rm -rf "$work/top/examples/out"
compiler_places=$(grep -cE '^[^ :]+:[0-9]+:[0-9]+: (warning|error|fatal error): ' "$work/raw.log")
linker_places=$(grep -cE '^([^ ]*ld: )?[^ ]+:[0-9]+: (undefined reference to|multiple definition of) ' "$work/raw.log")
[ "$linker_places" -ge 1 ] || fail "the linker named no place: $(grep -n 'undefined' "$work/raw.log")"

# check FOLDER WHAT COMMAND...: runs vsdiag-run COMMAND in FOLDER and checks
# and prints its entries.
check() {
  local folder=$1 what=$2 status file
  shift 2
  (cd "$folder" && LC_ALL=C "$run" "$@" CC="$cc" CXX="$cxx") > "$work/run.log" 2>&1
  status=$?
  rm -rf "$work/top/examples/out"
  [ "$status" -eq 1 ] || fail "$what: vsdiag-run's status $status, expected 1"
  sed -n -E 's/^(.+)\((-?[0-9]+)(,[0-9]+)?\) : (fatal error|error|warning): (.*)$/\4\t\1\t\2\t\5/p' "$work/run.log" > "$work/entries"
  # The programs' own errors, which name no file.
  sed -n -E 's/^([^ :()]+(\[[0-9]+\])?): error: (.*)$/error\t\1\t\t\3/p' "$work/run.log" > "$work/programs"
  echo
  echo "== $what, in $folder"
  awk -F '\t' '{ printf "%-12s %-24s %-5s %s\n", $1, $2, $3, $4 }' <(printf 'Severity\tFile\tLine\tMessage\n') \
    "$work/entries" "$work/programs"
  [ "$(cut -f 2 "$work/programs" | sort | tr '\n' ' ')" = "$(printf '%s\n' "${cc##*/}" 'make[1]' vsdiag-run | sed 's/^gcc$/collect2/' | sort | tr '\n' ' ')" ] ||
    fail "$what: the programs' own errors are not the linker driver's, make's and vsdiag-run's, once each: $(cut -f 2 "$work/programs")"
  while IFS=$'\t' read -r _ file _ _; do
    case $file in
      /*) [ -f "$file" ] || fail "$what: an entry names an absolute file that is not there: $file" ;;
      *) [ -f "$folder/$file" ] || fail "$what: an entry names a file that does not open from $folder: $file" ;;
    esac
  done < "$work/entries"
  local entries duplicates
  entries=$(wc -l < "$work/entries")
  [ "$entries" -eq $((compiler_places + linker_places)) ] ||
    fail "$what: $entries entries at a place, expected $compiler_places of the compilers and $linker_places of the linker"
  duplicates=$(sort "$work/entries" | uniq -d)
  [ -z "$duplicates" ] || fail "$what: listed twice: $duplicates"
  for want in '^[^ ]*lib/src/stats\.c\(4,18\) : error: ' '^/[^ ]*/src/report\.c\(6\) : error: undefined reference to `print_summary' \
              "^make\\[1\\]: error: No rule to make target 'src/table\\.c'"; do
    grep -Eq -- "$want" "$work/run.log" || fail "$what: no line [$want]"
  done
}

check "$work/top/examples" "make -k in the project's folder" make -k
mkdir "$work/vscode"
cp "$work/run.log" "$work/vscode/${cc##*/}.log"
echo "$work/top/examples" > "$work/vscode/${cc##*/}.folder"
check "$work/top" "make -k -C examples from the folder above" make -k -C examples

if [ -n "$consumer_tests" ]; then
  VSDIAG_VSCODE_NATIVE_LOGS=$work/vscode "$consumer_tests" --gtest_filter=VsCode.ProblemsOfTheNativeRun > "$work/vscode.out" 2>&1 ||
    fail "VS Code's problems of the run in the project's folder: $(cat "$work/vscode.out")"
  sed -n '/^== /,/^\[/p' "$work/vscode.out" | grep -v '^\['
fi

[ "$failed" -eq 0 ] && echo "ok: every entry of the example's build names a file that opens"
exit "$failed"
