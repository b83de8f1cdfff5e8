#!/usr/bin/env bash
# Puts side by side, for each raw log, the places Emacs' compilation mode
# lists (bench/emacs_errors.sh) and the entries vsdiag-run lists when the
# log is replayed through it as the command's output, with the command's
# exit status (from the log's .cmd). Each list is printed as
# FILE:LINE:COL: TYPE, FILE relative to the tree's root, COL "-" where
# none is given; then the places (file and line) that only one lists.
#
# The replay runs in the folder the build ran in, with the tree laid anew
# as empty files under its root (the root recorded in the .cmd, which must
# not be there already): the files in the .cmd's list, or in the SETUP.layout
# beside a real project's log, plus every file the log names that Emacs'
# list resolves into the tree. The folder is removed afterwards.
# VS Code's list is the example task's matcher (examples/vscode/tasks.json)
# on vsdiag-run's output; with VSDIAG_DOTNET (dotnet.exe of the SDK that
# tests/windows/install_msbuild.sh installs) and Wine, MSBuild's is the
# real MSBuild 15.9's Error List of an Exec task that prints that output.
# Last, one summary row a log (Markdown).
# usage: bench/error_lists.sh [VSDIAG_RUN] LOG...
#        (VSDIAG_RUN default: build/vsdiag-run, from the repository's root)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../build/vsdiag-run
case ${1:-} in *.log) ;; ?*) run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); shift ;; esac
[ -x "$run" ] || { echo "error_lists: no $run (build it first)" >&2; exit 2; }
[ "$#" -ge 1 ] || { echo "usage: $0 [VSDIAG_RUN] LOG..." >&2; exit 2; }
work=$(mktemp -d)
made=
trap 'rm -rf "$work" ${made:+"$made"}' EXIT

# vscode ROOT CWD: the problems the example task's matcher makes of
# vsdiag-run's output on stdin, as FILE:LINE:COL: SEVERITY.
vscode() {
  perl -MJSON::PP -e '
    local $/; open my $t, "<", $ARGV[0] or die; my $task = decode_json(<$t>)->{tasks}[0]{problemMatcher}{pattern};
    my $re = qr/$task->{regexp}/;
    $/ = "\n";
    while (my $line = <STDIN>) {
      $line =~ s/\r?\n$//;
      next unless my @m = ($line =~ $re);
      my ($file, $l, $c, $sev) = map { defined $_ ? $_ : "" } @m[$task->{file} - 1, $task->{line} - 1, $task->{column} - 1, $task->{severity} - 1];
      $sev = "info" if $sev eq "note";
      print "$file|$l|$c|$sev\n";
    }' "$here/../examples/vscode/tasks.json" |
    while IFS="|" read -r file line col type; do
      case $file in /*) ;; *) file=$2/$file ;; esac
      echo "$(realpath -m --relative-to="$1" "$file"):$line:${col:--}: $type"
    done
}

# msbuild_list ROOT CWD OUTPUT: the Error List the real MSBuild makes of an
# Exec task that prints OUTPUT, as FILE:LINE:COL: SEVERITY (MSBuild's own
# MSB3073 left out); nothing without VSDIAG_DOTNET.
msbuild_list() {
  [ -n "${VSDIAG_DOTNET:-}" ] || return 0
  local project=$work/msbuild-project
  rm -rf "$project" && mkdir -p "$project"
  cp "$3" "$project/output.txt"
  printf '%s\n' '<Project DefaultTargets="Build"><Target Name="Build">' \
    '<Exec Command="type output.txt" StdOutEncoding="utf-8" StdErrEncoding="utf-8" ContinueOnError="ErrorAndContinue" />' \
    '</Target></Project>' > "$project/list.proj"
  (cd "$project" && timeout 300 "$wine" "$VSDIAG_DOTNET" msbuild list.proj -nologo -noconsolelogger \
     "-flp1:logfile=errors.log;errorsonly;encoding=utf-8" "-flp2:logfile=warnings.log;warningsonly;encoding=utf-8") \
    >/dev/null 2>&1 || true
  cat "$project"/errors.log "$project"/warnings.log 2>/dev/null | perl -ne '
      s/\xef\xbb\xbf//g; next unless s/^\s*\d+>//; s/\s+$//; s/ \[[^\]]*\]$//; next if / MSB\d+: /;
      if (/^(.*?)\((\d+)(?:,(\d+))?\)\s?: ((?:fatal )?error|warning)(?: [A-Z]+\d+)?\s?: /) { print "$1|$2|$3|$4\n"; }
      elsif (/^\s*([^:]+?)\s?: ((?:fatal )?error|warning)(?: [A-Z]+\d+)?\s?: /) { print "\@$1|||$2\n"; }' |
    while IFS="|" read -r file line col type; do
      # An entry of a program's own, with no place: "@ld: error".
      case $file in @*) echo "$file: ${type% error}"; continue ;; esac
      case $file in /*) ;; [A-Za-z]:*) file=$(winepath -u "$file" 2>/dev/null) ;; *) file=$2/$file ;; esac
      echo "$(realpath -m --relative-to="$1" "$file"):$line:${col:--}: ${type% error}"
    done
}

if [ -n "${VSDIAG_DOTNET:-}" ]; then
  for wine in wine64 /usr/lib/wine/wine64 wine; do command -v "$wine" >/dev/null && break; done
  export WINEPREFIX=$work/prefix WINEDEBUG=-all DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    MSBUILDDISABLENODEREUSE=1
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1
fi
summary=()

# places ROOT CWD: vsdiag-run's entries on stdin as FILE:LINE:COL: TYPE.
places() {
  sed -n -E 's/^(.+)\(([0-9]+)(,([0-9]+))?\) : (fatal error|error|warning|note|info)( [A-Z]+[0-9]+)?:.*/\1|\2|\4|\5/p' |
    while IFS="|" read -r file line col type; do
      case $file in /*) ;; *) file=$2/$file ;; esac
      file=$(realpath -m --relative-to="$1" "$file")
      echo "$file:$line:${col:--}: ${type% error}"
    done
}

for log in "$@"; do
  log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")
  cmd=${log%.log}.cmd
  [ -f "$cmd" ] || { echo "error_lists: no $cmd" >&2; exit 2; }
  root=$(sed -n 's/^# root: //p' "$cmd")
  cwd=$(sed -n 's/^# cwd: //p' "$cmd")
  status=$(sed -n 's/^# exit status: //p' "$cmd")
  [ ! -e "$root" ] || { echo "error_lists: $root is there already; not touched" >&2; exit 2; }
  # The tree: the .cmd's files, else the layout of the set-up the log is of.
  files=$(sed -n 's/^#   //p' "$cmd")
  if [ -z "$files" ]; then
    for layout in "$(dirname "$log")"/*.layout; do
      setup=$(basename "$layout" .layout)
      case $(basename "$log") in "${setup}_"*) files=$(cat "$layout") ;; esac
    done
  fi
  "$here/emacs_errors.sh" "$log" > "$work/emacs.full"
  sed -E 's/^[0-9]+: //; s/ \([^)]*\)$//' "$work/emacs.full" > "$work/emacs"
  made=$root
  mkdir -p "$root/$cwd"
  # The folders ninja entered (a build folder whose files the layout does
  # not list), relative to where the build ran.
  sed -n "s/^ninja: Entering directory \`\(.*\)'\$/\1/p" "$log" | while read -r d; do
    case $d in /*) mkdir -p "$d" ;; *) mkdir -p "$root/$cwd/$d" ;; esac
  done
  { echo "$files"; sed -E 's/:[^:]+:[^:]+: [a-z]+$//' "$work/emacs" | grep -v '^/'; } |
    while read -r f; do
      [ -n "$f" ] || continue
      mkdir -p "$root/$(dirname "$f")"
      [ -e "$root/$f" ] || : > "$root/$f"
    done
  (cd "$root/$cwd" && "$run" sh -c 'cat "$1"; exit "$2"' sh "$log" "$status") > "$work/run.out" 2>&1 || true
  places "$root" "$root/$cwd" < "$work/run.out" > "$work/vsdiag"
  vscode "$root" "$root/$cwd" < "$work/run.out" > "$work/vscode"
  msbuild_list "$root" "$root/$cwd" "$work/run.out" > "$work/msbuild"
  rm -rf "$root"
  made=

  echo "== $(basename "$log") (exit status $status)"
  echo "-- Emacs, raw log: $(wc -l < "$work/emacs") places"
  sed 's/^/   /' "$work/emacs"
  echo "-- vsdiag-run: $(wc -l < "$work/vsdiag") entries"
  sed 's/^/   /' "$work/vsdiag"
  cut -d: -f1,2 "$work/emacs" | sort -u > "$work/e"
  cut -d: -f1,2 "$work/vsdiag" | sort -u > "$work/v"
  echo "-- places only Emacs lists: $(comm -23 "$work/e" "$work/v" | tr '\n' ' ')"
  echo "-- places only vsdiag-run lists: $(comm -13 "$work/e" "$work/v" | tr '\n' ' ')"
  echo "-- VS Code's problems: $(wc -l < "$work/vscode")"
  sed 's/^/   /' "$work/vscode"
  [ -z "${VSDIAG_DOTNET:-}" ] || { echo "-- MSBuild's Error List: $(wc -l < "$work/msbuild")"; sed 's/^/   /' "$work/msbuild"; }
  # Each list's errors (fatal ones included) and their places; vsdiag-run's
  # entries that VS Code or MSBuild list elsewhere or not at all.
  count() { grep -v '^@' "$1" | cut -d: -f1-3,4 | sort -u | grep -c ": $2\$" || true; }
  errors_at() { grep -v '^@' "$1" | grep -E ": (error|fatal)$" | cut -d: -f1-3 | sort -u; }
  # vsdiag-run's own-program entries: "ld: error: ...", "make[1]: error:".
  tool_errors=$(grep -cE '^[^ ()]+(\[[0-9]+\])?: (fatal )?error: ' "$work/run.out" || true)
  errors_at "$work/vsdiag" > "$work/ve"
  errors_at "$work/vscode" > "$work/ce"
  vscode_differs=$(comm -3 "$work/ve" "$work/ce" | wc -l)
  msbuild_cell=-
  if [ -n "${VSDIAG_DOTNET:-}" ]; then
    errors_at "$work/msbuild" > "$work/me"
    msbuild_cell="$(wc -l < "$work/me") errors, $(count "$work/msbuild" warning) warnings, $(comm -3 "$work/ve" "$work/me" | wc -l) apart; $(grep -c '^@.*: error$' "$work/msbuild" || true) of programs"
  fi
  summary+=("| $(basename "$log" .log) | $(errors_at "$work/emacs" | wc -l) errors, $(count "$work/emacs" warning) warnings, $(count "$work/emacs" info) info | $(wc -l < "$work/ve") errors, $(count "$work/vsdiag" warning) warnings, $(count "$work/vsdiag" note) notes; $tool_errors of programs | $(wc -l < "$work/ce") errors, $(count "$work/vscode" warning) warnings, $(count "$work/vscode" info) info, $vscode_differs apart | $msbuild_cell | $(comm -23 "$work/e" "$work/v" | wc -l) | $(comm -13 "$work/e" "$work/v" | wc -l) |")
done

echo
echo "| log | Emacs, raw log: places | vsdiag-run: entries at places; programs' own errors | VS Code's matcher on vsdiag-run's output | MSBuild 15.9 on vsdiag-run's output | places only Emacs lists | places only vsdiag-run lists |"
echo "| --- | --- | --- | --- | --- | --- | --- |"
printf '%s\n' "${summary[@]}"
