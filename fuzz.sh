#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a while.
#
#   ./fuzz.sh --list            the targets and what each reads
#   ./fuzz.sh TARGET SECONDS    build build-fuzz/ (clang, libFuzzer, AddressSanitizer and
#                               UndefinedBehaviorSanitizer) and fuzz TARGET for SECONDS
#
# The run works on a copy of the committed seed corpus in build-fuzz/corpus/TARGET (new inputs
# collect there, the committed corpus stays as it is) with the target's dictionary when it has
# one. One fuzzing process at a time: the machine is shared. Crash inputs are written to
# fuzz/crashes/TARGET/ (not committed). The last lines give the executions and their rate.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
build=$root/build-fuzz

targets() {
  for f in fuzz/*_fuzz.cpp; do
    basename "$f" _fuzz.cpp
  done
}

dictionary_of() {
  case "$1" in
    dxf) echo fuzz/dict/dxf.dict ;;
    xml_doc | cloud_xml | skin_xml) echo fuzz/dict/xml.dict ;;
    cloud_json) echo fuzz/dict/json.dict ;;
    profile_file) echo fuzz/dict/profile_file.dict ;;
  esac
}

if [[ $# -ge 1 && $1 == --list ]]; then
  for t in $(targets); do
    # The first comment sentence of the entry point says what it reads.
    printf '%-18s %s\n' "$t" "$(sed -n '1s#^// \([^:]*\):.*#\1#p' "fuzz/${t}_fuzz.cpp")"
  done
  exit 0
fi
if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: ./fuzz.sh TARGET SECONDS | ./fuzz.sh --list" >&2
  exit 2
fi
target=$1
seconds=$2
if [[ " $(targets | tr '\n' ' ') " != *" $target "* ]]; then
  echo "unknown target '$target'; ./fuzz.sh --list shows the targets" >&2
  exit 2
fi

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
link="-fsanitize=address,undefined"
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DSEALCAD_FUZZ=ON -DSEALCAD_WERROR=OFF -DSEALCAD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$target" -j 2

work=$build/corpus/$target
mkdir -p "$work" "fuzz/crashes/$target"
cp -n "fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
[[ -d fuzz/regressions/$target ]] && cp -n "fuzz/regressions/$target"/* "$work"/ 2>/dev/null || true

args=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2560 -timeout=25
      -artifact_prefix="$root/fuzz/crashes/$target/")
dict=$(dictionary_of "$target")
[[ -n $dict ]] && args+=(-dict="$root/$dict")
log=$build/fuzz-$target.log
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
"$build/fuzz-bin/fuzz_$target" "${args[@]}" "$work" 2>&1 | tee "$log" || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
echo "== $target: ${runs:-?} executions in ${seconds}s, ${rate:-?} per second, corpus $(ls "$work" | wc -l) inputs, exit $status"
exit "$status"
