#!/usr/bin/env bash
# Installs what is missing, fetches the front-end assets and builds Kalvora (Release).
# Usage: scripts/build.sh [--with-tests]    build folder: $KALVORA_BUILD_DIR (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVORA_BUILD_DIR:-$root/build}
jobs=${KALVORA_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" "$@"
bash "$root/web/fetch-assets.sh"
tests=OFF; [[ "${1:-}" == "--with-tests" ]] && tests=ON
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALVORA_TESTS=$tests -DKALVORA_BENCH=$tests >/dev/null
cmake --build "$build" -j"$jobs"
