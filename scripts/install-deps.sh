#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Varnel needs.
# Idempotent and quiet when everything is present; uses sudo only when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libpoppler-dev libpoppler-private-dev poppler-utils
  libjpeg62-turbo-dev libpng-dev libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35 fonts-droid-fallback fonts-nanum poppler-data
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libgtest-dev googletest
  zlib1g-dev
  xauth x11-utils
  clang libclang-rt-14-dev
  qpdf python3 python3-numpy python3-pil python3-fitz python3-lxml
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev fakeroot file man-db
  ca-certificates
)

# Programs a machine may already have from elsewhere (another repository, a
# hand-made install): their package is installed only when one of the commands
# is missing, so that an outside Node.js with its bundled npm stays as it is.
# Each entry is "package:command,command...".
PROGRAMS=(
  nodejs:node
  npm:npm
  chromium:chromium
  libreoffice-writer-nogui:soffice
  xvfb:Xvfb,xvfb-run
)

NPM_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/pdf2swf"

SUDO=""
need_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: $*" >&2; exit 1; }
  SUDO="sudo"
}

# The oldest Node.js major that every package of the Ruffle playback test's
# lock file accepts ("engines": {"node": ">=N"}); 0 when there is no lock file.
node_major_needed() {
  [ -f "$NPM_DIR/package-lock.json" ] || { echo 0; return; }
  { echo 0; grep -o '"node": *">= *[0-9]*' "$NPM_DIR/package-lock.json" | grep -o '[0-9]*$'; } | sort -n | tail -n 1
}

# Debian 12's own Node.js (18) is older than the playback test's packages
# accept. A newer one comes from the npm registry's build of Node.js for this
# architecture, installed under /usr/local so that it goes first on PATH.
node_new_enough() {
  local need have
  need="$(node_major_needed)"
  have="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
  [ "$have" -ge "$need" ] && return 0
  local arch
  case "$(uname -m)" in
    x86_64) arch=x64 ;;
    aarch64) arch=arm64 ;;
    *) echo "install-deps: Node.js $have is older than $need and no build for $(uname -m) is known" >&2; return 0 ;;
  esac
  need_root "Node.js $need"
  echo "install-deps: installing Node.js $need (node-linux-$arch from npm; Node.js $have is too old)"
  $SUDO npm install -g --prefix /usr/local --no-audit --no-fund --loglevel=error "node-linux-$arch@$need" >/dev/null ||
    { echo "install-deps: could not install Node.js $need from npm" >&2; exit 1; }
  hash -r
}

# Node packages of the Ruffle playback test (tests/pdf2swf): installed from its
# lock file when node_modules is missing or older than the lock file.
npm_deps() {
  [ -f "$NPM_DIR/package-lock.json" ] || return 0
  if ! command -v npm >/dev/null; then
    echo "install-deps: npm not found; the Ruffle playback test will fail" >&2
    return 0
  fi
  node_new_enough
  if [ ! -d "$NPM_DIR/node_modules" ] || [ "$NPM_DIR/package-lock.json" -nt "$NPM_DIR/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$NPM_DIR" --no-audit --no-fund --loglevel=error >/dev/null ||
      { echo "install-deps: npm ci failed in tests/pdf2swf" >&2; exit 1; }
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
for entry in "${PROGRAMS[@]}"; do
  IFS=, read -r -a commands <<<"${entry#*:}"
  for c in "${commands[@]}"; do
    if ! command -v "$c" >/dev/null; then missing+=("${entry%%:*}"); break; fi
  done
done
if [ ${#missing[@]} -eq 0 ]; then npm_deps; exit 0; fi

need_root "${missing[*]}"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/install-deps.$$.log 2>&1; then
  echo "install-deps: apt-get could not install some of: ${missing[*]}" >&2
  tail -n 20 /tmp/install-deps.$$.log >&2
  exit 1
fi
rm -f /tmp/install-deps.$$.log
hash -r
npm_deps
