#!/usr/bin/env bash
# Lists, after a ctest run, each test that was skipped, or skipped a part
# of what it checks, with its reason: ctest itself names a skipped test but
# shows its reason only with --verbose. Run by ctest after the tests
# (CTEST_CUSTOM_POST_TEST in the build's CTestCustom.cmake), which empties
# RECORD_DIR before them.
#   skipped_tests.sh RECORD_DIR
# RECORD_DIR holds record_skip.sh's NAME.txt files and, in gtest/, the
# XML report of each GoogleTest test (gtest_discover_tests' XML_OUTPUT_DIR),
# whose <skipped> element holds GTEST_SKIP's place and message.
set -u
dir=$1
[ -d "$dir" ] || exit 0
list=$(
  for record in "$dir"/*.txt; do
    [ -f "$record" ] || continue
    name=$(basename "$record" .txt)
    sed "s|^|$name: |" "$record"
  done
  for report in "$dir"/gtest/*.xml; do
    [ -f "$report" ] || continue
    # The message's CDATA: its first line is the place, the rest the reason.
    awk -v name="$(basename "$report" .xml)" '
      /<skipped message=/ { on = 1; first = 1 }
      on {
        line = $0
        sub(/.*<!\[CDATA\[/, "", line)
        done = sub(/\]\]>.*/, "", line)
        if (!first && line != "") print name ": " line
        first = 0
        if (done) on = 0
      }' "$report"
  done | sort -u
)
[ -n "$list" ] || exit 0
echo
echo "Skipped, and why:"
# One line a test; tests skipped for one reason under it, named together.
awk '{
    name = $0; sub(/: .*/, "", name)
    why = substr($0, length(name) + 3)
    if (!(why in names)) order[++n] = why
    names[why] = names[why] (names[why] == "" ? "" : ", ") name
    count[why]++
  }
  END {
    for (i = 1; i <= n; i++) {
      why = order[i]
      if (count[why] == 1) print "  " names[why] ": " why
      else print "  " count[why] " tests: " why "\n    " names[why]
    }
  }' <<<"$list"
