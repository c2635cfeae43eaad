#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for the given time, one after the
# other in one process each.
#   scripts/fuzz.sh [seconds] [target...]     (default 600 seconds; default every target)
# Each target starts from its seed corpus fuzz/corpus/NAME and keeps what it finds in
# build-fuzz/corpus/NAME; faults are written to build-fuzz/artifacts/NAME/ and the figures of
# every run to build-fuzz/summary.txt. Exit code 1 when a target found a fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORV_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for f in "$root"/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    targets+=("$n")
  done
fi

# KORV_FUZZ_NO_BUILD=1 runs the targets as they are built.
if [ -z "${KORV_FUZZ_NO_BUILD:-}" ]; then
  generator=()
  command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DKORV_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build" -j "${KORV_FUZZ_JOBS:-2}" --target "${targets[@]/%/_fuzz}"
fi

export QT_QPA_PLATFORM=offscreen
# The work files of the readers go to a memory file system where there is one: the readers
# sync what they write, which on a disk would slow the runs down many times.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for n in "${targets[@]}"; do
  corpus=$build/corpus/$n
  artifacts=$build/artifacts/$n
  mkdir -p "$corpus" "$artifacts"
  log=$build/$n.log
  echo "== $n: $seconds s"
  set +e
  "$build/fuzz/${n}_fuzz" "$corpus" "$root/fuzz/corpus/$n" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  took=$(grep -o '^Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
  files=$(find "$corpus" -type f | wc -l)
  faults=$(find "$artifacts" -type f | wc -l)
  line="$(date -u +%FT%TZ) $n: ${took:-?} s, ${runs:-?} runs, corpus $files files, faults $faults, exit $rc"
  echo "$line" | tee -a "$build/summary.txt"
  [ "$rc" -eq 0 ] || { status=1; tail -40 "$log"; }
done
exit $status
