#!/usr/bin/env bash
# What Vim's quickfix list takes from a build log under its default
# 'errorformat': no entry from the lines that vsdiag rewrote, one from each
# GCC or Clang line they were made from.
# usage: vim_errorformat_test.sh VIM VSDIAG LOG...
set -euo pipefail
vim=$1 vsdiag=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The number of valid quickfix entries that Vim, with no vimrc, reads from FILE.
valid_entries() {
  timeout 60 "$vim" -u NONE -i NONE -N -es -c "cgetfile $1" \
    -c "call writefile([len(filter(getqflist(), 'v:val.valid'))], '$work/count')" \
    -c 'qa!' </dev/null
  cat "$work/count"
}

status=0
for log in "$@"; do
  name=$(basename "$log")
  "$vsdiag" <"$log" >"$work/out" || true
  # vsdiag writes one line for each line it reads, so the line numbers of
  # the rewritten lines pick out the lines they were made from.
  grep -nE '^[^ ].*\([-0-9]+\) : (warning|error):' "$work/out" | cut -d: -f1 >"$work/numbers"
  awk 'NR == FNR { keep[$1] = 1; next } FNR in keep' "$work/numbers" "$work/out" >"$work/rewritten"
  awk 'NR == FNR { keep[$1] = 1; next } FNR in keep' "$work/numbers" "$log" >"$work/original"
  lines=$(wc -l <"$work/numbers")
  from_vsdiag=$(valid_entries "$work/rewritten")
  from_compiler=$(valid_entries "$work/original")
  echo "$name: $lines rewritten lines; Vim reads $from_vsdiag of them, and $from_compiler of the compiler's own"
  if [ "$lines" -eq 0 ] || [ "$from_vsdiag" -ne 0 ] || [ "$from_compiler" -ne "$lines" ]; then
    echo "FAIL: $name"
    status=1
  fi
done
exit $status
