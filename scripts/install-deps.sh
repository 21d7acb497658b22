#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Varnel needs.
# Idempotent and quiet when everything is present; uses sudo only when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libpoppler-dev libpoppler-private-dev poppler-utils
  libjpeg62-turbo-dev libcairo2-dev libfreetype-dev libfontconfig-dev
  fonts-liberation2 fonts-dejavu-core
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libgtest-dev googletest
  zlib1g-dev
  libreoffice-writer-nogui
  xvfb xauth x11-utils
  chromium nodejs
  clang libclang-rt-14-dev
  qpdf python3 python3-numpy python3-pil
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev fakeroot file man-db
)

# Node packages of the Ruffle playback test (tests/pdf2swf): installed from its
# lock file when node_modules is missing or older than the lock file.
npm_deps() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/pdf2swf"
  [ -f "$dir/package-lock.json" ] || return 0
  if ! command -v npm >/dev/null; then
    echo "install-deps: npm not found; the Ruffle playback test will fail" >&2
    return 0
  fi
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error >/dev/null ||
      { echo "install-deps: npm ci failed in tests/pdf2swf" >&2; exit 1; }
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then npm_deps; exit 0; fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/install-deps.$$.log 2>&1; then
  echo "install-deps: apt-get could not install some of: ${missing[*]}" >&2
  tail -n 20 /tmp/install-deps.$$.log >&2
  exit 1
fi
rm -f /tmp/install-deps.$$.log
npm_deps
