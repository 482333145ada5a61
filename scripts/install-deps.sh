#!/usr/bin/env bash
# The one list of Debian packages: first what building and running the program need, then what
# the tests, the extra checks and the benchmarks add. With --tests both parts are installed.
#   scripts/install-deps.sh          build and run (./run.sh)
#   scripts/install-deps.sh --tests  and the tests (./test.sh)
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev libxcb1-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libzip-dev zlib1g-dev
  libjpeg62-turbo-dev
  qt6-translations-l10n
  fonts-dejavu-core
)
TEST_PKGS=(
  libgtest-dev libgmock-dev
  clang libclang-rt-dev
  xvfb xauth x11-apps x11-utils openbox imagemagick
  python3-xlrd
  libxml2-utils
  libreoffice-calc-nogui
)
case "${1:-}" in
  "") ;;
  --tests) PKGS+=("${TEST_PKGS[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
