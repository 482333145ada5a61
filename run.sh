#!/usr/bin/env bash
# Installs what is needed, builds the program folder build/dist and starts the program from it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target shelfora dist_files
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found. Run the program under a virtual display:"
  echo "  xvfb-run -a -s '-screen 0 1280x900x24' build/dist/shelfora"
  echo "or without any window system: QT_QPA_PLATFORM=offscreen build/dist/shelfora"
  exit 1
fi
exec build/dist/shelfora "$@"
