#!/usr/bin/env bash
# Builds the broken example for real with the given compilers, pipes the
# output through vsdiag and checks it line by line: every GNU-form warning
# and error line rewritten, WARNINGS and ERRORS of them, lib/'s included,
# every other line unchanged, exit status 1; a rebuild prints the same, and
# clean works.
# usage: example_build_test.sh VSDIAG EXAMPLES_DIR CC CXX WARNINGS ERRORS [EMULATOR]
# EMULATOR runs a vsdiag built for another system, such as wine for vsdiag.exe.
set -u
vsdiag=$1 examples=$2 cc=$3 cxx=$4 warnings=$5 errors=$6 emulator=${7:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$examples"/. "$work/"
rm -rf "$work/out"

LC_ALL=C make -k -C "$work" CC="$cc" CXX="$cxx" > "$work/build.log" 2>&1
$emulator "$vsdiag" < "$work/build.log" > "$work/filtered.log"
status=$?

fail() { echo "FAIL: $*"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
# A rebuild (make -B, with out/ there) prints the same; a clean, run twice,
# removes out/.
LC_ALL=C make -k -B -C "$work" CC="$cc" CXX="$cxx" > "$work/rebuild.log" 2>&1
# The linker names a temporary object file of its own each time.
objects() { sed -E 's#[^ :]+[.]o#OBJECT#g' "$1"; }
diff <(objects "$work/build.log") <(objects "$work/rebuild.log") > "$work/rebuild.diff" ||
  fail "make -k -B printed another log: $(head -n 5 "$work/rebuild.diff")"
for round in 1 2; do
  make -s -C "$work" clean > "$work/clean.log" 2>&1 || fail "make clean, round $round: $(cat "$work/clean.log")"
  [ ! -e "$work/out" ] || fail "make clean, round $round, left out/"
done

checked=$(bash "$(dirname "$0")/check_rewrites.sh" "$work/build.log" "$work/filtered.log" "$warnings" "$errors") ||
  fail "${checked#FAIL: }"
[[ $checked == "$warnings warnings and $errors errors rewritten,"* ]] ||
  fail "$checked; expected $warnings warnings and $errors errors"

# The lines that must pass through although they speak of errors.
for kept in 'fatal error: ' 'undefined reference to' '^make: \*\*\* \[' '^[a-z0-9]*: error: l'; do
  grep -q -- "$kept" "$work/filtered.log" || fail "no line with [$kept] in the output"
done
echo "ok: $checked"
