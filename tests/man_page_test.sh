#!/usr/bin/env bash
# The man page renders without a single warning.
# usage: man_page_test.sh PAGE
set -u
page=$1
out=$(groff -man -ww -z "$page" 2>&1) || { echo "FAIL: groff exited with $?: $out"; exit 1; }
[ -z "$out" ] || { echo "FAIL: groff warns:"; echo "$out"; exit 1; }
if command -v man >/dev/null; then
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "FAIL: man warns:"; echo "$out"; exit 1; }
fi
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
  grep -q "^\.SH \"\{0,1\}$section\"\{0,1\}$" "$page" || { echo "FAIL: no $section section"; exit 1; }
done
echo "ok: $page renders cleanly"
