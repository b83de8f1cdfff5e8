#!/usr/bin/env bash
# The Error List of the example build as MSBuild makes it: examples/make.proj
# run by the real MSBuild 15.9 under Wine, through vsdiag-run.exe and GNU
# make for Windows (recipes in cmd.exe: no sh.exe on PATH), with gcc.exe,
# g++.exe and c++.exe standing in for MinGW-w64's compilers. The stand-ins
# replay, per source file, what the Linux GCC and Clang (and their linker)
# print for the example's files right now, lib/'s in its own folder, and
# end with their status.
#
# First, what MSBuild's Exec makes of each form of line that such a build
# prints (msbuild_line_forms.tsv). Then for each compiler, Build, Rebuild
# and Clean; MSBuild's own file loggers (errors only, warnings only) give
# the Error List, which must be the table error_list_COMPILER.tsv: every
# diagnostic of the captured output that has a file and a line, the
# linker's too, listed once at that file and line, with the message byte
# for byte (GCC's UTF-8 quotes too), lib/'s at lib/..., make's own error
# and the linker driver's, the failure as one line from vsdiag-run beside
# MSBuild's MSB3073, and every file that an entry with a line names opening
# from the project's folder (or, absolute, as it is). Clean lists nothing
# and succeeds. Under Wine, GCC's build again with GCC, collect2 and ld
# speaking German and French (error_list_gcc.LANGUAGE.tsv: the English
# table's entries, its messages as they print them; make for Windows and
# MSBuild stay English). Last, the example with its faults repaired, lib's
# too: its warnings (error_list_repaired.tsv), no error, MSBuild's status 0.
#
# usage: error_list_test.sh VSDIAG_RUN_EXE STAND_IN_EXE EXAMPLES_DIR TABLES_DIR
# On Windows itself (Git Bash or MSYS2's bash), STAND_IN_EXE "native" runs
# the same check on the real MinGW-w64 GCC with GCC's table only, and
# VSDIAG_MSBUILD (MSBuild.exe) and VSDIAG_WINDOWS_TOOLS (the folder of
# gcc.exe, g++.exe and mingw32-make.exe, with no sh.exe) must be set.
# With the environment:
#   VSDIAG_DOTNET  dotnet.exe of the SDK that install_msbuild.sh installs
#   VSDIAG_MAKE    GNU make for Windows, as build_make.sh builds it
#                  (the cross build passes both on from its CMake variables
#                  VSDIAG_MSBUILD_DOTNET and VSDIAG_WINDOWS_MAKE; with
#                  either missing the test skips: it looks nowhere else, so
#                  that tools left by an earlier run change nothing)
#   VSDIAG_WINE    the Wine loader (default: wine64, else wine)
#   VSDIAG_VSCODE_LOGS  a folder to leave what vsdiag-run printed in, for
#                  the VS Code matcher test
#   VSDIAG_REQUIRE_ERROR_LIST=1  fails instead of skipping
# Exits 77 (skipped) when something it needs is missing, saying what; the
# German and French runs alone are skipped, saying so, without GCC's
# catalogs (gcc-12-locales) or glibc's locale sources (locales).
set -u
run_exe=$1 stand_in=$2 examples=$3 tables=$4
limit=${VSDIAG_TEST_LIMIT:-600}  # seconds for one MSBuild run; only a hang nears it
dotnet=${VSDIAG_DOTNET:-}
make_exe=${VSDIAG_MAKE:-}

skip() {
  echo "SKIPPED: $*"
  [ -z "${VSDIAG_REQUIRE_ERROR_LIST:-}" ] || exit 1
  exit 77
}
[ -f "$run_exe" ] || skip "needs a vsdiag-run.exe (the MinGW-w64 cross build's)"
work=$(mktemp -d)
[ -z "${VSDIAG_KEEP_WORK:-}" ] || echo "work folder: $work"
cleanup() {
  [ "${WINEPREFIX:-}" != "$work/prefix" ] || wineserver -k >/dev/null 2>&1
  [ -n "${VSDIAG_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
cp "$run_exe" "$work/bin/vsdiag-run.exe"

if [ "$stand_in" = native ]; then
  native=1
  [ -n "${VSDIAG_MSBUILD:-}" ] && [ -n "${VSDIAG_WINDOWS_TOOLS:-}" ] || skip "VSDIAG_MSBUILD and VSDIAG_WINDOWS_TOOLS are needed"
  export MSYS_NO_PATHCONV=1 MSYS2_ARG_CONV_EXCL='*'  # cmd's /c and MSBuild's options as written
  windows_path() { cygpath -w "$1"; }
  unix_path() { cygpath -u "$1"; }
  launcher=()
  msbuild_program=("$VSDIAG_MSBUILD")
  # What MSBuild, make and the compilers see: these folders and Windows'.
  windows_dirs=$(cygpath -u "$(cygpath -W)")
  windows_PATH="$work/bin:$(cygpath -u "$VSDIAG_WINDOWS_TOOLS"):$windows_dirs/System32:$windows_dirs"
  families=(gcc)
else
  native=0
  wine=${VSDIAG_WINE:-}
  if [ -z "$wine" ]; then
    # Debian's wine64 package keeps its loader out of PATH.
    for candidate in wine64 /usr/lib/wine/wine64 wine; do
      if command -v "$candidate" >/dev/null; then wine=$(command -v "$candidate"); break; fi
    done
  fi
  [ -n "$wine" ] || skip "no Wine"
  [ -f "$stand_in" ] || skip "needs the MinGW-w64 cross build's make_stand_in.exe"
  [ -n "$dotnet" ] || skip "no MSBuild given: tests/windows/install_msbuild.sh DIR, then -DVSDIAG_MSBUILD_DOTNET=DIR/dotnet.exe"
  [ -f "$dotnet" ] || skip "no MSBuild at $dotnet (tests/windows/install_msbuild.sh installs it)"
  [ -n "$make_exe" ] || skip "no GNU make for Windows given: tests/windows/build_make.sh DIR, then -DVSDIAG_WINDOWS_MAKE=DIR/mingw32-make.exe"
  [ -f "$make_exe" ] || skip "no GNU make for Windows at $make_exe (tests/windows/build_make.sh builds it)"
  for tool in gcc g++ clang clang++ make winepath perl; do
    command -v "$tool" >/dev/null || skip "no $tool"
  done
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all
  # No menus or file types of the new prefix in the user's home.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 MSBUILDDISABLENODEREUSE=1
  timeout "$limit" "$wine" wineboot --init >/dev/null 2>&1 || skip "wineboot failed"
  windows_path() { winepath -w "$1"; }
  unix_path() { winepath -u "$1"; }
  launcher=("$wine")
  msbuild_program=("$dotnet" msbuild)
  # The Windows programs, alone in one folder that goes first on PATH.
  cp "$make_exe" "$work/bin/mingw32-make.exe"
  for compiler in gcc g++ c++; do cp "$stand_in" "$work/bin/$compiler.exe"; done
  WINEPATH=$(winepath -w "$work/bin")
  export WINEPATH
  windows_PATH=$PATH
  families=(gcc clang)
fi

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# on_windows PROGRAM ARGUMENT...: runs a Windows program with the PATH
# that the build must see, bounded in time.
env_program=$(command -v env)
# windows_environment: more VARIABLE=VALUE for what runs there.
windows_environment=()
on_windows() {
  timeout "$limit" "$env_program" PATH="$windows_PATH" "${windows_environment[@]}" "${launcher[@]}" "$@"
}

# capture FAMILY CC CXX SOURCES OUT [VARIABLE=VALUE...]: builds SOURCES
# (a copy of the example) with the Linux compilers through its own
# Makefile and lib/'s, keeping each source file's diagnostics and status
# in OUT as the stand-ins replay them, and the folder it was compiled in,
# relative to SOURCES. GCC runs in a UTF-8 locale, so its quotes are UTF-8,
# in English unless the VARIABLEs name a language. The linker names
# report.c, linked with -g, by the absolute name that the compiler made of the folder it ran
# in; under Wine that folder is SOURCES' Windows name, which the replay
# gives it: Z:\...\gcc/src/report.c, a MinGW GCC's folder as its getcwd
# writes it, joined by ld to the name it was given with a slash.
capture() {
  local cc=$2 cxx=$3 sources=$4 out=$5
  shift 5
  mkdir -p "$out"
  cat > "$work/capture" <<'EOF'
#!/usr/bin/env bash
out=$1 sources=$2; shift 2
for argument; do
  case $argument in *.c|*.cpp) name=${argument##*/} ;; esac
done
"$@" 2> "$out/$name.log" > /dev/null
echo $? > "$out/$name.status"
folder=$(pwd -P)/
folder=${folder#"$sources"/}
echo "${folder:-./}" > "$out/$name.folder"
EOF
  chmod +x "$work/capture"
  sources=$(cd "$sources" && pwd -P)
  env LC_ALL=C.UTF-8 "$@" make -s -k -B -C "$sources" CC="$work/capture $out $sources $cc" \
    CXX="$work/capture $out $sources $cxx" > /dev/null 2>&1
  rm -rf "$sources/out"
  ls "$out"/*.status >/dev/null 2>&1 || fail "$1: nothing captured"
  FROM="$sources/" TO="$(windows_path "$sources")/" perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$out"/*.log
}

# error_list FOLDER LOG...: MSBuild's file-logger lines as rows of
# severity, file, line, message (the code first, as in "MSB3073: ..."), a
# file in FOLDER named relative to it; the entries that MSBuild lists with
# a column also in $work/list.columns, as severity, file, line,column,
# message.
error_list() {
  local folder
  folder="$(windows_path "$1")\\"
  shift
  COLUMN_LIST=$work/list.columns FOLDER=$folder perl -ne '
      s/^\xef\xbb\xbf//;  # each log begins with a byte order mark
      next unless s/^\s*\d+>//;
      s/\s+$//;
      s/ \[[^\]]*\]$//;
      if (/^(.*?)(?:\((\d+)(?:,(\d+))?\))?\s?: ((?:fatal )?error|warning)(?: ([A-Z]+\d+))?\s?: (.*)$/) {
        my ($file, $line, $column, $severity, $code, $text) = ($1, $2 // "", $3, $4, $5 // "", $6);
        $file = substr($file, length $ENV{FOLDER}) if index(lc $file, lc $ENV{FOLDER}) == 0;
        $text = "$code: $text" if $code ne "";
        print "$severity\t$file\t$line\t$text\n";
        print {$columns} "$severity\t$file\t$line,$column\t$text\n" if defined $column;
      } else { print "unparsed\t\t\t$_\n"; }
      BEGIN { open $columns, ">", $ENV{COLUMN_LIST} or die "$ENV{COLUMN_LIST}: $!"; }' "$@"
}

# check_against ERROR_LIST TABLE WHAT PROJECT: each row of the Error List
# matches exactly one row of TABLE (severity, file, line or *, and a part
# of the message) and each row of TABLE one row of the Error List. An
# absolute name inside PROJECT, in either slash, is <project>/ and the rest
# in TABLE.
check_against() {
  local list=$1 table=$2 what=$3
  PROJECT=$(windows_path "$4") perl -e '
    my ($list, $table, $what) = @ARGV;
    (my $project = lc $ENV{PROJECT}) =~ tr{\\}{/};
    open my $t, "<", $table or die "$table: $!";
    my @rows = grep { !/^#/ && /\S/ } map { chomp; $_ } <$t>;
    open my $l, "<", $list or die "$list: $!";
    my @entries = map { chomp; $_ } <$l>;
    my $bad = 0;
    my @used = (0) x @rows;
    for my $entry (@entries) {
      my ($s, $f, $n, $m) = split /\t/, $entry, 4;
      (my $slashed = $f) =~ tr{\\}{/};
      $f = "<project>/" . substr($slashed, length($project) + 1) if index(lc $slashed, "$project/") == 0;
      my @hits = grep {
        my ($rs, $rf, $rn, $rm) = split /\t/, $rows[$_], 4;
        # A program that wrote a line of its own may be named with .exe.
        $rs eq $s && ($rf eq $f || ($n eq "" && "$rf.exe" eq $f)) &&
          ($rn eq "*" ? $n ne "" : $rn eq $n) && index($m, $rm) >= 0
      } 0 .. $#rows;
      if (@hits != 1) { print "FAIL: $what: an entry that matches ", scalar @hits, " rows of the table: $entry\n"; $bad = 1; }
      $used[$_]++ for @hits;
    }
    for (0 .. $#rows) {
      print "FAIL: $what: listed $used[$_] times, expected once: $rows[$_]\n" if $used[$_] != 1;
      $bad = 1 if $used[$_] != 1;
    }
    exit $bad;' "$list" "$table" "$what" || failed=1
}

# check_files ERROR_LIST PROJECT WHAT: every file that an entry with a line
# names opens from PROJECT, as Visual Studio opens it: a relative name from
# there, an absolute one (C:\x, C:/x) as it is.
check_files() {
  local list=$1 project=$2 what=$3 file path
  while read -r file; do
    case $file in
      [A-Za-z]:[\\/]*) path=$(unix_path "$file") ;;
      *) path=$project/$file ;;
    esac
    [ -f "$path" ] || fail "$what: an entry names a file that does not open: $file"
  done < <(awk -F '\t' '$3 != "" { print $2 }' "$list" | sort -u)
}

# check_messages ERROR_LIST CAPTURED WHAT [LANGUAGE]: every located
# diagnostic of the captured output, the compilers' and the linker's, in
# LANGUAGE (C: English), is in the Error List once, under its English kind,
# its message byte for byte, at its file named from the project's folder
# (lib/src/stats.c for lib's src/stats.c) or absolute as printed.
check_messages() {
  local list=$1 captured=$2 what=$3 language=${4:-C} severity file line text log folder
  # GCC's kinds as the catalogs translate them, and ld's located error as
  # the example's link prints it (ld has no German catalog).
  local warning=warning error=error fatal='fatal error' ld_colon=': '
  local ld_messages='undefined reference to|multiple definition of'
  case $language in
    de) warning=Warnung error=Fehler fatal='schwerwiegender Fehler' ;;
    fr) warning=attention error=erreur fatal='erreur fatale' ld_colon=$'\xc2\xa0: '
        ld_messages='référence indéfinie vers' ;;
  esac
  for log in "$captured"/*.log; do
    folder=$(cat "${log%.log}.folder")
    [ "$folder" != ./ ] || folder=
    sed -n -E -e "s/^([^ :]+):([0-9]+):[0-9]+: ($fatal|$error|$warning): (.*)\$/\\3\t\\1\t\\2\t\\4/p" \
      -e "s/^([^ ]*ld(\\.exe)?$ld_colon)?([^ ]+):([0-9]+)$ld_colon(($ld_messages) .*)\$/error\t\\3\t\\4\t\\5/p" "$log" |
      sed -E -e "s/^$fatal\t/fatal error\t/" -e t -e "s/^$error\t/error\t/" -e t -e "s/^$warning\t/warning\t/" |
      FOLDER=$folder perl -pe 's/^([^\t]*\t)(?![A-Za-z]:[\\\/]|\/)/$1$ENV{FOLDER}/'
  done > "$work/located"
  [ -s "$work/located" ] || fail "$what: the captured output has no located diagnostic"
  # The compilers' diagnostics at a column: listed at it.
  for log in "$captured"/*.log; do
    folder=$(cat "${log%.log}.folder")
    [ "$folder" != ./ ] || folder=
    sed -n -E -e "s/^([^ :]+):([0-9]+):([0-9]+): ($fatal|$error|$warning): (.*)\$/\\4\t\\1\t\\2,\\3\t\\5/p" "$log" |
      sed -E -e "s/^$fatal\t/fatal error\t/" -e t -e "s/^$error\t/error\t/" -e t -e "s/^$warning\t/warning\t/" |
      FOLDER=$folder perl -pe 's/^([^\t]*\t)(?![A-Za-z]:[\\\/]|\/)/$1$ENV{FOLDER}/'
  done > "$work/located.columns"
  [ -s "$work/located.columns" ] || fail "$what: the captured output has no diagnostic at a column"
  while IFS=$'\t' read -r severity file line text; do
    [ "$(grep -cxF -- "$severity"$'\t'"$file"$'\t'"$line"$'\t'"$text" "$list.columns")" -eq 1 ] ||
      fail "$what: not listed once at its column: $file:$line: $severity: $text"
  done < "$work/located.columns"
  while IFS=$'\t' read -r severity file line text; do
    [ "$(grep -cxF -- "$severity"$'\t'"$file"$'\t'"$line"$'\t'"$text" "$list")" -eq 1 ] ||
      fail "$what: not listed once as the compiler printed it: $file:$line: $severity: $text"
  done < "$work/located"
}

# msbuild FOLDER TARGET [PROJECT]: runs MSBuild on FOLDER/PROJECT
# (make.proj); leaves the Error List in $work/list and prints MSBuild's
# status.
msbuild() {
  local project=$1 target=$2 file=${3:-make.proj} status
  rm -f "$project"/errors.log "$project"/warnings.log
  (cd "$project" && on_windows "${msbuild_program[@]}" "$file" -nologo -t:"$target" \
     -p:Make=mingw32-make -noconsolelogger \
     "-flp1:logfile=errors.log;errorsonly;encoding=utf-8" \
     "-flp2:logfile=warnings.log;warningsonly;encoding=utf-8" > msbuild.out 2>&1)
  status=$?
  error_list "$project" "$project"/errors.log "$project"/warnings.log > "$work/list"
  echo "$status"
}

# show WHAT STATUS: the Error List as the lead quotes it.
show() {
  echo
  echo "== $1: MSBuild's status $2"
  awk -F '\t' '{ printf "%-12s %-16s %-5s %s\n", $1, $2, $3, $4 }' <(printf 'Severity\tFile\tLine\tMessage\n') "$work/list"
}

# vscode_log PROJECT NAME: what vsdiag-run prints for the VS Code task's
# command, with MinGW's make ("vsdiag-run mingw32-make -k"), from cmd.exe
# in a fresh tree, kept for the matcher test, with the Windows name of the
# folder it ran in (NAME.folder), in which the absolute names lie.
vscode_log() {
  [ -n "${VSDIAG_VSCODE_LOGS:-}" ] || return 0
  mkdir -p "$VSDIAG_VSCODE_LOGS"
  windows_path "$1" > "$VSDIAG_VSCODE_LOGS/$2.folder"
  rm -rf "$1/out"
  printf '@vsdiag-run mingw32-make -k\r\n' > "$1/task.cmd"
  (cd "$1" && on_windows cmd /c task.cmd > "$VSDIAG_VSCODE_LOGS/$2.log" 2>&1)
  rm -rf "$1/out"
}

# No sh.exe anywhere on the PATH that make sees: its recipes run in cmd.exe.
printf '@for %%%%i in (sh.exe) do @echo [%%%%~$PATH:i]\r\n' > "$work/where_sh.cmd"
where_sh=$(cd "$work" && on_windows cmd /c where_sh.cmd 2>/dev/null | tr -d '\r')
[ "$where_sh" = "[]" ] || fail "sh.exe is on PATH: $where_sh"

# What Exec makes of each form of line in msbuild_line_forms.tsv: a
# project whose command prints them all.
mkdir "$work/forms"
grep -v '^#' "$tables/msbuild_line_forms.tsv" | cut -f 1 | sed 's/$/\r/' > "$work/forms/forms.txt"
cat > "$work/forms/forms.proj" <<'EOF'
<Project DefaultTargets="Build">
  <Target Name="Build">
    <Exec Command="type forms.txt" StdOutEncoding="utf-8" StdErrEncoding="utf-8" />
  </Target>
</Project>
EOF
status=$(msbuild "$work/forms" Build forms.proj)
show "line forms" "$status"
{
  grep -v '^#' "$tables/msbuild_line_forms.tsv" | cut -f 2- | grep -v $'^\t*$'
  # type ends with status 0: Exec fails the task for the errors it logged.
  printf 'error\tforms.proj\t3\tMSB3073: The command "type forms.txt" exited with code -1.\n'
} | sort > "$work/forms/expected"
sort "$work/list" | diff "$work/forms/expected" - > "$work/forms/diff" ||
  fail "the line forms, not as msbuild_line_forms.tsv says (< expected, > listed): $(cat "$work/forms/diff")"

# copy_example NAME: a fresh copy of the example, in $work/NAME.
copy_example() {
  mkdir "$work/$1"
  cp -R "$examples"/. "$work/$1/"
  rm -rf "$work/$1/out"
}

# compilers NAME CC CXX [VARIABLE=VALUE...]: under Wine, the stand-ins
# replay what CC and CXX print for $work/NAME now, with the VARIABLEs set;
# on Windows the real compilers run.
compilers() {
  [ "$native" -eq 0 ] || return 0
  capture "$1" "$2" "$3" "$work/$1" "$work/captured-$1" "${@:4}"
  VSDIAG_STAND_IN_REPLAY=$(windows_path "$work/captured-$1")
  export VSDIAG_STAND_IN_REPLAY
}

# check_build NAME TARGET TABLE STATUS [LANGUAGE]: MSBuild's TARGET of
# $work/NAME ends with STATUS and lists TABLE, GCC's messages in LANGUAGE.
check_build() {
  local name=$1 target=$2 table=$3 expected=$4 language=${5:-C} status
  status=$(msbuild "$work/$name" "$target")
  show "$name, -t:$target" "$status"
  [ "$status" -eq "$expected" ] || fail "$name: -t:$target: MSBuild's status $status, expected $expected"
  check_against "$work/list" "$table" "$name, -t:$target" "$work/$name"
  check_files "$work/list" "$work/$name" "$name, -t:$target"
  [ "$native" -eq 1 ] || check_messages "$work/list" "$work/captured-$name" "$name, -t:$target" "$language"
}

for family in "${families[@]}"; do
  case $family in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
  esac
  copy_example "$family"
  compilers "$family" "$cc" "$cxx"
  for target in Build Rebuild; do
    check_build "$family" "$target" "$tables/error_list_$family.tsv" 1
  done
  status=$(msbuild "$work/$family" Clean)
  show "$family, -t:Clean" "$status"
  [ "$status" -eq 0 ] || fail "$family: -t:Clean: MSBuild's status $status"
  [ ! -s "$work/list" ] || fail "$family: -t:Clean lists entries"
  [ ! -e "$work/$family/out" ] || fail "$family: -t:Clean left out/"
  vscode_log "$work/$family" "$family"
done

# GCC's messages keep their UTF-8 quotes.
[ "$native" -eq 1 ] || grep -q $'\xe2\x80\x98' "$work/captured-gcc"/*.log || fail "GCC printed no UTF-8 quote"

# GCC's build in German and French, as a user's desktop speaks them:
# LANGUAGE and LANG, LC_ALL empty, the locale made by localedef into a
# folder of the test's own. GCC's table, entry for entry, with the
# messages as printed in the language after the English kind.
translated=()
[ "$native" -eq 1 ] || translated=(de_DE fr_FR)
mkdir "$work/locales"
for locale in "${translated[@]}"; do
  language=${locale%_*}
  if [ ! -f "/usr/share/locale/$language/LC_MESSAGES/gcc-12.mo" ] || [ ! -f "/usr/share/i18n/locales/$locale" ] ||
     ! command -v localedef >/dev/null; then
    echo "SKIPPED: $language: needs GCC's catalog (gcc-12-locales), glibc's locale sources and localedef (locales)"
    [ -z "${VSDIAG_REQUIRE_ERROR_LIST:-}" ] || fail "$language: no catalog or locale source"
    continue
  fi
  # localedef's status is not 0 for mere warnings: the locale it made counts.
  localedef -i "$locale" -f UTF-8 "$work/locales/$locale.UTF-8" > "$work/localedef.$language" 2>&1
  [ -d "$work/locales/$locale.UTF-8" ] || { fail "$language: localedef: $(cat "$work/localedef.$language")"; continue; }
  table=$tables/error_list_gcc.$language.tsv
  diff <(grep -v '^#' "$tables/error_list_gcc.tsv" | cut -f 1-3) <(grep -v '^#' "$table" | cut -f 1-3) > "$work/entries.diff" ||
    fail "$table: not the English table's entries: $(cat "$work/entries.diff")"
  copy_example "gcc-$language"
  compilers "gcc-$language" gcc g++ LANGUAGE="$language" LANG="$locale.UTF-8" LC_ALL= LOCPATH="$work/locales"
  # MSBuild, make and vsdiag-run in the same desktop's language: vsdiag-run
  # reads the messages of the languages its environment selects.
  windows_environment=(LANGUAGE="$language" LANG="$locale.UTF-8")
  check_build "gcc-$language" Build "$table" 1 "$language"
  windows_environment=()
done

# The faults repaired: a build that succeeds with warnings.
copy_example repaired
sed -i -e 's/return width \* height$/&;/' "$work/repaired/src/geometry.c"
sed -i -e 's/push_back(2\.5)/push_back({2.5})/' "$work/repaired/src/units.cpp"
echo '#define SETTINGS_VERSION 1' > "$work/repaired/src/settings.h"
echo 'void print_summary(int passed, int failed) { printf("%d %d\n", passed, failed); }' >> "$work/repaired/src/report.c"
sed -i -e 's/(double)total/(double)sum/' "$work/repaired/lib/src/stats.c"
echo 'int table_size(void) { return 0; }' > "$work/repaired/lib/src/table.c"
compilers repaired gcc g++
if [ "$native" -eq 0 ] && grep -qvx 0 "$work/captured-repaired"/*.status; then
  fail "the repaired example does not build: $(cat "$work/captured-repaired"/*.log)"
fi
check_build repaired Build "$tables/error_list_repaired.tsv" 0
vscode_log "$work/repaired" repaired

[ "$failed" -eq 0 ] && echo "ok: the Error List of every run is its table"
exit "$failed"
