# The benchmark's inputs, SIZE MiB of each kind, written into WORK: the
# generated build, real GCC and Clang logs of this project, and the
# generator's other kinds. Sourced by the counting scripts.
#   make_inputs WORK SIZE   (with gen_log defined to run vsdiag_gen_log)
# Sets `inputs` to the names of the files it wrote.
make_inputs() {
  local work=$1 size=$2 kind compiler bytes count i
  gen_log "$size" build > "$work/generated"
  for kind in diagnostics plain80 empty long adversarial; do
    gen_log "$size" "$kind" > "$work/$kind"
  done
  gen_log "$size" length 1048576 > "$work/length-1MiB"
  bytes=$(awk -v s="$size" 'BEGIN { printf "%d", s * 1024 * 1024 }')
  for compiler in gcc clang; do
    bench/real_log.sh "$compiler" "$work/one"
    count=$(( (bytes + $(wc -c < "$work/one") - 1) / $(wc -c < "$work/one") ))
    { for ((i = 0; i < count; i++)); do cat "$work/one"; done | head -c "$bytes" > "$work/real-$compiler"; } || true
  done
  inputs=(generated real-gcc real-clang diagnostics plain80 empty long length-1MiB adversarial)
}
