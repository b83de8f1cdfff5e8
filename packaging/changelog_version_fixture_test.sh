#!/usr/bin/env bash
# changelog_version_test.cmake on a small history of its own: it passes
# when the version, the newest release's commit and the Unreleased section
# agree with the history, fails when they do not, and skips its history
# part without git history.
# usage: changelog_version_fixture_test.sh CMAKE
set -u
cmake=$1
script=$(cd "$(dirname "$0")" && pwd)/changelog_version_test.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
repo=$work/repo
git init -q "$repo"
g() { git -C "$repo" -c user.name=t -c user.email=t@example.org "$@"; }
change() { # FILE: a commit that changes FILE; prints its short hash
  mkdir -p "$(dirname "$repo/$1")" && echo "$RANDOM" >> "$repo/$1"
  g add -A && g commit -qm "$1" && g log -1 --format=%h
}
changelog() { # HASH [UNRELEASED_ITEM]
  printf '# Changelog\n\n## [Unreleased]\n\n%s\n## [1.0.0] - 2026-01-01\n\nThe program of commit %s.\n\n### Added\n\n- A.\n' \
    "${2:+### Changed

- $2
}" "$1" > "$repo/CHANGELOG.md"
  g add -A && g commit -qm changelog
}
# expect STATUS WORDS VERSION [SOURCE]: the check ends with STATUS (0 or
# 1) and prints WORDS.
expect() {
  local got status
  got=$("$cmake" -DSOURCE="${4:-$repo}" -DVERSION="$3" ${RELEASE:+-DRELEASE=ON} -P "$script" 2>&1) && status=0 || status=1
  got=$(tr -s ' \n' '  ' <<<"$got")  # CMake wraps its messages
  [ "$status" = "$1" ] && grep -qF -- "$2" <<<"$got" || { echo "FAIL: wanted $1 and '$2', got $status:"; echo "$got"; failed=1; }
}

release=$(change src/a.c)
changelog "$release"
expect 0 "lists 0 change(s)" 1.0.0
expect 1 "the project's version is 1.1.0" 1.1.0
changelog "$release" "Not made."
expect 1 "no commit after $release" 1.0.0
changelog "$release"
change docs.txt > /dev/null
expect 0 "lists 0 change(s)" 1.0.0
later=$(change src/a.c)
expect 1 "Unreleased section lists nothing" 1.0.0
changelog "$release" "Made."
expect 0 "lists 1 change(s)" 1.0.0
RELEASE=ON expect 1 "They are not released" 1.0.0
changelog "$(g log -1 --format=%h)"
expect 1 "the last commit up to it that does is $later" 1.0.0
mkdir "$work/copy" && cp "$repo/CHANGELOG.md" "$work/copy/"
expect 0 "skipped: " 1.0.0 "$work/copy"
RELEASE=ON expect 1 "no release can be checked" 1.0.0 "$work/copy"

[ "$failed" = 0 ] && echo "ok: the changelog's check on its fixtures"
exit "$failed"
