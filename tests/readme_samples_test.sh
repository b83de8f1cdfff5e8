#!/usr/bin/env bash
# The README's sample outputs are what the example build prints: each code
# block holding a diagnostic of the example's sources is compared with a
# run of the build, made now, line for line. The sentence before a block
# says whose output it is: "through vsdiag-run" (vsdiag-run make -k),
# "through vsdiag" (make -k piped into vsdiag), else make's own. A block is
# a whole part of that output: it starts where the output has its first
# line and stops where a part ends, at a line that is not a diagnostic,
# its quote or make's failure. The README names the GCC its samples come
# from ("with GCC 12"); with another one the test is skipped (status 77).
# usage: readme_samples_test.sh README VSDIAG VSDIAG_RUN EXAMPLES_DIR
set -u
readme=$1 vsdiag=$2 vsdiag_run=$3 examples=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

wanted_gcc=$(grep -o 'with GCC [0-9]*' "$readme" | head -n 1 | sed 's/.* //')
[ -n "$wanted_gcc" ] || fail "the README does not say which GCC its samples come from"
have_gcc=$(cc -dumpversion 2>/dev/null | cut -d. -f1)
if ! cc -v 2>&1 | grep -q '^gcc version' || [ "$have_gcc" != "$wanted_gcc" ]; then
  echo "skipped: the samples are GCC $wanted_gcc's, cc here is '$(cc --version 2>/dev/null | head -n 1)'"
  exit 77
fi

# The three outputs, each of a fresh copy of the example, built as the
# README builds it (the default compilers, so the commands show cc).
build() { # NAME COMMAND...
  local name=$1 dir=$work/$1
  shift
  mkdir -p "$dir" && cp -R "$examples"/. "$dir/" && rm -rf "$dir/out"
  (cd "$dir" && LC_ALL=C "$@" > "$work/$name.out" 2>&1)
}
build make make -k
build run "$vsdiag_run" make -k
"$vsdiag" < "$work/make.out" > "$work/vsdiag.out"

# Each code block that holds a diagnostic of src/, into block-N, and the
# sentence before it into intro-N.
awk -v dir="$work" '
  /^```/ { if (open) { close(file); open = 0 } else { n++; open = 1; file = dir "/block-" n;
           printf "" > file; print last > (dir "/intro-" n); close(dir "/intro-" n) } next }
  open { print > file; next }
  /[^ ]/ { last = $0 }' "$readme"

# A line that belongs to the part of the output a diagnostic starts: GCC's
# notes and quotes, the lines a file name begins, make's failure.
continues_part() { [[ $1 == " "* || $1 == src/* || $1 == "In file included"* || $1 == "make: *** ["* ]]; }

checked=0
for block in "$work"/block-*; do
  grep -qE '^src/[^ ]*(:[0-9]+:|[(][0-9]+[)] :)' "$block" || continue
  n=${block##*-}
  intro=$(cat "$work/intro-$n")
  case $intro in
    *"through vsdiag-run"*) output=$work/run.out whose="vsdiag-run make -k" ;;
    *"through vsdiag"*) output=$work/vsdiag.out whose="make -k | vsdiag" ;;
    *) output=$work/make.out whose="make -k" ;;
  esac
  lines=$(wc -l < "$block")
  first=$(head -n 1 "$block")
  start=$(grep -nxF -- "$first" "$output" | head -n 1 | cut -d: -f1)
  if [ -z "$start" ]; then
    echo "README block $n ($whose), its first line not in the output: $first"
    echo "what $whose printed:"; cat "$output"
    fail "README block $n is not what $whose prints"
  fi
  if ! tail -n +"$start" "$output" | head -n "$lines" | diff "$block" - > "$work/diff"; then
    cat "$work/diff"
    fail "README block $n is not what $whose prints (README <, the run >)"
  fi
  next=$(tail -n +"$((start + lines))" "$output" | head -n 1)
  if [ -n "$next" ] && continues_part "$next"; then
    fail "README block $n stops inside a part of what $whose prints, before: $next"
  fi
  echo "ok: README block $n, $lines lines, is what $whose prints"
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || fail "no sample output found in the README"
