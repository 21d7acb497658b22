#!/usr/bin/env bash
# Runs every benchmark script (bench/*/run.sh) against a build folder.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
for script in "$here"/*/run.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$(dirname "$script")")"
  bash "$script" "$BUILD"
done
