#!/usr/bin/env bash
# Installs what is needed, builds everything with GCC (build/, shared with run.sh) and runs the whole
# suite headless. The checks beyond it (clang -Werror, sanitizers, fuzzing) are
# scripts/extra-checks.sh, which CI runs after this one (.ci/run).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --tests
JOBS=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELFORA_TESTS=ON
cmake --build build -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build -j "$JOBS" --output-on-failure --timeout 600
