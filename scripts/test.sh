#!/usr/bin/env bash
# One command from a fresh machine to every test: installs what is missing (Chromium included),
# builds with tests, installs the browser driver for the end-to-end tests and runs them all in ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVORA_BUILD_DIR:-$root/build}
jobs=${KALVORA_JOBS:-$(nproc)}

bash "$root/scripts/build.sh" --with-tests
# playwright-core only: the tests drive Debian's chromium, nothing downloads a browser. npm runs
# on the node the tests run on (the one the build named), which playwright-core asks for.
node=$(bash "$root/e2e/fetch-node.sh")
(cd "$root/e2e" && PATH="$(dirname "$node"):$PATH" PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 \
  npm ci --no-audit --no-fund --silent)
cd "$build"
ctest --output-on-failure -j"$jobs"
