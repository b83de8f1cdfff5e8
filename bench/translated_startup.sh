#!/usr/bin/env bash
# What vsdiag-run costs on a short translated build log, start-up and the
# first lines judged included: the instructions that valgrind's callgrind
# counts for vsdiag-run's own process (cat's are not counted) running
# `cat tests/fixtures/example_build_gcc.LANG.log` with the environment of
# a build in that language, the smallest and largest of ROUNDS counts.
#   bench/translated_startup.sh [DIR...]   (default: build)
# Each DIR holds vsdiag-run (a build folder). The last row speaks every
# language the catalogs have (LANGUAGE lists them all), the most the
# look-ups can be asked to read.
# Environment: ROUNDS=N (5).
set -euo pipefail
rounds=${ROUNDS:-5}
[ $# -gt 0 ] || set -- build
command -v valgrind > /dev/null || { echo "translated_startup.sh needs valgrind" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
every=$(sed -n 's/^    {"\([^"]*\)",$/\1/p' "$here/src/translations.cpp" | paste -sd:)

# The instructions of one run: LOG, then the environment's assignments,
# then the program.
count() {
  local log=$1 program=$2
  shift 2
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" \
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" cat "$log" < /dev/null > /dev/null 2> "$work/log" || true
  sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$work/log" | head -n 1 | tr -d ,
}
instructions() {
  local i
  for ((i = 0; i < rounds; i++)); do count "$@"; done | sort -n |
    awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f M", lo / 1e6, hi / 1e6 }'
}

printf "instructions of vsdiag-run's own process: smallest and largest of %s counts\n\n" "$rounds"
printf '| log | environment |'
for dir in "$@"; do printf ' `%s/vsdiag-run` |' "$dir"; done
printf '\n| --- | --- |'
for dir in "$@"; do printf ' --- |'; done
printf '\n'
while read -r language environment; do
  log=$here/tests/fixtures/example_build_gcc.$language.log
  printf '| %s | `%s` |' "example_build_gcc.$language.log" "$environment"
  for dir in "$@"; do
    # shellcheck disable=SC2086  # the assignments, one a word
    printf ' %s |' "$(instructions "$log" "$dir/vsdiag-run" $environment)"
  done
  printf '\n'
done <<EOT
C LC_ALL=C
de LANG=de_DE.UTF-8
fr LANG=fr_FR.UTF-8
zh_CN LANG=zh_CN.UTF-8
de LANG=de_DE.UTF-8 LANGUAGE=$every
EOT
