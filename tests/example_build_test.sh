#!/usr/bin/env bash
# Builds the broken example for real with the given compilers, pipes the
# output through vsdiag and checks it line by line: every GNU-form warning
# and error line rewritten, every other line unchanged, exit status 1.
# usage: example_build_test.sh VSDIAG EXAMPLES_DIR CC CXX [EMULATOR]
# EMULATOR runs a vsdiag built for another system, such as wine for vsdiag.exe.
set -u
vsdiag=$1 examples=$2 cc=$3 cxx=$4 emulator=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$examples"/. "$work/"
rm -rf "$work/out"

LC_ALL=C make -k -C "$work" CC="$cc" CXX="$cxx" > "$work/build.log" 2>&1
$emulator "$vsdiag" < "$work/build.log" > "$work/filtered.log"
status=$?

fail() { echo "FAIL: $*"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"

mapfile -t input < "$work/build.log"
mapfile -t output < "$work/filtered.log"
[ "${#input[@]}" -eq "${#output[@]}" ] || fail "line count ${#input[@]} became ${#output[@]}"
cmp -s <(tail -c 1 "$work/build.log") <(tail -c 1 "$work/filtered.log") || fail "last byte differs"

# What a compiler prints: path:line:column: kind: message, or path:line: kind: message.
diagnostic='^([^:]+):([0-9]+):([0-9]+:)? (warning|error)(: .*)$'
warnings=0 errors=0
for i in "${!input[@]}"; do
  line=${input[i]} got=${output[i]}
  if [[ $line =~ $diagnostic ]]; then
    want="${BASH_REMATCH[1]}(${BASH_REMATCH[2]}) : ${BASH_REMATCH[4]}${BASH_REMATCH[5]}"
    if [ "${BASH_REMATCH[4]}" = warning ]; then warnings=$((warnings + 1)); else errors=$((errors + 1)); fi
  else
    want=$line
  fi
  [ "$got" = "$want" ] || fail "line $((i + 1)): got [$got], want [$want]"
done
[ "$warnings" -ge 3 ] || fail "only $warnings warnings rewritten"
[ "$errors" -ge 2 ] || fail "only $errors errors rewritten"

# The lines that must pass through although they speak of errors.
for kept in 'fatal error: ' 'undefined reference to' '^make: \*\*\* \[' '^[a-z0-9]*: error: l'; do
  grep -q -- "$kept" "$work/filtered.log" || fail "no line with [$kept] in the output"
done
echo "ok: $warnings warnings and $errors errors rewritten, ${#input[@]} lines checked"
