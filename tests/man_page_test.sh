#!/usr/bin/env bash
# The man page renders without a single warning, and what a reader would
# search it for stays whole on one line.
# usage: man_page_test.sh PAGE TERM...
set -u
page=$1
shift
terms=("$@")
out=$(groff -man -ww -z "$page" 2>&1) || { echo "FAIL: groff exited with $?: $out"; exit 1; }
[ -z "$out" ] || { echo "FAIL: groff warns:"; echo "$out"; exit 1; }
if command -v man >/dev/null; then
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "FAIL: man warns:"; echo "$out"; exit 1; }
fi
if command -v mandoc >/dev/null; then
  out=$(mandoc -Tlint "$page" 2>&1) || { echo "FAIL: mandoc -Tlint:"; echo "$out"; exit 1; }
  [ -z "$out" ] || { echo "FAIL: mandoc -Tlint:"; echo "$out"; exit 1; }
fi

# What a reader searches the rendered page for is never broken across lines,
# by hyphenation or at a space, at any terminal width: each term occurs as
# often in a narrow rendering as in one too wide to break anything.
render() { groff -man -Tascii -P-cbou -rLL="$1"n "$page" 2>/dev/null; }
occurrences() { grep -oF -- "$2" <<<"$1" | wc -l; }
wide=$(render 1000)
for width in 40 45 50 55 60 65 70 72 75 78 80 90 100 120; do
  narrow=$(render "$width")
  for term in "${terms[@]}"; do
    expected=$(occurrences "$wide" "$term")
    [ "$expected" -gt 0 ] || { echo "FAIL: '$term' is not in the page"; exit 1; }
    got=$(occurrences "$narrow" "$term")
    [ "$got" -eq "$expected" ] || {
      echo "FAIL: at $width columns '$term' is broken across lines ($got of $expected whole)"; exit 1; }
  done
done

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
  grep -q "^\.SH \"\{0,1\}$section\"\{0,1\}$" "$page" || { echo "FAIL: no $section section"; exit 1; }
done
echo "ok: $page renders cleanly"
