#!/usr/bin/env bash
# The README's Prerequisites give, in one apt-get install line, the Debian
# packages of the quick start and the whole suite; .ci/run, which runs
# both on a fresh machine, must install each of them, or the README names
# a package that CI never tried.
#   prerequisites_test.sh README CI_SCRIPT
set -u
readme=$1 ci=$2
lines=$(awk '/^## Prerequisites/ { on = 1; next } /^## / { on = 0 } on && /^```/ { block = !block; next } on && block' "$readme")
[ "$(grep -c . <<<"$lines")" = 1 ] && grep -qE '^(sudo )?apt-get install ' <<<"$lines" ||
  { echo "FAIL: the Prerequisites section is not one apt-get install line: [$lines]"; exit 1; }
# Package names: the words after "install" that are not options.
packages() { tr ' ' '\n' | sed -n '/^install$/,$p' | sed '1d' | grep -vE '^(-|>|$|\\$)'; }
mapfile -t wanted < <(packages <<<"$lines")
# .ci/run's apt-get install commands, each with its continued lines.
installed=$(awk '/apt-get install/ { on = 1 } on { line = line " " $0 } on && !/\\$/ { print line; line = ""; on = 0 }' "$ci" |
            sed 's/>[^ ]*//g' | while IFS= read -r command; do packages <<<"${command#*apt-get }"; done | sort -u)
[ "${#wanted[@]}" -gt 0 ] && [ -n "$installed" ] || { echo "FAIL: no packages read"; exit 1; }
failed=0
for package in "${wanted[@]}"; do
  grep -qxF "$package" <<<"$installed" || { echo "FAIL: the README names $package, which .ci/run does not install"; failed=1; }
done
[ "$failed" = 0 ] && echo "ok: .ci/run installs each of the README's ${#wanted[@]} packages"
exit "$failed"
