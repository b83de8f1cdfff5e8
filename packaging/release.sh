#!/usr/bin/env bash
# Makes the release packages of the last commit twice, from copies of it in
# different directories, at different times, under another umask and time
# zone, and fails unless both give the same bytes. Then writes SHA256SUMS
# beside them and checks the packages: contents, lintian, the programs of
# the .deb and of the tar.gz unpacked into a scratch folder (hardening, the
# libraries they need, their man pages), the Windows programs' DLLs and
# version resources. The machine's installed packages are not touched, and
# no root is needed.
#
# usage: packaging/release.sh [--keep] [OUTPUT_DIR]    (default: dist in the checkout)
# A relative OUTPUT_DIR is taken from the caller's directory; the packages
# and SHA256SUMS are written into it, replacing those of the same names,
# and nothing else there is touched. Everything else is made in a scratch
# folder in the temporary directory (mktemp -d), Wine's prefix included,
# which is removed at the end unless --keep is given; the checkout is left
# as it was, but for OUTPUT_DIR. Uncommitted changes are not packaged, and
# the version must be CHANGELOG.md's newest release, holding every change
# to the program (packaging/changelog_version_test.cmake).
# Needs git, cmake, a C++ compiler, MinGW-w64, dpkg-dev, lintian, devscripts
# (hardening-check), binutils, man-db, gzip, zip and unzip (what .ci/run
# installs); it also runs vsdiag.exe under Wine when wine is there.
set -euo pipefail
keep=no
case ${1:-} in
  --keep) keep=yes; shift ;;
  -*) echo "usage: packaging/release.sh [--keep] [OUTPUT_DIR]" >&2; exit 2 ;;
esac
if [ $# -gt 0 ]; then
  out=$(realpath -m -- "$1")
fi
cd -P "$(dirname "$0")/.."
out=${out:-$PWD/dist}
inside=""
case $out/ in "$PWD"/?*) inside=${out#"$PWD"/}/ ;; esac
# What git sees in the checkout, ignored files included, but for OUTPUT_DIR
# when it is inside.
checkout_state() {
  git status --ignored --porcelain --untracked-files=all |
    awk -v dir="$inside" 'dir == "" || substr($0, 4, length(dir)) != dir'
}
state_before=$(checkout_state)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vsdiag-release.XXXXXX")
export WINEDEBUG=-all WINEPREFIX=$scratch/wine-prefix
clean_up() {
  if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
  if [ "$keep" = yes ]; then
    echo "the scratch folder is kept: $scratch"
  else
    rm -rf "$scratch"
  fi
}
trap clean_up EXIT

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
# SOURCE into directories beside it, all in the folder TOP.
build_all() {
  local top=$1 source=$2
  mkdir -p "$top/$source"
  git archive --format=tar HEAD | tar -x -C "$top/$source"
  cmake -S "$top/$source" -B "$top/linux" -DBUILD_TESTING=OFF -DVSDIAG_PACKAGE_BUILD=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build "$top/linux" --parallel 2 >/dev/null
  (cd "$top/linux" && cpack >/dev/null)
  cmake -S "$top/$source" -B "$top/windows" -DBUILD_TESTING=OFF -DVSDIAG_PACKAGE_BUILD=ON \
    -DCMAKE_TOOLCHAIN_FILE="$top/$source/cmake/mingw-w64.cmake" >/dev/null
  cmake --build "$top/windows" --parallel 2 >/dev/null
  (cd "$top/windows" && cpack >/dev/null)
}

package_path() { # TOP NAME
  case $2 in
    *.zip) echo "$1/windows/$2" ;;
    *) echo "$1/linux/$2" ;;
  esac
}

# What dpkg knows of an installed vsdiag, to show it unchanged at the end.
installed_state() { dpkg-query -W -f='${db:Status-Abbrev}${Version}' vsdiag 2>/dev/null || echo "not installed"; }
before=$(installed_state)

say "the version is CHANGELOG.md's newest release, with every change to the program"
cmake -DSOURCE="$PWD" -DVERSION="$version" -DRELEASE=ON -P packaging/changelog_version_test.cmake

say "first build (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH), in $scratch"
first=$scratch/build-1 second=$scratch/build-2
build_all "$first" src
sleep 1
say "second build: another directory, umask 0002, time zone UTC+14"
(umask 0002 && export TZ=XYZ-14 && build_all "$second" copy/of/the/source)

say "the two builds give the same bytes"
for name in "${packages[@]}"; do
  a=$(package_path "$first" "$name")
  b=$(package_path "$second" "$name")
  [ -f "$a" ] || fail "$a was not made"
  [ -f "$b" ] || fail "$b was not made"
  cmp "$a" "$b" || fail "$name differs between the two builds"
  echo "same: $name ($(stat -c %s "$a") bytes)"
done

say "$out/ and SHA256SUMS"
mkdir -p "$out"
for name in "${packages[@]}"; do
  cp "$(package_path "$first" "$name")" "$out/"
done
(cd "$out" && sha256sum "${packages[@]}" > SHA256SUMS && sha256sum -c SHA256SUMS)

say "contents: both programs, their man pages, the license and the changelog in every package"
tarball=$out/${packages[0]} deb=$out/${packages[1]} zip=$out/${packages[2]}
top=${packages[0]%.tar.gz}
listing=$(tar -tzf "$tarball")
for f in bin/vsdiag bin/vsdiag-run share/man/man1/vsdiag.1 share/man/man1/vsdiag-run.1 share/doc/vsdiag/README.md \
         share/doc/vsdiag/LICENSE share/doc/vsdiag/CHANGELOG.md; do
  grep -qx "$top/$f" <<<"$listing" || fail "$tarball has no $top/$f"
done
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/vsdiag ./usr/bin/vsdiag-run ./usr/share/man/man1/vsdiag.1.gz \
         ./usr/share/man/man1/vsdiag-run.1.gz ./usr/share/doc/vsdiag/README.md \
         ./usr/share/doc/vsdiag/copyright ./usr/share/doc/vsdiag/changelog.gz; do
  grep -qx "$f" <<<"$listing" || fail "$deb has no $f"
done
top=${packages[2]%.zip}
listing=$(unzip -Z1 "$zip")
for f in vsdiag.exe vsdiag-run.exe README.md LICENSE CHANGELOG.md vsdiag.txt vsdiag-run.txt; do
  grep -qx "$top/$f" <<<"$listing" || fail "$zip has no $top/$f"
done
echo "ok"

say "lintian"
# Every tag fails, the informational and pedantic ones included; what is
# judged otherwise is overridden, with the reason, in lintian-overrides.
report=$(lintian --fail-on error,warning,info,pedantic --display-info --pedantic "$deb") &&
  [ -z "$report" ] || { echo "$report"; fail "lintian reports tags"; }
echo "ok: no tags"

say "every compile of the Linux release build had _FORTIFY_SOURCE and optimisation"
commands=$first/linux/compile_commands.json
[ "$(grep -c '"command"' "$commands")" -gt 0 ] || fail "no compile commands in $commands"
if grep '"command"' "$commands" | grep -v -e '-D_FORTIFY_SOURCE=2' | grep -q .; then
  fail "a compile without -D_FORTIFY_SOURCE=2"
fi
if grep '"command"' "$commands" | grep -v -e ' -O[123s]' | grep -q .; then
  fail "a compile without optimisation, which _FORTIFY_SOURCE needs"
fi
echo "ok"

# Two features are judged otherwise. Fortify above: this program links no
# __*_chk function, as no call is left for one (packaging/lintian-overrides).
# Control flow protection by its instructions: -fcf-protection puts endbr64
# at branch targets, but the C runtime objects of Debian 12 carry no CET
# note, so the linker cannot mark the program and the protection is not
# enforced.
say "the .deb's programs, unpacked into a scratch folder: hardening, man pages, a run"
unpacked=$scratch/unpacked
mkdir -p "$unpacked/deb" "$unpacked/tar" "$unpacked/zip"
dpkg-deb -x "$deb" "$unpacked/deb"
deb_root=$unpacked/deb/usr
for program in "$deb_root"/bin/*; do
  name=$(basename "$program")
  hardening-check --nofortify --nocfprotection "$program"
  if grep -q -e '-fcf-protection' "$commands"; then
    [ "$(objdump -d "$program" | grep -c endbr64)" -gt 0 ] || fail "no endbr64 in $name"
  fi
  page=$(MANPATH=$deb_root/share/man man -w "$name") || fail "man does not find $name(1)"
  [ "$page" = "$deb_root/share/man/man1/$name.1.gz" ] || fail "man finds $name(1) at $page"
  zcat "$page" | grep -q "^\.TH [^ ]* 1 [0-9-]* \"vsdiag $version\"" ||
    fail "the footer of $name(1) does not show vsdiag $version"
done
first=$(zcat "$deb_root/share/doc/vsdiag/changelog.gz" | head -n 1)
[ "$first" = "vsdiag ($version) unstable; urgency=medium" ] || fail "changelog.gz begins with '$first'"

# The unpacked vsdiag rewrites an error line and says so by its status;
# vsdiag-run beside it gives the version.
check_vsdiag_runs() { # BIN_DIR
  local got status
  got=$(printf 'a.c:3:7: error: x\n' | "$1/vsdiag") && status=0 || status=$?
  [ "$got" = "a.c(3) : error: x" ] && [ "$status" -eq 1 ] || fail "$1/vsdiag printed '$got', status $status"
  got=$("$1/vsdiag-run" --version)
  [ "$got" = "vsdiag-run $version" ] || fail "$1/vsdiag-run --version printed '$got'"
}
check_vsdiag_runs "$deb_root/bin"
echo "ok"

say "the tar.gz's programs need glibc only, the version that the README states"
tar -xzf "$tarball" -C "$unpacked/tar"
tar_root=$unpacked/tar/${packages[0]%.tar.gz}
glibc_libraries='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux[-a-z0-9_]*\.so\.[0-9]+)$'
newest=""
for program in "$tar_root"/bin/*; do
  needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
  echo "$(basename "$program") needs: $(tr '\n' ' ' <<<"$needed")"
  others=$(grep -vE "$glibc_libraries" <<<"$needed" || true)
  [ -z "$others" ] || fail "$program needs $others besides glibc"
  newest=$( (echo "$newest"; objdump -T "$program" | grep -o 'GLIBC_[0-9.]*[0-9]' | sed 's/^GLIBC_//') |
            sort -V | tail -n 1)
done
stated=$(sed -n 's/.*needs glibc \([0-9.]*[0-9]\) or later.*/\1/p' README.md | head -n 1)
[ "$newest" = "$stated" ] || fail "the tar.gz's programs need glibc $newest, the README says '$stated'"
check_vsdiag_runs "$tar_root/bin"
echo "ok: glibc $newest or later, as the README says"

say "the Windows programs import system DLLs only, carry version $version, and run"
unzip -q "$zip" -d "$unpacked/zip"
exe_dir=$unpacked/zip/${packages[2]%.zip}
for exe in "$exe_dir"/*.exe; do
  bash packaging/check_pe_imports.sh x86_64-w64-mingw32-objdump "$exe"
  bash cmake/check_version_resource.sh x86_64-w64-mingw32-windres "$exe" "$version"
  stamp=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
  [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || fail "$exe has a time stamp: $stamp"
  echo "ok: no time stamp in the PE header of $(basename "$exe")"
done
if command -v wine >/dev/null; then
  exe=$exe_dir/vsdiag.exe
  got=$(printf 'a.c:3:7: error: x\r\n' | timeout 300 wine "$exe" 2>/dev/null) && status=0 || status=$?
  [ "$got" = $'a.c(3) : error: x\r' ] && [ "$status" -eq 1 ] || fail "vsdiag.exe printed '$got', status $status"
  echo "ok: vsdiag.exe under Wine"
fi

say "the checkout is as it was${inside:+, but for $inside}"
[ "$(checkout_state)" = "$state_before" ] ||
  fail "the checkout changed: $(diff <(echo "$state_before") <(checkout_state) | tail -n +2)"
echo "ok"

after=$(installed_state)
[ "$after" = "$before" ] || fail "the machine's vsdiag package changed: '$before' became '$after'"
say "packages in $out/ (the machine's vsdiag package as it was: $after)"
ls -l "$out"
