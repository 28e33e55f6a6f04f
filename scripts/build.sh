#!/usr/bin/env bash
# Installs what is missing, fetches the front-end assets and builds Kalvora (Release).
# Usage: scripts/build.sh [--with-tests]    build folder: $KALVORA_BUILD_DIR (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVORA_BUILD_DIR:-$root/build}
jobs=${KALVORA_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" "$@"
tests=OFF; [[ "${1:-}" == "--with-tests" ]] && tests=ON
# The tests written for node need Node.js 20 or later: the system's, or a pinned one fetched for them.
node_option=()
if [[ $tests == ON ]]; then
  node=$(bash "$root/e2e/fetch-node.sh")
  node_option=(-DKALVORA_NODE="$node")
fi
bash "$root/web/fetch-assets.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALVORA_TESTS=$tests -DKALVORA_BENCH=$tests \
  "${node_option[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
