#!/usr/bin/env bash
# Lists what Emacs' compilation mode lists from a raw build log, one line
# per located message (LOGLINE: FILE:LINE:COL: TYPE (RULE)); see
# emacs_errors.el. The folder the build ran in and the tree's root come from
# the log's NAME.cmd beside it (as tests/fixtures/make_cause_logs.sh and
# bench/real_projects.sh write them), else from DIR and ROOT. The tree need
# not be there: Emacs' names are expanded, not looked up.
# Needs emacs (emacs-nox).
# usage: bench/emacs_errors.sh LOG [DIR [ROOT]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ "$#" -ge 1 ] || { echo "usage: $0 LOG [DIR [ROOT]]" >&2; exit 2; }
log=$1
dir=${2:-}
root=${3:-}
cmd=${log%.log}.cmd
if [ -z "$dir" ] && [ -f "$cmd" ]; then
  root=$(sed -n 's/^# root: //p' "$cmd")
  dir=$root/$(sed -n 's/^# cwd: //p' "$cmd")
fi
[ -n "$dir" ] || dir=$(dirname "$log")
command -v emacs > /dev/null || { echo "emacs_errors: emacs is not installed (apt-get install emacs-nox)" >&2; exit 1; }
exec timeout 60 emacs --batch -Q -l "$here/emacs_errors.el" "$log" "$dir" ${root:+"$root"}
