#!/usr/bin/env bash
# Reads the version resource back from a built Windows program and fails
# unless it carries the version, the description and the license.
# usage: check_version_resource.sh WINDRES PROGRAM.exe VERSION [DESCRIPTION]
# Without DESCRIPTION any description that is not empty will do.
set -euo pipefail
windres=$1 program=$2 version=$3 description=${4:-*}

rc=$("$windres" --input-format=coff --output-format=rc -i "$program" | tr -d '\r')
IFS=. read -r major minor patch <<<"$version"
numbers="$major, $minor, $patch, 0"

status=0
expect() { # WHAT LINE: LINE is a fixed string, with * for some text
  local pattern
  pattern=$(sed 's/[][\\.^$()|+?{}]/\\&/g; s/\*/.+/g' <<<"$2")
  if grep -qE -- "$pattern" <<<"$rc"; then
    echo "ok: $1"
  else
    echo "FAIL: $program has no $1 (wanted: $2)"
    status=1
  fi
}
expect "numeric file version $numbers" "FILEVERSION $numbers"
expect "numeric product version $numbers" "PRODUCTVERSION $numbers"
for key in FileVersion ProductVersion; do
  expect "$key $version" "VALUE \"$key\", \"$version\""
done
expect "FileDescription" "VALUE \"FileDescription\", \"$description\""
expect "license in LegalCopyright" 'VALUE "LegalCopyright", "*MIT License."'
expect "OriginalFilename" "VALUE \"OriginalFilename\", \"$(basename "$program")\""
[ "$status" -eq 0 ] || printf '%s\n' "$rc"
exit $status
