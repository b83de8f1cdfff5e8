#!/usr/bin/env bash
# What another reader of build output takes from a captured log: from the
# lines that vsdiag rewrote, and from the GCC or Clang lines they were made
# from.
#   vim    the quickfix list under the default 'errorformat' (no vimrc):
#          none of vsdiag's lines, each of the compiler's
#   emacs  the regexps of compilation mode's default
#          compilation-error-regexp-alist: the same
#   xbuild the warnings and errors that Mono's xbuild counts from an Exec
#          task's output: none of either
# usage: reader_test.sh vim|emacs|xbuild PROGRAM VSDIAG LOG...
set -euo pipefail
reader=$1 program=$2 vsdiag=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# How many of the lines of FILE the reader takes as a diagnostic.
entries() {
  case $reader in
    vim)
      timeout 60 "$program" -u NONE -i NONE -N -es -c "cgetfile $1" \
        -c "call writefile([len(filter(getqflist(), 'v:val.valid'))], '$work/count')" \
        -c 'qa!' </dev/null
      cat "$work/count" ;;
    emacs)
      timeout 60 "$program" --batch -Q --eval "
        (progn
          (require 'compile)
          (let ((count 0))
            (with-temp-buffer
              (insert-file-contents \"$1\")
              (dolist (line (split-string (buffer-string) \"\n\" t))
                (when (seq-some
                       (lambda (entry)
                         (let ((regexp (car (if (symbolp entry)
                                                (cdr (assq entry compilation-error-regexp-alist-alist))
                                              entry))))
                           (and (stringp regexp) (string-match regexp line))))
                       compilation-error-regexp-alist)
                  (setq count (1+ count)))))
            (princ count)))" 2>/dev/null ;;
    xbuild)
      cat >"$work/print.proj" <<PROJ
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003" DefaultTargets="Build">
  <Target Name="Build"><Exec Command="cat '$1'; cat '$1' 1&gt;&amp;2" /></Target>
</Project>
PROJ
      timeout 120 "$program" /nologo "$work/print.proj" >"$work/xbuild.log" || true
      awk '/^[[:space:]]*[0-9]+ (Warning|Error)\(s\)/ { n += $1 } END { print n + 0 }' "$work/xbuild.log" ;;
    *) echo "unknown reader: $reader" >&2; exit 2 ;;
  esac
}

case $reader in
  xbuild) expected_from_compiler=0 ;;
  *) expected_from_compiler=all ;;
esac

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
  from_vsdiag=$(entries "$work/rewritten")
  from_compiler=$(entries "$work/original")
  echo "$name: $lines rewritten lines; $reader takes $from_vsdiag of them, and $from_compiler of the compiler's own"
  want=$expected_from_compiler
  [ "$want" = all ] && want=$lines
  if [ "$lines" -eq 0 ] || [ "$from_vsdiag" -ne 0 ] || [ "$from_compiler" -ne "$want" ]; then
    echo "FAIL: $name"
    status=1
  fi
done
exit $status
