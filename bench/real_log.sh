#!/usr/bin/env bash
# Writes a real build log: this project's sources and GoogleTest's, each
# compiled (syntax only) with every warning the compiler offers turned on,
# each command echoed before what the compiler printed, as make shows them.
#   bench/real_log.sh gcc|clang OUT
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
gtest=${GTEST_SOURCE:-/usr/src/googletest}
out=$2

case $1 in
  gcc)
    cxx=g++
    flags=(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
           -Wuseless-cast -Wcast-qual -Wformat=2 -Wnull-dereference -Wduplicated-cond
           -Wlogical-op -Weffc++) ;;
  clang)
    cxx=clang++
    flags=(-Weverything) ;;
  *) echo "usage: real_log.sh gcc|clang OUT" >&2; exit 2 ;;
esac
command -v "$cxx" >/dev/null || { echo "real_log.sh: $cxx not found" >&2; exit 2; }

# What the project's CMake files define for its tests.
includes=(-I"$root/src" -I"$root/tests" -I"$root/bench" -DVSDIAG_EXE='"vsdiag"'
          -DVSDIAG_FIXTURES='"fixtures"' -DVSDIAG_VSCODE_TASKS='"tasks.json"')
sources=()
for f in "$root"/src/*.cpp "$root"/tests/*.cpp "$root"/bench/*.cpp "$root"/fuzz/*.cpp; do
  case $f in *win32*) continue ;; esac  # needs the Windows headers
  sources+=("$f")
done
if [ -d "$gtest/googletest/src" ]; then
  # GoogleTest's headers from its sources rather than as system headers, so
  # that their warnings are shown as a build of it shows them.
  includes+=(-I"$gtest/googletest" -I"$gtest/googletest/include" -I"$gtest/googlemock" -I"$gtest/googlemock/include")
  sources+=("$gtest/googletest/src/gtest-all.cc" "$gtest/googlemock/src/gmock-all.cc")
else
  echo "real_log.sh: no GoogleTest sources in $gtest; the log has this project's alone" >&2
fi

: > "$out"
for f in "${sources[@]}"; do
  echo "$cxx -std=c++17 ${flags[*]} -c $f -o $(basename "$f").o" >> "$out"
  "$cxx" -std=c++17 -fsyntax-only "${flags[@]}" "${includes[@]}" "$f" >> "$out" 2>&1
done
exit 0
