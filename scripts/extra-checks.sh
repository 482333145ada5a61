#!/usr/bin/env bash
# Checks beyond ctest: the lookup fuzz target and the text-import fuzz target for a bounded time
# (clang, libFuzzer with ASan and UBSan), and the lookup worker's tests under ThreadSanitizer.
# FUZZ_SECONDS overrides the fuzz time (default 60); a longer run:
#   FUZZ_SECONDS=3600 scripts/extra-checks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${EXTRA_JOBS:-2}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

echo "== fuzz: lookup parsers (${FUZZ_SECONDS}s)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSHELFORA_FUZZ=ON -DSHELFORA_APP=OFF -DSHELFORA_BENCH=OFF -DSHELFORA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target lookup_parsers_fuzz
CORPUS=build-fuzz/corpus/lookup_parsers
mkdir -p "$CORPUS"
cp tests/lookup/engine/fixtures/*.html "$CORPUS"/
# Covers named by fuzz input go to a closed local port; nothing leaves the machine.
ASAN_OPTIONS=detect_leaks=0 ./build-fuzz/fuzz/lookup_parsers_fuzz "$CORPUS" \
  -max_total_time="$FUZZ_SECONDS" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1

IMPORT_SECONDS=${IMPORT_FUZZ_SECONDS:-30}
echo "== fuzz: text import decoding, separator guess and splitting (${IMPORT_SECONDS}s)"
cmake --build build-fuzz -j "$JOBS" --target delimited_text_fuzz
CORPUS=build-fuzz/corpus/delimited_text
mkdir -p "$CORPUS"
printf 'Name;Author\r\n"a;b";c\r\n' > "$CORPUS"/seed1.csv
printf '\xef\xbb\xbfA\tB\nx\ty\n' > "$CORPUS"/seed2.txt
printf '\xff\xfeA\x00;\x00B\x00\r\x00' > "$CORPUS"/seed3.txt
printf '\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5|\xc0\xe2\xf2\xee\xf0\r' > "$CORPUS"/seed4.txt
ASAN_OPTIONS=detect_leaks=0 ./build-fuzz/fuzz/delimited_text_fuzz "$CORPUS" \
  -max_total_time="$IMPORT_SECONDS" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1

echo "== ThreadSanitizer: lookup worker"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSHELFORA_TSAN=ON -DSHELFORA_APP=OFF -DSHELFORA_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target t_lookup_engine_worker_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  QT_QPA_PLATFORM=offscreen ./build-tsan/tests/t_lookup_engine_worker_test
echo "== extra checks passed"
