# The benchmark's inputs, SIZE MiB of each kind, written into WORK: the
# generated build, real GCC and Clang logs of this project, and the
# generator's other kinds. Sourced by the counting scripts.
#   make_inputs WORK SIZE   (with gen_log defined to run vsdiag_gen_log)
# Sets `inputs` to the names of the files it wrote.
#   repeat_to_size FILE OUT BYTES   FILE's copies end to end, cut to BYTES
#   make_build_tree                 the tree of the real make build (below)
make_inputs() {
  local work=$1 size=$2 kind compiler bytes
  gen_log "$size" build > "$work/generated"
  for kind in diagnostics plain80 empty long adversarial; do
    gen_log "$size" "$kind" > "$work/$kind"
  done
  gen_log "$size" length 1048576 > "$work/length-1MiB"
  bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
  for compiler in gcc clang; do
    bench/real_log.sh "$compiler" "$work/one"
    repeat_to_size "$work/one" "$work/real-$compiler" "$bytes"
  done
  inputs=(generated real-gcc real-clang diagnostics plain80 empty long length-1MiB adversarial)
}

repeat_to_size() {
  local count=$(( ($3 + $(wc -c < "$1") - 1) / $(wc -c < "$1") )) i
  { for ((i = 0; i < count; i++)); do cat "$1"; done | head -c "$3" > "$2"; } || true
}

# The real recursive make build, tests/fixtures/real/bc_all.log (automake's
# SUBDIRS, make -k): makes the tree it names under its root (the .cmd's,
# /tmp/vsdiag-real/bc, which must not be there), so that its names resolve
# as in the build, and sets `build_root` to remove and `build_folder` to
# run in. Run from the project's root.
make_build_tree() {
  local cmd=tests/fixtures/real/bc_all.cmd f
  build_root=$(sed -n 's/^# root: //p' "$cmd")
  build_folder=$build_root/$(sed -n 's/^# cwd: //p' "$cmd")
  if [ -e "$build_root" ]; then
    echo "$build_root is there already; not touched" >&2
    build_root=
    return 1
  fi
  while read -r f; do
    mkdir -p "$build_root/$(dirname "$f")"
    : > "$build_root/$f"
  done < tests/fixtures/real/bc.layout
  mkdir -p "$build_folder"
}
