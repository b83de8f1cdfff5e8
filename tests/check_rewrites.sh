#!/usr/bin/env bash
# Checks vsdiag's output against its input line by line: every GNU-form
# warning and error line rewritten, every other line unchanged, the last
# byte kept.
# usage: check_rewrites.sh INPUT OUTPUT MIN_WARNINGS MIN_ERRORS
# Prints what it counted; exits 1 at the first difference.
set -u
input_file=$1 output_file=$2 min_warnings=$3 min_errors=$4

fail() { echo "FAIL: $*"; exit 1; }

mapfile -t input < "$input_file"
mapfile -t output < "$output_file"
[ "${#input[@]}" -eq "${#output[@]}" ] || fail "line count ${#input[@]} became ${#output[@]}"
cmp -s <(tail -c 1 "$input_file") <(tail -c 1 "$output_file") || fail "last byte differs"

# What a compiler prints: path:line:column: kind: message, or path:line: kind:
# message. A path may begin with a drive letter, its colon and a slash.
diagnostic='^(([A-Za-z]:[/\\])?[^:]+):([0-9]+):([0-9]+:)? (warning|error)(: .*)$'
warnings=0 errors=0
for i in "${!input[@]}"; do
  line=${input[i]} got=${output[i]}
  if [[ $line =~ $diagnostic ]]; then
    kind=${BASH_REMATCH[5]}
    want="${BASH_REMATCH[1]}(${BASH_REMATCH[3]}) : $kind${BASH_REMATCH[6]}"
    if [ "$kind" = warning ]; then warnings=$((warnings + 1)); else errors=$((errors + 1)); fi
  else
    want=$line
  fi
  [ "$got" = "$want" ] || fail "line $((i + 1)): got [$got], want [$want]"
done
[ "$warnings" -ge "$min_warnings" ] || fail "only $warnings warnings rewritten"
[ "$errors" -ge "$min_errors" ] || fail "only $errors errors rewritten"
echo "$warnings warnings and $errors errors rewritten, ${#input[@]} lines checked"
