#!/usr/bin/env bash
# Checks beyond ctest: the whole program and its tests built with clang, -Werror on src (a warning
# only one compiler gives cannot land) and AddressSanitizer with UndefinedBehaviorSanitizer (vptr
# included), then the whole suite on that build, where any report fails its test (build-clang,
# ccache when there is one); the fuzz targets for a bounded time each (clang, libFuzzer with ASan and
# UBSan; any sanitizer report, undefined behaviour included, fails the run): the lookup parsers,
# the RTF reader and the text import; then the lookup worker's tests and the tables read in ranges under ThreadSanitizer.
# FUZZ_SECONDS overrides the time of the lookup and RTF targets (default 45 each),
# IMPORT_FUZZ_SECONDS that of the text import (default 30), EXTRA_JOBS the parallel jobs (default:
# the processors this may run on); a longer run:
#   FUZZ_SECONDS=3600 scripts/extra-checks.sh
# CI runs this after ./test.sh (.ci/run) and must end within an hour on two processors, so the
# sanitized tree is built lean: -O1 with line tables (all a report's stack needs), linked by lld,
# else gold (either links these executables in about half the default linker's time).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${EXTRA_JOBS:-$(nproc)}
START=$SECONDS
stage() { echo "== $1 ($((SECONDS - START)) s in)"; }
FUZZ_SECONDS=${FUZZ_SECONDS:-45}
IMPORT_SECONDS=${IMPORT_FUZZ_SECONDS:-30}
# A report ends the process with an error: the test that had it fails, libFuzzer exits non-zero,
# and so does this script. No vptr suppression is needed: Qt's own types pass the check.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

stage "clang build of the program and the tests (-Werror, ASan and UBSan)"
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
LINKER=()
for ld in lld gold; do
  if command -v "ld.$ld" >/dev/null 2>&1; then
    LINKER=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=$ld)
    break
  fi
done
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" "${LINKER[@]}" \
  -DSHELFORA_WERROR=ON -DSHELFORA_ASAN=ON -DSHELFORA_APP=ON -DSHELFORA_TESTS=ON -DSHELFORA_BENCH=OFF >/dev/null
cmake --build build-clang -j "$JOBS"
stage "the suite under ASan and UBSan"
QT_QPA_PLATFORM=offscreen ctest --test-dir build-clang -j "$JOBS" --output-on-failure --timeout 600

stage "fuzz targets"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" "${LINKER[@]}" \
  -DSHELFORA_FUZZ=ON -DSHELFORA_APP=OFF -DSHELFORA_BENCH=OFF -DSHELFORA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target lookup_parsers_fuzz rtf_reader_fuzz delimited_text_fuzz

# run_fuzz <target> <seconds> <max input length> <corpus folder>: the corpus is filled first.
run_fuzz() {
  stage "fuzz: $1 ($2 s)"
  ./build-fuzz/fuzz/"$1" "$4" -max_total_time="$2" -max_len="$3" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
}

# Covers named by fuzz input go to a closed local port; nothing leaves the machine.
CORPUS=build-fuzz/corpus/lookup_parsers
mkdir -p "$CORPUS"
cp tests/engine/fixtures/*.html "$CORPUS"/
run_fuzz lookup_parsers_fuzz "$FUZZ_SECONDS" 65536 "$CORPUS"

CORPUS=build-fuzz/corpus/rtf_reader
mkdir -p "$CORPUS"
cp dist/*.rtf dist/info/*.rtf "$CORPUS"/
run_fuzz rtf_reader_fuzz "$FUZZ_SECONDS" 65536 "$CORPUS"

CORPUS=build-fuzz/corpus/delimited_text
mkdir -p "$CORPUS"
printf 'Name;Author\r\n"a;b";c\r\n' > "$CORPUS"/seed1.csv
printf '\xef\xbb\xbfA\tB\nx\ty\n' > "$CORPUS"/seed2.txt
printf '\xff\xfeA\x00;\x00B\x00\r\x00' > "$CORPUS"/seed3.txt
printf '\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5|\xc0\xe2\xf2\xee\xf0\r' > "$CORPUS"/seed4.txt
run_fuzz delimited_text_fuzz "$IMPORT_SECONDS" 16384 "$CORPUS"

stage "ThreadSanitizer: lookup worker, tables read in ranges and ahead of Open"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" "${LINKER[@]}" \
  -DSHELFORA_TSAN=ON -DSHELFORA_APP=OFF -DSHELFORA_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target t_engine_worker_test t_platform_core_clientdataset_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  QT_QPA_PLATFORM=offscreen ./build-tsan/tests/t_engine_worker_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ./build-tsan/tests/t_platform_core_clientdataset_test --gtest_filter='*Range*:*OnlyThisConnection*:*Begun*'
stage "extra checks passed"
