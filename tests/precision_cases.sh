#!/usr/bin/env bash
# Real builds in fresh trees, run through vsdiag-run: for each case, what
# vsdiag-run lists, the file each entry opens from the tree's top, and
# whether that is the file the tool meant. src/util.c exists at the top and
# in sub/ with different errors on different lines (3 at the top, 5 in
# sub/), so an entry at the wrong folder's file shows as a wrong line.
# Prints one table row a case (Markdown) and exits 1 when a case lists an
# entry at a file or line other than the one its tool meant, or ends with
# another status than the build's.
# usage: tests/precision_cases.sh VSDIAG_RUN [CASE...]
set -u
run=$(realpath "$1")
shift
only=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
keep=()  # lines the next case must print unchanged
export LC_ALL=C
cc=${CC:-cc}

# The tree every case starts from.
make_tree() {
  local top=$1
  mkdir -p "$top/src" "$top/sub/src"
  printf 'int top(void) {\n  int x = 1;\n  return y;\n}\n' > "$top/src/util.c"
  printf '/* sub */\n\nint sub(void) {\n  int x = 1;\n  return z;\n}\n' > "$top/sub/src/util.c"
  printf 'all:\n\t$(CC) -c src/util.c -o /dev/null\n' > "$top/sub/Makefile"
  printf 'all:\n\t$(MAKE) -C sub\n' > "$top/Makefile"
}

# case NAME EXPECTED_STATUS EXPECTED_ENTRIES COMMAND: runs COMMAND (a shell
# line) with vsdiag-run in the case's tree, after its setup function
# setup_NAME if there is one. EXPECTED_ENTRIES: the "file(line)" of each
# entry, as listed, separated by blanks, in order; "-" for none.
case_() {
  local name=$1 want_status=$2 want=$3 command=$4
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then return; fi
  local top=$work/$name
  make_tree "$top"
  if declare -F "setup_$name" >/dev/null; then (cd "$top" && "setup_$name"); fi
  local out status=0
  out=$(cd "$top" && timeout 60 "$run" sh -c "$command" 2>&1) || status=$?
  # The entries: file(line) or file(line,column) before " : kind:".
  local got
  # Absolute names are shown from the tree's top; side by side, the order
  # of the entries is the scheduler's, so they are compared sorted.
  # make's failed recipes are listed at their makefiles, an error where no
  # error came before them since make's last such line, else a note: under
  # -j that depends on the order of the lines, so they are shown apart.
  local recipe='^.*([0-9]*) : \(error\|note\): make\(\[[0-9]*\]\)\?: \*\*\* \['
  got=$(printf '%s\n' "$out" | grep -v "$recipe" |
    sed -n 's/^\(.*([0-9,-]*)\) : \(fatal error\|error\|warning\):.*/\1/p' | sed "s#^$top/##" | sort | tr '\n' ' ')
  # The places at note level (GCC's notes, make's failed recipes): each at
  # a file that is there.
  local notes note missing=""
  notes=$(printf '%s\n' "$out" | sed -n 's/^\(.*\)([0-9,-]*) : \(note:\|error: make\(\[[0-9]*\]\)\?: \*\*\* \[\).*/\1/p' |
    sed "s#^$top/##" | sort -u)
  for note in $notes; do
    [ -f "$top/$note" ] || [ -f "$note" ] || missing+=" $note"
  done
  got=${got% }
  [ -n "$got" ] || got=-
  local verdict=right kept=yes line
  # Lines that must come out as printed.
  for line in "${keep[@]}"; do
    grep -qxF -- "$line" <<<"$out" || kept=no
  done
  keep=()
  if [ "$got" != "$want" ] || [ "$status" != "$want_status" ] || [ "$kept" = no ] || [ -n "$missing" ]; then
    verdict=WRONG
    failed=1
    printf '%s\n' "--- $name: output" "$out" "---" >&2
  fi
  local opens=""
  for entry in $got; do
    [ "$entry" = - ] && break
    local file=${entry%(*}
    if [ -f "$top/$file" ] || [ -f "$file" ]; then opens+="$file; "; else opens+="$file (no such file); "; fi
  done
  printf '| %s | `%s` | %s | %s | %s | %s |\n' "$name" "$command" "$got" "${opens:--}" \
    "$(echo $notes)${missing:+ (not there:$missing)}" "$status: $verdict"
}

echo '| case | command | entries listed | file each opens | notes at | status: verdict |'
echo '| --- | --- | --- | --- | --- | --- |'

# --- Cases that 1.3.0 got wrong.
# make -j: the top make compiles its own src/util.c while make -C sub runs;
# files make the order certain.
setup_parent_compiles_beside() {
  printf 'all: subdir top\nsubdir:\n\t$(MAKE) -C sub\ntop:\n\twhile [ ! -f sub/.entered ]; do sleep 0.01; done; $(CC) -c src/util.c -o /dev/null; touch .done\n' > Makefile
  printf 'all:\n\ttouch .entered; while [ ! -f ../.done ]; do sleep 0.01; done\n' > sub/Makefile
}
case_ parent_compiles_beside 1 "src/util.c(3,10)" 'make -j2'
setup_parent_error_beside() {
  printf 'all: subdir bad\nsubdir:\n\t$(MAKE) -C sub\nwait:\n\twhile [ ! -f sub/.entered ]; do sleep 0.01; done\nbad: wait\n\t$(error BAD is not set)\n' > Makefile
  printf 'all:\n\ttouch .entered; sleep 1\n' > sub/Makefile
}
case_ parent_error_beside 1 "Makefile(7)" 'make -j2'
# ninja prints no Leaving line: the compile after it is the top's.
setup_ninja_never_left() {
  printf 'rule cc\n  command = true\nbuild out: cc\n' > sub/build.ninja
  printf 'all:\n\tninja -C sub\n\t$(CC) -c src/util.c -o /dev/null\n' > Makefile
}
command -v ninja >/dev/null && case_ ninja_never_left 1 "src/util.c(3,10)" 'make'
# A sub-make ended by a signal prints no Leaving line either.
setup_killed_sub_make() {
  printf 'all:\n\tsleep 30\n' > sub/Makefile
}
case_ killed_sub_make 1 "src/util.c(3,10)" 'timeout -s TERM 1 make -C sub; cc -c src/util.c -o /dev/null'
# A commit message quoting make's directory line.
setup_quoted_directory_line() {
  git init -q . && git -c user.name=u -c user.email=u@example.com commit -q --allow-empty \
    -m "fix the sub build" -m "    make[1]: Entering directory '$PWD/sub'"
}
command -v git >/dev/null && case_ quoted_directory_line 1 "src/util.c(3,10)" 'git log -1 | cat; cc -c src/util.c -o /dev/null'
# A sub-make's recipe that compiles from the folder above.
setup_recipe_cd() {
  printf 'all:\n\tcd .. && $(CC) -c src/util.c -o /dev/null\n' > sub/Makefile
}
case_ recipe_cd 1 "src/util.c(3,10)" 'make'
# A sub-make run with --no-print-directory from inside another one.
setup_no_print_directory() {
  mkdir -p lib/src && cp src/util.c lib/src/util.c
  printf 'all:\n\t$(MAKE) --no-print-directory -C ../sub\n' > lib/Makefile
  printf 'all:\n\t$(MAKE) -C lib\n' > Makefile
}
case_ no_print_directory 1 "src/util.c(5,10)" 'make'
# Reproducible builds: the object compiled at the top with its folder
# mapped to ".", linked in make -C app: ld names ././util.c.
for linker in bfd gold lld; do
  eval "setup_prefix_map_$linker() {
    mkdir -p app
    printf 'int g(void);\nint f(void) {\n  return g();\n}\n' > util.c
    printf 'int f(void);\nint main(void) { return f(); }\n' > app/main.c
    cp util.c app/util.c
    printf 'all:\n\t\$(CC) -g -ffile-prefix-map=\$(CURDIR)=. -c util.c -o util.o\n\t\$(MAKE) -C app\n' > Makefile
    printf 'all:\n\t\$(CC) -fuse-ld=$linker main.c ../util.o -o /dev/null\n' > app/Makefile
  }"
  # The name stays as printed, which opens the top's util.c: app/ holds a
  # util.c too. bfd prints the directory's "." and the name's, the others one.
  printed=./util.c
  [ "$linker" = bfd ] && printed=././util.c
  if command -v "ld.$linker" >/dev/null; then case_ "prefix_map_$linker" 1 "$printed(3)" 'make'; fi
done
# Two makes run side by side from a script, each in a folder of its own.
setup_makes_from_a_script() {
  mkdir -p a b
  printf 'int a(void) {\n  return ya;\n}\n' > a/only_a.c
  printf 'int b(void) {\n\n  return yb;\n}\n' > b/only_b.c
  printf 'all:\n\t$(CC) -c only_a.c -o /dev/null\n' > a/Makefile
  printf 'all:\n\t$(CC) -c only_b.c -o /dev/null\n' > b/Makefile
}
case_ makes_from_a_script 1 "a/only_a.c(2,10) b/only_b.c(3,10)" 'make -C a & make -C b; wait'
# Words of the tools quoted elsewhere, in a build that succeeds.
setup_quoted_words() {
  printf '%s\n' 'int f(void) { int u; const char *m = "make: *** No rule to make target '"'"'x'"'"'.  Stop."; return m != 0; }' \
    'int g(void) { int v; const char *n = "x.c:1: Fehler: kaputt"; return n != 0; }' > q.c
}
keep=("2: fout: een fout" "notes.txt:3: undefined reference to \`f' is what ld says")
case_ quoted_words 0 "q.c(1,19) q.c(2,19)" 'cc -Wall -c q.c -o /dev/null; printf "%s\n" "notes.txt:3: undefined reference to \`f'"'"' is what ld says" "2: fout: een fout" "E       AssertionError: assert '"'"'Makefile:2: *** missing separator.  Stop.'"'"'"'

# --- Cases that must stay right.
setup_sequential_siblings() {
  mkdir -p sub2/src && printf 'int s2(void) {\n  return w;\n}\n' > sub2/src/util.c
  printf 'all:\n\t$(CC) -c src/util.c -o /dev/null\n' > sub2/Makefile
  rm src/util.c
  printf 'all:\n\t-$(MAKE) -C sub\n\t$(MAKE) -C sub2\n' > Makefile
}
case_ sequential_siblings 1 "sub/src/util.c(5,10) sub2/src/util.c(2,10)" 'make'
setup_output_sync() {
  mkdir -p sub2/src && printf 'int s2(void) {\n  return w;\n}\n' > sub2/src/util.c
  printf 'all:\n\t$(CC) -c src/util.c -o /dev/null\n' > sub2/Makefile
  rm src/util.c
  printf 'all: a b\na:\n\t-$(MAKE) -C sub\nb:\n\t-$(MAKE) -C sub2\n' > Makefile
}
case_ output_sync 1 "sub/src/util.c(5,10) sub2/src/util.c(2,10)" 'make -j2 -O'
setup_vpath() {
  mkdir -p build && rm src/util.c
  printf 'VPATH = ../sub/src\nall: util.o\n%%.o: %%.c\n\t$(CC) -c $< -o /dev/null\n' > build/Makefile
  printf 'all:\n\t$(MAKE) -C build\n' > Makefile
}
case_ vpath 1 "sub/src/util.c(5,10)" 'make'
setup_three_levels() {
  mkdir -p sub/deeper/src && mv sub/src/util.c sub/deeper/src/util.c && rm src/util.c
  printf 'all:\n\t$(MAKE) -C deeper\n' > sub/Makefile
  printf 'all:\n\t$(CC) -c src/util.c -o /dev/null\n' > sub/deeper/Makefile
}
case_ three_levels 1 "sub/deeper/src/util.c(5,10)" 'make'
setup_cmake_build_folder() {
  rm src/util.c && mkdir -p proj && mv sub/src proj/src
  printf 'cmake_minimum_required(VERSION 3.13)\nproject(p C)\nadd_library(u OBJECT src/util.c)\n' > proj/CMakeLists.txt
  cmake -S proj -B proj/build -G "Unix Makefiles" >/dev/null
}
command -v cmake >/dev/null && case_ cmake_build_folder 1 "proj/src/util.c(5,10)" 'make -C proj/build'
setup_ninja_build_folder() {
  rm src/util.c && mkdir -p proj/build && mv sub/src proj/src
  printf 'rule cc\n  command = cc -c $in -o /dev/null\nbuild u.o: cc ../src/util.c\n' > proj/build/build.ninja
}
command -v ninja >/dev/null && case_ ninja_build_folder 1 "proj/src/util.c(5,10)" 'ninja -C proj/build'

exit $failed
