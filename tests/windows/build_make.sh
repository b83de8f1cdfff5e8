#!/usr/bin/env bash
# Builds GNU make for Windows, as MinGW's mingw32-make is, from Debian's
# make-dfsg source package with MinGW-w64: the files that the source's own
# build_w32.bat compiles for its gcc build, with its flags.
#   tests/windows/build_make.sh OUT_DIR
# writes OUT_DIR/mingw32-make.exe and OUT_DIR/make.exe (the same program)
# and prints make's version line. Nothing of make is kept in the checkout:
# the source is fetched into a scratch folder under TMPDIR and removed.
# Needs x86_64-w64-mingw32-gcc, dpkg-dev and a deb-src entry for Debian
# 12's main; run as root, it adds one itself when apt-get source finds no
# make-dfsg (/etc/apt/sources.list.d/vsdiag-deb-src.sources).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT_DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cc=${MINGW_CC:-x86_64-w64-mingw32-gcc}
command -v "$cc" >/dev/null || { echo "$0: $cc not found (apt-get install gcc-mingw-w64-x86-64)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

fetch() { apt-get source -q --download-only make-dfsg >/dev/null 2>&1; }
if ! fetch; then
  list=/etc/apt/sources.list.d/vsdiag-deb-src.sources
  if [ "$(id -u)" -ne 0 ] || [ -e "$list" ]; then
    echo "$0: apt-get source make-dfsg failed: add a deb-src entry for Debian 12 (bookworm) main" >&2
    exit 1
  fi
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' 'Components: main' \
    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' > "$list"
  apt-get update -q >/dev/null
  fetch
fi
# apt-get checked the files against the archive's signed index; unpacked
# and patched as Debian builds it.
dpkg-source -x make-dfsg_*.dsc src > unpack.log 2>&1 || { cat unpack.log >&2; exit 1; }
cd src

# What build_w32.bat does before it compiles: the configuration header and
# the two gnulib headers under their names.
mkdir -p build/src build/lib
cp src/config.h.W32 build/src/config.h
cp lib/glob.in.h build/lib/glob.h
cp lib/fnmatch.in.h build/lib/fnmatch.h

# Its list: every "call :Compile FILE" line, less the MSVC-only one.
mapfile -t units < <(sed -n 's/^call :Compile \([^ \r]*\).*/\1/p' build_w32.bat)
[ "${#units[@]}" -gt 30 ] || { echo "$0: build_w32.bat lists ${#units[@]} files" >&2; exit 1; }
flags=(-mthreads -Wall -std=gnu99 -O2 -Ibuild/src -I./src -Ibuild/lib -I./lib -I./src/w32/include
       -DWINDOWS32 -DHAVE_CONFIG_H)
objects=()
for unit in "${units[@]}"; do
  mkdir -p "build/$(dirname "$unit")"
  objects+=("build/$unit.o")
done
printf '%s\n' "${units[@]}" |
  xargs -P "${JOBS:-4}" -I{} "$cc" "${flags[@]}" -w -o build/{}.o -c {}.c
# Its link line; static, so that the program needs no MinGW DLL beside it.
"$cc" -mthreads -O2 -static -o "$out/mingw32-make.exe" "${objects[@]}" \
  -lkernel32 -luser32 -lgdi32 -lwinspool -lcomdlg32 -ladvapi32 -lshell32 -lole32 -loleaut32 -luuid -lodbc32 -lodbccp32
cp "$out/mingw32-make.exe" "$out/make.exe"
sed -n 's/^AC_INIT(\[GNU make\],\[\([^]]*\)\].*/GNU make \1 for Windows/p' configure.ac
