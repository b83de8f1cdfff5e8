#!/usr/bin/env bash
# Makes the release packages of the last commit twice, from copies of it in
# different directories, at different times, under another umask and time
# zone, and fails unless both give the same bytes: for Linux on x86-64 and,
# cross-built, on AArch64 (a .deb and a tar.gz each), and for 64-bit
# Windows (a zip). Then writes SHA256SUMS beside them and checks the
# packages: contents, lintian, the programs of the .debs and of the
# tar.gzs unpacked into a scratch folder (hardening, the libraries they
# need, their man pages, the AArch64 vsdiag run under qemu-aarch64 on the
# example's log with the x86-64 one's output), the Windows programs' DLLs
# and version resources.
# With VSDIAG_REPOSITORY=OWNER/NAME (the GitHub repository the release is
# published in) it also writes the winget and Scoop manifests of the
# Windows zips (packaging/manifests.sh). The machine's installed packages
# are not touched, and no root is needed.
#
# usage: packaging/release.sh [--keep] [--windows-zips DIR] [OUTPUT_DIR]
#   (OUTPUT_DIR defaults to dist in the checkout)
# A relative OUTPUT_DIR is taken from the caller's directory; the packages,
# SHA256SUMS and the manifests are written into it, replacing those of the
# same names, and nothing else there is touched. Everything else is made
# in a scratch folder in the temporary directory (mktemp -d), Wine's prefix
# included, which is removed at the end unless --keep is given, and the
# temporary directory of every program it runs is a folder in it, which
# must then hold nothing but what lintian and Wine are known to leave; the
# checkout is left as it was, but for OUTPUT_DIR. Uncommitted changes are
# not packaged, and the version must be CHANGELOG.md's newest release,
# holding every change to the program (packaging/changelog_version_test.cmake).
# --windows-zips DIR takes the Windows zips from DIR, as the release
# workflow builds them with MSVC (vsdiag-<version>-win64.zip and
# vsdiag-<version>-win-arm64.zip), in place of the MinGW-w64 one, and
# checks them as it checks its own.
# Needs git, cmake, a C++ compiler, g++-aarch64-linux-gnu, the arm64 C
# library (libc6:arm64, for dpkg-shlibdeps), qemu-user, MinGW-w64,
# dpkg-dev, lintian, devscripts (hardening-check), binutils, man-db, gzip,
# zip and unzip (what .ci/run installs); it also runs vsdiag.exe under
# Wine when wine is there.
set -euo pipefail
usage() { echo "usage: packaging/release.sh [--keep] [--windows-zips DIR] [OUTPUT_DIR]" >&2; exit 2; }
keep=no windows_zips=""
# Options first, then at most one folder: anything else, an option after
# the folder included, is refused rather than ignored.
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=yes; shift ;;
    --windows-zips)
      [ $# -ge 2 ] && [ -d "$2" ] || usage
      windows_zips=$(realpath -- "$2"); shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -le 1 ] || usage
if [ $# -eq 1 ]; then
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
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
# A new Wine prefix would get menus and file types in the home folder.
export WINEDEBUG=-all WINEPREFIX=$scratch/wine-prefix
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
end_wine() {
  if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
}
clean_up() {
  end_wine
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
# The AArch64 packages are cross-built beside the machine's own.
[ "$(uname -m)" = x86_64 ] && [ "$(dpkg --print-architecture)" = amd64 ] ||
  fail "release.sh runs on x86-64 Linux (amd64), where it cross-builds the AArch64 packages"
tar_x86=vsdiag-$version-Linux-x86_64.tar.gz deb_x86=vsdiag_${version}_amd64.deb
tar_arm=vsdiag-$version-Linux-aarch64.tar.gz deb_arm=vsdiag_${version}_arm64.deb
zip_x64=vsdiag-$version-win64.zip zip_arm=vsdiag-$version-win-arm64.zip
# What release.sh builds twice and compares, and the Windows zips, built
# here with MinGW-w64 or given, as MSVC builds them, with --windows-zips.
built=("$tar_x86" "$deb_x86" "$tar_arm" "$deb_arm")
if [ -n "$windows_zips" ]; then
  zips=("$zip_x64" "$zip_arm")
  for name in "${zips[@]}"; do [ -f "$windows_zips/$name" ] || fail "no $name in $windows_zips"; done
else
  zips=("$zip_x64")
  built+=("$zip_x64")
fi
packages=("$tar_x86" "$deb_x86" "$tar_arm" "$deb_arm" "${zips[@]}")

# Every package of the commit, built from a copy of it at SOURCE into
# directories beside it, all in the folder TOP: Linux on this machine and
# cross-built for AArch64, and Windows with MinGW-w64 unless given.
build_all() {
  local top=$1 source=$2 target toolchain
  mkdir -p "$top/$source"
  git archive --format=tar HEAD | tar -x -C "$top/$source"
  for target in linux aarch64 windows; do
    case $target in
      linux) toolchain=() ;;
      aarch64) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$top/$source/cmake/aarch64-linux-gnu.cmake") ;;
      windows) [ -z "$windows_zips" ] || continue
               toolchain=(-DCMAKE_TOOLCHAIN_FILE="$top/$source/cmake/mingw-w64.cmake") ;;
    esac
    cmake -S "$top/$source" -B "$top/$target" -DBUILD_TESTING=OFF -DVSDIAG_PACKAGE_BUILD=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${toolchain[@]}" >/dev/null
    cmake --build "$top/$target" --parallel 2 >/dev/null
    (cd "$top/$target" && cpack >/dev/null)
  done
}

package_path() { # TOP NAME
  case $2 in
    *.zip) echo "$1/windows/$2" ;;
    *aarch64* | *arm64*) echo "$1/aarch64/$2" ;;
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
for name in "${built[@]}"; do
  a=$(package_path "$first" "$name")
  b=$(package_path "$second" "$name")
  [ -f "$a" ] || fail "$a was not made"
  [ -f "$b" ] || fail "$b was not made"
  cmp "$a" "$b" || fail "$name differs between the two builds"
  echo "same: $name ($(stat -c %s "$a") bytes)"
done

say "$out/, the manifests and SHA256SUMS"
mkdir -p "$out"
for name in "${built[@]}"; do
  cp "$(package_path "$first" "$name")" "$out/"
done
if [ -n "$windows_zips" ]; then
  for name in "${zips[@]}"; do cp "$windows_zips/$name" "$out/"; done
fi
sums=("${packages[@]}")
if [ -n "${VSDIAG_REPOSITORY:-}" ]; then
  mapfile -t manifests < <(bash packaging/manifests.sh "$version" "$VSDIAG_REPOSITORY" "$out" "${zips[@]}")
  printf 'manifest: %s\n' "${manifests[@]}"
  sums+=("${manifests[@]}")
else
  echo "no winget or Scoop manifest: VSDIAG_REPOSITORY=OWNER/NAME names the GitHub repository whose release the zips are in"
fi
(cd "$out" && sha256sum "${sums[@]}" > SHA256SUMS && sha256sum -c SHA256SUMS)

say "contents: both programs, their man pages, the license and the changelog in every package"
check_tar_contents() { # TAR.GZ
  local top listing f
  top=$(basename "${1%.tar.gz}")
  listing=$(tar -tzf "$1")
  for f in bin/vsdiag bin/vsdiag-run share/man/man1/vsdiag.1 share/man/man1/vsdiag-run.1 share/doc/vsdiag/README.md \
           share/doc/vsdiag/LICENSE share/doc/vsdiag/CHANGELOG.md; do
    grep -qx "$top/$f" <<<"$listing" || fail "$1 has no $top/$f"
  done
}
check_deb_contents() { # DEB
  local listing f
  listing=$(dpkg-deb -c "$1" | awk '{print $6}')
  for f in ./usr/bin/vsdiag ./usr/bin/vsdiag-run ./usr/share/man/man1/vsdiag.1.gz \
           ./usr/share/man/man1/vsdiag-run.1.gz ./usr/share/doc/vsdiag/README.md \
           ./usr/share/doc/vsdiag/copyright ./usr/share/doc/vsdiag/changelog.gz; do
    grep -qx "$f" <<<"$listing" || fail "$1 has no $f"
  done
}
check_zip_contents() { # ZIP
  local top listing f
  top=$(basename "${1%.zip}")
  listing=$(unzip -Z1 "$1")
  for f in vsdiag.exe vsdiag-run.exe README.md LICENSE CHANGELOG.md vsdiag.txt vsdiag-run.txt; do
    grep -qx "$top/$f" <<<"$listing" || fail "$1 has no $top/$f"
  done
}
for name in "${packages[@]}"; do
  case $name in
    *.tar.gz) check_tar_contents "$out/$name" ;;
    *.deb) check_deb_contents "$out/$name" ;;
    *.zip) check_zip_contents "$out/$name" ;;
  esac
  echo "ok: $name"
done

say "lintian"
# Every tag fails, the informational and pedantic ones included; what is
# judged otherwise is overridden, with the reason, in lintian-overrides.
for deb in "$out/$deb_x86" "$out/$deb_arm"; do
  report=$(lintian --fail-on error,warning,info,pedantic --display-info --pedantic "$deb") &&
    [ -z "$report" ] || { echo "$report"; fail "lintian reports tags for $(basename "$deb")"; }
  echo "ok: no tags for $(basename "$deb")"
done

say "every compile of the Linux release builds had _FORTIFY_SOURCE and optimisation"
for target in linux aarch64; do
  commands=$first/$target/compile_commands.json
  [ "$(grep -c '"command"' "$commands")" -gt 0 ] || fail "no compile commands in $commands"
  if grep '"command"' "$commands" | grep -v -e '-D_FORTIFY_SOURCE=2' | grep -q .; then
    fail "a compile without -D_FORTIFY_SOURCE=2 in $target"
  fi
  if grep '"command"' "$commands" | grep -v -e ' -O[123s]' | grep -q .; then
    fail "a compile without optimisation, which _FORTIFY_SOURCE needs, in $target"
  fi
  echo "ok: $target"
done

# The AArch64 programs run under qemu-user, with the cross C library.
qemu_aarch64() { qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"; }
# hardening-check disassembles with the objdump it finds first: the
# AArch64 one for the AArch64 programs.
objdump_dir=$scratch/aarch64-objdump
mkdir -p "$objdump_dir"
ln -s "$(command -v aarch64-linux-gnu-objdump)" "$objdump_dir/objdump"

# Two features are judged otherwise. Fortify above: this program links no
# __*_chk function, as no call is left for one (packaging/lintian-overrides).
# Control flow protection by its instructions: -fcf-protection puts endbr64
# at branch targets, but the C runtime objects of Debian 12 carry no CET
# note, so the linker cannot mark the program and the protection is not
# enforced; AArch64 builds have no such option here.
say "the .debs' programs, unpacked into a scratch folder: hardening, man pages, a run"
unpacked=$scratch/unpacked
# The unpacked vsdiag rewrites an error line and says so by its status;
# vsdiag-run beside it gives the version.
check_vsdiag_runs() { # BIN_DIR [RUNNER...]
  local bin=$1 got status
  shift
  got=$(printf 'a.c:3:7: error: x\n' | "$@" "$bin/vsdiag") && status=0 || status=$?
  [ "$got" = "a.c(3) : error: x" ] && [ "$status" -eq 1 ] || fail "$bin/vsdiag printed '$got', status $status"
  got=$("$@" "$bin/vsdiag-run" --version)
  [ "$got" = "vsdiag-run $version" ] || fail "$bin/vsdiag-run --version printed '$got'"
}
for deb in "$deb_x86" "$deb_arm"; do
  case $deb in
    *_arm64.deb) target=aarch64 runner=(qemu_aarch64) path=$objdump_dir:$PATH ;;
    *) target=linux runner=() path=$PATH ;;
  esac
  commands=$first/$target/compile_commands.json
  mkdir -p "$unpacked/$target/deb"
  dpkg-deb -x "$out/$deb" "$unpacked/$target/deb"
  deb_root=$unpacked/$target/deb/usr
  for program in "$deb_root"/bin/*; do
    name=$(basename "$program")
    PATH=$path hardening-check --nofortify --nocfprotection "$program"
    if grep -q -e '-fcf-protection' "$commands"; then
      [ "$(objdump -d "$program" | grep -c endbr64)" -gt 0 ] || fail "no endbr64 in $name"
    fi
    page=$(MANPATH=$deb_root/share/man man -w "$name") || fail "man does not find $name(1)"
    [ "$page" = "$deb_root/share/man/man1/$name.1.gz" ] || fail "man finds $name(1) at $page"
    zcat "$page" | grep -q "^\.TH [^ ]* 1 [0-9-]* \"vsdiag $version\"" ||
      fail "the footer of $name(1) does not show vsdiag $version"
  done
  first_line=$(zcat "$deb_root/share/doc/vsdiag/changelog.gz" | head -n 1)
  [ "$first_line" = "vsdiag ($version) unstable; urgency=medium" ] || fail "changelog.gz begins with '$first_line'"
  check_vsdiag_runs "$deb_root/bin" "${runner[@]}"
  echo "ok: $deb"
done

say "the tar.gzs' programs need glibc only, the version that the README states"
glibc_libraries='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux[-a-z0-9_]*\.so\.[0-9]+)$'
for tarball in "$tar_x86" "$tar_arm"; do
  case $tarball in
    *aarch64*) target=aarch64 runner=(qemu_aarch64) objdump=aarch64-linux-gnu-objdump ;;
    *) target=linux runner=() objdump=objdump ;;
  esac
  mkdir -p "$unpacked/$target/tar"
  tar -xzf "$out/$tarball" -C "$unpacked/$target/tar"
  tar_root=$unpacked/$target/tar/${tarball%.tar.gz}
  newest=""
  for program in "$tar_root"/bin/*; do
    needed=$("$objdump" -p "$program" | awk '$1 == "NEEDED" { print $2 }')
    echo "$(basename "$program") needs: $(tr '\n' ' ' <<<"$needed")"
    others=$(grep -vE "$glibc_libraries" <<<"$needed" || true)
    [ -z "$others" ] || fail "$program needs $others besides glibc"
    newest=$( (echo "$newest"; "$objdump" -T "$program" | grep -o 'GLIBC_[0-9.]*[0-9]' | sed 's/^GLIBC_//') |
              sort -V | tail -n 1)
  done
  # The README's table row of this package says what it needs.
  machine=${tarball%.tar.gz}; machine=${machine##*-}
  stated=$( (grep -F -- "-Linux-$machine.tar.gz" README.md || true) | sed -n 's/.*needs glibc \([0-9.]*[0-9]\) or later.*/\1/p' | head -n 1)
  [ "$newest" = "$stated" ] || fail "$tarball's programs need glibc $newest, the README says '$stated'"
  check_vsdiag_runs "$tar_root/bin" "${runner[@]}"
  echo "ok: $tarball: glibc $newest or later, as the README says"
done

say "the AArch64 programs, under qemu-aarch64, print what the x86-64 ones print for the example's log"
example_log=tests/fixtures/example_build_gcc.log
for root in deb/usr tar/"${tar_x86%.tar.gz}"; do
  x86=$unpacked/linux/$root/bin
  arm=$unpacked/aarch64/${root/x86_64/aarch64}/bin
  "$x86/vsdiag" < "$example_log" > "$scratch/x86.out" && x86_status=0 || x86_status=$?
  qemu_aarch64 "$arm/vsdiag" < "$example_log" > "$scratch/arm.out" && arm_status=0 || arm_status=$?
  cmp "$scratch/x86.out" "$scratch/arm.out" || fail "$arm/vsdiag's output differs from $x86/vsdiag's"
  [ "$x86_status" -eq "$arm_status" ] || fail "$arm/vsdiag's status is $arm_status, $x86/vsdiag's $x86_status"
  echo "ok: $root: $(wc -c < "$scratch/arm.out") bytes alike, status $x86_status"
done

say "the Windows programs import system DLLs only, carry version $version, and run"
for zip in "${zips[@]}"; do
  mkdir -p "$unpacked/windows"
  unzip -q "$out/$zip" -d "$unpacked/windows"
  exe_dir=$unpacked/windows/${zip%.zip}
  for exe in "$exe_dir"/*.exe; do
    # The PE header's machine field, at the offset that 0x3c holds.
    pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
    machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$exe" | tr -d ' ')
    case $zip in
      *-win64.zip) [ "$machine" = 8664 ] || fail "$exe is not an x86-64 program (machine $machine)" ;;
      *-win-arm64.zip) [ "$machine" = aa64 ] || fail "$exe is not an ARM64 program (machine $machine)"
                       echo "ok: $(basename "$exe") is an ARM64 program (its DLLs are checked where it is built)"
                       continue ;;
    esac
    bash packaging/check_pe_imports.sh x86_64-w64-mingw32-objdump "$exe"
    bash cmake/check_version_resource.sh x86_64-w64-mingw32-windres "$exe" "$version"
    if [ -z "$windows_zips" ]; then
      stamp=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
      [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || fail "$exe has a time stamp: $stamp"
      echo "ok: no time stamp in the PE header of $(basename "$exe")"
    fi
  done
done
if command -v wine >/dev/null; then
  exe=$unpacked/windows/${zip_x64%.zip}/vsdiag.exe
  got=$(printf 'a.c:3:7: error: x\r\n' | timeout 300 wine "$exe" 2>/dev/null) && status=0 || status=$?
  [ "$got" = $'a.c(3) : error: x\r' ] && [ "$status" -eq 1 ] || fail "vsdiag.exe printed '$got', status $status"
  echo "ok: vsdiag.exe under Wine"
fi

say "nothing left in the temporary directory ($TMPDIR) but lintian's and Wine's known leftovers"
end_wine
# lintian 2.116 leaves its ELF cache (mldbm-elf-*); Debian's Wine 8 its
# server's folder (wine-XXXXXX/server-DEV-INODE: a lock once the server
# has ended; with no TMPDIR, /tmp/.wine-UID).
rm -f "$TMPDIR"/mldbm-elf-*
for folder in "$TMPDIR"/wine-*; do
  [ -d "$folder" ] || continue
  rm -f "$folder"/server-*/lock
  rmdir "$folder"/server-* "$folder" || fail "Wine's $folder holds more than its server's lock: $(find "$folder")"
done
left=$(find "$TMPDIR" -mindepth 1)
[ -z "$left" ] || fail "left in $TMPDIR: $left"
echo "ok"

say "the checkout is as it was${inside:+, but for $inside}"
[ "$(checkout_state)" = "$state_before" ] ||
  fail "the checkout changed: $(diff <(echo "$state_before") <(checkout_state) | tail -n +2)"
echo "ok"

after=$(installed_state)
[ "$after" = "$before" ] || fail "the machine's vsdiag package changed: '$before' became '$after'"
say "packages in $out/ (the machine's vsdiag package as it was: $after)"
ls -l "$out"
