#!/usr/bin/env bash
# Puts side by side, for each raw log, the places Emacs' compilation mode
# lists (bench/emacs_errors.sh) and the entries vsdiag-run lists when the
# log is replayed through it as the command's output, with the command's
# exit status (from the log's .cmd). Each list is printed as
# FILE:LINE:COL: TYPE, FILE relative to the tree's root, COL "-" where
# none is given; then the places (file and line) that only one lists.
#
# The replay runs in the folder the build ran in, with the tree laid anew
# as empty files under its root (the root recorded in the .cmd, which must
# not be there already): the files in the .cmd's list, or in the SETUP.layout
# beside a real project's log, plus every file the log names that Emacs'
# list resolves into the tree. The folder is removed afterwards.
# usage: bench/error_lists.sh [VSDIAG_RUN] LOG...
#        (VSDIAG_RUN default: build/vsdiag-run, from the repository's root)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../build/vsdiag-run
case ${1:-} in *.log) ;; ?*) run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); shift ;; esac
[ -x "$run" ] || { echo "error_lists: no $run (build it first)" >&2; exit 2; }
[ "$#" -ge 1 ] || { echo "usage: $0 [VSDIAG_RUN] LOG..." >&2; exit 2; }
work=$(mktemp -d)
made=
trap 'rm -rf "$work" ${made:+"$made"}' EXIT

# places ROOT CWD: vsdiag-run's entries on stdin as FILE:LINE:COL: TYPE.
places() {
  sed -n -E 's/^(.+)\(([0-9]+)(,([0-9]+))?\) : (fatal error|error|warning|note|info)( [A-Z]+[0-9]+)?:.*/\1|\2|\4|\5/p' |
    while IFS="|" read -r file line col type; do
      case $file in /*) ;; *) file=$2/$file ;; esac
      file=$(realpath -m --relative-to="$1" "$file")
      echo "$file:$line:${col:--}: ${type% error}"
    done
}

for log in "$@"; do
  log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")
  cmd=${log%.log}.cmd
  [ -f "$cmd" ] || { echo "error_lists: no $cmd" >&2; exit 2; }
  root=$(sed -n 's/^# root: //p' "$cmd")
  cwd=$(sed -n 's/^# cwd: //p' "$cmd")
  status=$(sed -n 's/^# exit status: //p' "$cmd")
  [ ! -e "$root" ] || { echo "error_lists: $root is there already; not touched" >&2; exit 2; }
  # The tree: the .cmd's files, else the layout of the set-up the log is of.
  files=$(sed -n 's/^#   //p' "$cmd")
  if [ -z "$files" ]; then
    for layout in "$(dirname "$log")"/*.layout; do
      setup=$(basename "$layout" .layout)
      case $(basename "$log") in "${setup}_"*) files=$(cat "$layout") ;; esac
    done
  fi
  "$here/emacs_errors.sh" "$log" > "$work/emacs.full"
  sed -E 's/^[0-9]+: //; s/ \([^)]*\)$//' "$work/emacs.full" > "$work/emacs"
  made=$root
  mkdir -p "$root/$cwd"
  { echo "$files"; sed -E 's/:[^:]+:[^:]+: [a-z]+$//' "$work/emacs" | grep -v '^/'; } |
    while read -r f; do
      [ -n "$f" ] || continue
      mkdir -p "$root/$(dirname "$f")"
      [ -e "$root/$f" ] || : > "$root/$f"
    done
  (cd "$root/$cwd" && "$run" sh -c 'cat "$1"; exit "$2"' sh "$log" "$status") > "$work/run.out" 2>&1 || true
  places "$root" "$root/$cwd" < "$work/run.out" > "$work/vsdiag"
  rm -rf "$root"
  made=

  echo "== $(basename "$log") (exit status $status)"
  echo "-- Emacs, raw log: $(wc -l < "$work/emacs") places"
  sed 's/^/   /' "$work/emacs"
  echo "-- vsdiag-run: $(wc -l < "$work/vsdiag") entries"
  sed 's/^/   /' "$work/vsdiag"
  cut -d: -f1,2 "$work/emacs" | sort -u > "$work/e"
  cut -d: -f1,2 "$work/vsdiag" | sort -u > "$work/v"
  echo "-- places only Emacs lists: $(comm -23 "$work/e" "$work/v" | tr '\n' ' ')"
  echo "-- places only vsdiag-run lists: $(comm -13 "$work/e" "$work/v" | tr '\n' ' ')"
done
