#!/usr/bin/env bash
# Builds four projects from Debian's sources with faults put in one at a
# time (and once together), and keeps each build's raw log, in the C locale,
# in tests/fixtures/real/SETUP_FAULT.log. Beside it SETUP_FAULT.cmd says
# where the tree was, the folder the build ran in, the command, its exit
# status and what the fault was; SETUP.layout lists the tree's sources and
# build files, which is what a name in the log resolves against.
#
# Set-ups: lua (5.4's own recursive Makefiles, `make linux`), bc (1.07's
# automake SUBDIRS, configured and built in build/), expat_make and
# expat_ninja (2.5's CMake with Makefiles and with Ninja, in build/) and
# fribidi (1.0's Meson, `ninja -C build`). Faults: clean (none), syntax (a
# missing `;` at the end of a .c), header (an #include of a header that is
# not there), link (a call to a function nothing defines, in the program's
# main file), recipe (a recipe that fails: lua `@test -f config.done`, bc
# its fix-libmath_h removed, expat a custom target running ./gone, fribidi a
# custom target running test -f config.done), buildtool (expat: an
# add_executable of a missing source; fribidi: lib/meson.build names x.c),
# found when the build reruns CMake or Meson, and buildtool_setup (the same
# fault at the first configure), and all (syntax, header, link and recipe
# at once, built with make -k or ninja -k 0).
#
# The upstream tarballs are used as their projects ship them (Debian's
# patches left out: their build systems are what is tried). The sources are
# fetched with `apt-get source --download-only` into REAL_SOURCES (default
# /tmp/vsdiag-real-sources, kept between runs); this needs a deb-src line
# for the system's suite in apt's sources, and exits 0 with a line saying so
# if there is none. The trees are built under the fixed folder REAL_ROOT
# (default /tmp/vsdiag-real, removed on exit), so that the absolute paths in
# the logs are the same on every run. make runs with -j1 so that the logs'
# lines come in one order; ninja runs as its users run it.
# Needs gcc, make, cmake, ninja, meson, python3 (fribidi's generators).
# usage: bench/real_projects.sh [SETUP...]   (default: all five; from anywhere)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../tests/fixtures/real
root=${REAL_ROOT:-/tmp/vsdiag-real}
sources=${REAL_SOURCES:-/tmp/vsdiag-real-sources}
unset LANGUAGE LANG ${!LC_*} GCC_COLORS MAKEFLAGS MFLAGS MAKELEVEL
export LC_ALL=C
[ "$#" -gt 0 ] || set -- lua bc expat_make expat_ninja fribidi

mkdir -p "$sources" "$out"
if ! ls "$sources"/lua5.4_*.orig.tar.* "$sources"/bc_*.orig.tar.* "$sources"/expat_*.orig.tar.* \
       "$sources"/fribidi_*.orig.tar.* > /dev/null 2>&1; then
  if ! (cd "$sources" && apt-get source -q --download-only lua5.4 bc expat fribidi) \
       > "$sources/fetch.log" 2>&1; then
    echo "real_projects: skipped, apt-get source failed (no deb-src line?); see $sources/fetch.log"
    exit 0
  fi
fi
rm -rf "$root"
mkdir -p "$root"
trap 'rm -rf "$root"' EXIT

# unpack PACKAGE SETUP: a fresh tree of PACKAGE's upstream tarball at
# $root/SETUP; prints its path.
unpack() {
  local tarball top
  tarball=$(ls "$sources/$1"_*.orig.tar.* | head -n 1)
  rm -rf "${root:?}/$2" "$root/unpack"
  mkdir -p "$root/unpack"
  tar -xf "$tarball" -C "$root/unpack"
  top=$(ls "$root/unpack")
  mv "$root/unpack/$top" "$root/$2"
  rmdir "$root/unpack"
  echo "$root/$2"
}

# layout TREE: the sources and build files under TREE, one a line.
layout() {
  (cd "$1" && find . -name build -prune -o -type f \( -name '*.[ch]' -o -name '*.cpp' \
     -o -name 'Makefile*' -o -name 'CMakeLists.txt' -o -name '*.cmake' -o -name 'meson.build' \
     -o -name configure \) -print | sed 's|^\./||' | LC_ALL=C sort)
}

# --- faults -------------------------------------------------------------------

# syntax FILE: a function whose return lacks its `;`, at the end of FILE.
fault_syntax() {
  printf '\nstatic int fault_syntax(void) { return 1 }\n' >> "$1"
}
# header FILE: an #include of a header that is not there, after FILE's first.
fault_header() {
  awk '{ print } !done && /^#[ \t]*include/ { print "#include \"fault_missing.h\""; done = 1 }' \
    "$1" > "$1.new" && mv "$1.new" "$1"
  grep -q fault_missing.h "$1" || { echo "no #include in $1"; exit 1; }
}
# link FILE: a call, at the end of FILE, to a function nothing defines.
fault_link() {
  printf '\nint fault_missing(void);\nint fault_caller(void);\nint fault_caller(void) { return fault_missing(); }\n' >> "$1"
}

# capture SETUP FAULT TREE SUBDIR WHAT COMMAND...: runs COMMAND in
# TREE/SUBDIR, its output to SETUP_FAULT.log, how it ran to SETUP_FAULT.cmd.
capture() {
  local name=$1_$2 tree=$3 sub=$4 what=$5 status=0 start end
  shift 5
  start=$(date +%s.%N)
  (cd "$tree/$sub" && "$@") > "$out/$name.log" 2>&1 || status=$?
  end=$(date +%s.%N)
  {
    echo "# root: $tree"
    echo "# cwd: $sub"
    echo "# fault: $what"
    echo "# exit status: $status"
    printf '%q ' "$@" | sed 's/ $//'
    echo
  } > "$out/$name.cmd"
  printf '%s.log: exit status %s, %s lines, %s bytes, %.1f s\n' "$name" "$status" \
    "$(wc -l < "$out/$name.log")" "$(wc -c < "$out/$name.log")" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
}

# quiet TREE SUBDIR COMMAND...: a step that must work before the captured one.
quiet() {
  local tree=$1 sub=$2
  shift 2
  mkdir -p "$tree/$sub"
  (cd "$tree/$sub" && "$@") > "$root/quiet.log" 2>&1 || { echo "set-up step failed in $tree/$sub: $*"; cat "$root/quiet.log"; exit 1; }
}

# --- set-ups --------------------------------------------------------------------

setup_lua() {
  local fault t what
  for fault in clean syntax header link recipe all; do
    t=$(unpack lua5.4 lua)
    [ "$fault" != clean ] || layout "$t" > "$out/lua.layout"
    what=none
    case $fault in
      syntax) fault_syntax "$t/src/lbaselib.c"; what="syntax error at the end of src/lbaselib.c" ;;
      header) fault_header "$t/src/lbaselib.c"; what="missing header included by src/lbaselib.c" ;;
      link) fault_link "$t/src/lua.c"; what="undefined function called in src/lua.c" ;;
      recipe|all)
        awk '{ print } /^\$\(LUA_A\):/ { print "\t@test -f config.done" }' "$t/src/Makefile" > "$t/src/Makefile.new"
        mv "$t/src/Makefile.new" "$t/src/Makefile"
        what="recipe of liblua.a in src/Makefile fails without a word (@test -f config.done)" ;;
    esac
    if [ "$fault" = all ]; then
      fault_syntax "$t/src/lbaselib.c"; fault_header "$t/src/lstrlib.c"; fault_link "$t/src/lua.c"
      what="syntax error in src/lbaselib.c, missing header in src/lstrlib.c, undefined function in src/lua.c, $what"
      capture lua "$fault" "$t" . "$what" make -k linux
    else
      capture lua "$fault" "$t" . "$what" make linux
    fi
  done
}

setup_bc() {
  local fault t what
  for fault in clean syntax header link recipe all; do
    t=$(unpack bc bc)
    [ "$fault" != clean ] || layout "$t" > "$out/bc.layout"
    what=none
    case $fault in
      syntax) fault_syntax "$t/bc/util.c"; what="syntax error at the end of bc/util.c" ;;
      header) fault_header "$t/bc/execute.c"; what="missing header included by bc/execute.c" ;;
      link) fault_link "$t/bc/main.c"; what="undefined function called in bc/main.c" ;;
      recipe|all) rm "$t/bc/fix-libmath_h"; what="bc/fix-libmath_h, which libmath.h's recipe runs, removed" ;;
    esac
    # makeinfo is not needed for the programs; true stands in for it.
    quiet "$t" build ../configure
    if [ "$fault" = all ]; then
      fault_syntax "$t/lib/number.c"; fault_header "$t/dc/dc.c"; fault_link "$t/bc/main.c"
      what="syntax error in lib/number.c, missing header in dc/dc.c, undefined function in bc/main.c, $what"
      capture bc "$fault" "$t" build "$what" make -k MAKEINFO=true
    else
      capture bc "$fault" "$t" build "$what" make MAKEINFO=true
    fi
  done
}

# expat GENERATOR SETUP BUILD...: the faults on expat with one generator,
# built by BUILD in the tree's root.
expat() {
  local generator=$1 setup=$2 fault t what
  shift 2
  for fault in clean syntax header link recipe buildtool buildtool_setup all; do
    t=$(unpack expat "$setup")
    [ "$fault" != clean ] || layout "$t" > "$out/$setup.layout"
    what=none
    case $fault in
      syntax) fault_syntax "$t/expat/lib/xmlparse.c"; what="syntax error at the end of expat/lib/xmlparse.c" ;;
      header) fault_header "$t/expat/lib/xmltok.c"; what="missing header included by expat/lib/xmltok.c" ;;
      link) fault_link "$t/expat/xmlwf/xmlwf.c"; what="undefined function called in expat/xmlwf/xmlwf.c" ;;
      recipe|all)
        printf '\nadd_custom_target(stamp ALL COMMAND ./gone)\n' >> "$t/expat/CMakeLists.txt"
        what="custom target at the end of expat/CMakeLists.txt runs ./gone, which is not there" ;;
    esac
    case $fault in
      buildtool)
        quiet "$t" . cmake -S expat -B build -G "$generator"
        quiet "$t" . "$@"
        printf '\nadd_executable(ghost ghost.c)\n' >> "$t/expat/CMakeLists.txt"
        what="add_executable of ghost.c, which is not there, at the end of expat/CMakeLists.txt, after a good build"
        capture "$setup" "$fault" "$t" . "$what" "$@" ;;
      buildtool_setup)
        printf '\nadd_executable(ghost ghost.c)\n' >> "$t/expat/CMakeLists.txt"
        what="add_executable of ghost.c, which is not there, at the end of expat/CMakeLists.txt"
        capture "$setup" "$fault" "$t" . "$what" cmake -S expat -B build -G "$generator" ;;
      all)
        fault_syntax "$t/expat/lib/xmlparse.c"; fault_header "$t/expat/lib/xmltok.c"; fault_link "$t/expat/xmlwf/xmlwf.c"
        what="syntax error in expat/lib/xmlparse.c, missing header in expat/lib/xmltok.c, undefined function in expat/xmlwf/xmlwf.c, $what"
        quiet "$t" . cmake -S expat -B build -G "$generator"
        if [ "$generator" = Ninja ]; then
          capture "$setup" "$fault" "$t" . "$what" "$@" -k 0
        else
          capture "$setup" "$fault" "$t" . "$what" "$@" -- -k
        fi ;;
      *)
        quiet "$t" . cmake -S expat -B build -G "$generator"
        capture "$setup" "$fault" "$t" . "$what" "$@" ;;
    esac
  done
}
setup_expat_make() { expat "Unix Makefiles" expat_make cmake --build build; }
setup_expat_ninja() { expat Ninja expat_ninja ninja -C build; }

setup_fribidi() {
  local fault t what
  for fault in clean syntax header link recipe buildtool buildtool_setup all; do
    t=$(unpack fribidi fribidi)
    [ "$fault" != clean ] || layout "$t" > "$out/fribidi.layout"
    what=none
    case $fault in
      syntax) fault_syntax "$t/lib/fribidi.c"; what="syntax error at the end of lib/fribidi.c" ;;
      header) fault_header "$t/lib/fribidi-bidi.c"; what="missing header included by lib/fribidi-bidi.c" ;;
      link) fault_link "$t/bin/fribidi-main.c"; what="undefined function called in bin/fribidi-main.c" ;;
      recipe|all)
        printf "\ncustom_target('stamp', output: 'stamp', command: ['test', '-f', 'config.done'], build_by_default: true)\n" \
          >> "$t/meson.build"
        what="custom target at the end of meson.build fails without a word (test -f config.done)" ;;
    esac
    case $fault in
      buildtool)
        quiet "$t" . meson setup build
        quiet "$t" . ninja -C build
        sed -i "s/^  'fribidi\.c',\$/  'fribidi.c',\n  'x.c',/" "$t/lib/meson.build"
        grep -q "'x.c'" "$t/lib/meson.build" || { echo "no fribidi.c in lib/meson.build"; exit 1; }
        what="lib/meson.build lists x.c, which is not there, after a good build"
        capture fribidi "$fault" "$t" . "$what" ninja -C build ;;
      buildtool_setup)
        sed -i "s/^  'fribidi\.c',\$/  'fribidi.c',\n  'x.c',/" "$t/lib/meson.build"
        what="lib/meson.build lists x.c, which is not there"
        capture fribidi "$fault" "$t" . "$what" meson setup build ;;
      all)
        fault_syntax "$t/lib/fribidi.c"; fault_header "$t/lib/fribidi-bidi.c"; fault_link "$t/bin/fribidi-main.c"
        what="syntax error in lib/fribidi.c, missing header in lib/fribidi-bidi.c, undefined function in bin/fribidi-main.c, $what"
        quiet "$t" . meson setup build
        capture fribidi "$fault" "$t" . "$what" ninja -C build -k 0 ;;
      *)
        quiet "$t" . meson setup build
        capture fribidi "$fault" "$t" . "$what" ninja -C build ;;
    esac
  done
}

for setup in "$@"; do
  start=$(date +%s)
  "setup_$setup"
  echo "$setup: $(($(date +%s) - start)) s"
done
