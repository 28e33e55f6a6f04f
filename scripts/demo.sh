#!/usr/bin/env bash
# One command from a fresh machine to the demo project at http://127.0.0.1:8050:
# installs what is missing, builds, writes the demo project to ./kalvora-demo and serves it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVORA_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
exec "$build/app/kalvora" demo "$@"
