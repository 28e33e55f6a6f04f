#!/usr/bin/env bash
# One command from a fresh machine to every test: installs what is missing (Chromium included),
# builds with tests, installs the browser driver for the end-to-end tests and runs them all in ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVORA_BUILD_DIR:-$root/build}
jobs=${KALVORA_JOBS:-$(nproc)}

bash "$root/scripts/build.sh" --with-tests
# npm runs on the node the tests run on (the one the build named), which playwright-core asks for.
node=$(bash "$root/e2e/fetch-node.sh")
bash "$root/e2e/install-driver.sh" "$node"
cd "$build"
ctest --output-on-failure -j"$jobs"
