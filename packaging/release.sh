#!/usr/bin/env bash
# Makes the release packages of the last commit twice, from copies of it in
# different directories, at different times, under another umask and time
# zone, and fails unless both give the same bytes. Then writes SHA256SUMS
# beside them and checks the packages: contents, lintian, the hardening of
# the installed program, the DLLs the Windows program imports.
#
# usage: packaging/release.sh [OUTPUT_DIR]     (default: dist)
# Builds in build-pkg-1 and build-pkg-2. Uncommitted changes are not
# packaged. Needs what .ci/run installs; installs the .deb for a moment
# (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dist}

say() { printf -- '--- %s\n' "$*"; }
fail() { echo "FAIL: $*"; exit 1; }

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
# The packages carry the project's flags, not the caller's.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
version=$(sed -n 's/^project(vsdiag VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)
packages=("vsdiag-$version-Linux-$(uname -m).tar.gz" "vsdiag_${version}_$arch.deb" "vsdiag-$version-win64.zip")

# Both Linux and Windows packages of the commit, built from a copy of it at
# SOURCE into directories beside it.
build_all() {
  local top=$1 source=$2
  rm -rf "$top"
  mkdir -p "$top/$source"
  git archive --format=tar HEAD | tar -x -C "$top/$source"
  cmake -S "$top/$source" -B "$top/linux" -DBUILD_TESTING=OFF -DVSDIAG_PACKAGE_BUILD=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build "$top/linux" --parallel 2 >/dev/null
  (cd "$top/linux" && cpack >/dev/null)
  cmake -S "$top/$source" -B "$top/windows" -DBUILD_TESTING=OFF -DVSDIAG_PACKAGE_BUILD=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/$top/$source/cmake/mingw-w64.cmake" >/dev/null
  cmake --build "$top/windows" --parallel 2 >/dev/null
  (cd "$top/windows" && cpack >/dev/null)
}

package_path() { # TOP NAME
  case $2 in
    *.zip) echo "$1/windows/$2" ;;
    *) echo "$1/linux/$2" ;;
  esac
}

say "first build (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
build_all build-pkg-1 src
sleep 1
say "second build: another directory, umask 0002, time zone UTC+14"
(umask 0002 && export TZ=XYZ-14 && build_all build-pkg-2 copy/of/the/source)

say "the two builds give the same bytes"
for name in "${packages[@]}"; do
  a=$(package_path build-pkg-1 "$name")
  b=$(package_path build-pkg-2 "$name")
  [ -f "$a" ] || fail "$a was not made"
  [ -f "$b" ] || fail "$b was not made"
  cmp "$a" "$b" || fail "$name differs between the two builds"
  echo "same: $name ($(stat -c %s "$a") bytes)"
done

say "$out/ and SHA256SUMS"
rm -rf "$out"
mkdir -p "$out"
for name in "${packages[@]}"; do
  cp "$(package_path build-pkg-1 "$name")" "$out/"
done
(cd "$out" && sha256sum "${packages[@]}" > SHA256SUMS && sha256sum -c SHA256SUMS)

say "contents: the license and the changelog in every package"
tarball=$out/${packages[0]} deb=$out/${packages[1]} zip=$out/${packages[2]}
top=${packages[0]%.tar.gz}
listing=$(tar -tzf "$tarball")
for f in bin/vsdiag share/man/man1/vsdiag.1 share/doc/vsdiag/README.md \
         share/doc/vsdiag/LICENSE share/doc/vsdiag/CHANGELOG.md; do
  grep -qx "$top/$f" <<<"$listing" || fail "$tarball has no $top/$f"
done
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/vsdiag ./usr/share/man/man1/vsdiag.1.gz ./usr/share/doc/vsdiag/README.md \
         ./usr/share/doc/vsdiag/copyright ./usr/share/doc/vsdiag/changelog.gz; do
  grep -qx "$f" <<<"$listing" || fail "$deb has no $f"
done
top=${packages[2]%.zip}
listing=$(unzip -Z1 "$zip")
for f in vsdiag.exe README.md LICENSE CHANGELOG.md vsdiag.txt; do
  grep -qx "$top/$f" <<<"$listing" || fail "$zip has no $top/$f"
done
echo "ok"

say "lintian"
report=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) ||
  { echo "$report"; fail "lintian reports errors or warnings"; }
echo "$report"
# Of the informational tags, these name what the package must have.
if grep -E '^I: .*(hardening-|binary-has-unneeded-section|manual-page)' <<<"$report"; then
  fail "lintian: the package lacks hardening, stripping or a proper man page"
fi
echo "ok"

say "every compile of the Linux release build had _FORTIFY_SOURCE and optimisation"
commands=build-pkg-1/linux/compile_commands.json
[ "$(grep -c '"command"' "$commands")" -gt 0 ] || fail "no compile commands in $commands"
if grep '"command"' "$commands" | grep -v -e '-D_FORTIFY_SOURCE=2' | grep -q .; then
  fail "a compile without -D_FORTIFY_SOURCE=2"
fi
if grep '"command"' "$commands" | grep -v -e ' -O[123s]' | grep -q .; then
  fail "a compile without optimisation, which _FORTIFY_SOURCE needs"
fi
echo "ok"

say "the installed .deb: hardening-check, the program, its man page"
apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "./$deb" >/dev/null
trap 'apt-get remove -y -q -o DPkg::Lock::Timeout=300 vsdiag >/dev/null' EXIT
# Two features are judged otherwise. Fortify above: this program links no
# __*_chk function, as no call is left for one (packaging/lintian-overrides).
# Control flow protection by its instructions: the C runtime objects of
# Debian 12 carry no CET mark, so the linker cannot mark the program.
hardening-check --nofortify --nocfprotection /usr/bin/vsdiag
if grep -q -e '-fcf-protection' "$commands"; then
  [ "$(objdump -d /usr/bin/vsdiag | grep -c endbr64)" -gt 0 ] || fail "no endbr64 in /usr/bin/vsdiag"
fi
got=$(printf 'a.c:3:7: error: x\n' | /usr/bin/vsdiag) && status=0 || status=$?
[ "$got" = "a.c(3) : error: x" ] && [ "$status" -eq 1 ] || fail "installed vsdiag printed '$got', status $status"
[ "$(man -w vsdiag)" = /usr/share/man/man1/vsdiag.1.gz ] || fail "man does not find vsdiag(1)"
apt-get remove -y -q -o DPkg::Lock::Timeout=300 vsdiag >/dev/null
trap - EXIT
echo "ok"

say "the Windows program imports system DLLs only, and runs"
unpacked=build-pkg-1/unzipped
rm -rf "$unpacked" && mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
exe=$unpacked/${packages[2]%.zip}/vsdiag.exe
bash packaging/check_pe_imports.sh x86_64-w64-mingw32-objdump "$exe"
stamp=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
[ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || fail "vsdiag.exe has a time stamp: $stamp"
echo "ok: no time stamp in the PE header"
if command -v wine >/dev/null; then
  got=$(printf 'a.c:3:7: error: x\r\n' | WINEDEBUG=-all wine "$exe" 2>/dev/null) && status=0 || status=$?
  [ "$got" = $'a.c(3) : error: x\r' ] && [ "$status" -eq 1 ] || fail "vsdiag.exe printed '$got', status $status"
  echo "ok: vsdiag.exe under Wine"
fi

say "packages in $out/"
ls -l "$out"
