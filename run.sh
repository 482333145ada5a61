#!/usr/bin/env bash
# Installs what is needed, builds the program folder build/dist and starts the program from it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# build/ is shared with test.sh: a tree it set up for the tests keeps them (their packages are
# there); otherwise the tests are left out, so GoogleTest is not needed. Only the program's
# targets are built either way.
TESTS=OFF
if grep -q '^SHELFORA_TESTS:BOOL=ON$' build/CMakeCache.txt 2>/dev/null \
  && dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'install ok installed'; then
  TESTS=ON
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELFORA_TESTS="$TESTS"
cmake --build build -j "$(nproc)" --target shelfora dist_files
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found. Run the program under a virtual display (Debian package xvfb):"
  echo "  xvfb-run -a -s '-screen 0 1280x900x24' build/dist/shelfora"
  echo "or without any window system: QT_QPA_PLATFORM=offscreen build/dist/shelfora"
  exit 1
fi
exec build/dist/shelfora "$@"
