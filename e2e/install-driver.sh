#!/usr/bin/env bash
# Installs the browser driver pinned in package-lock.json (playwright-core, which drives Debian's
# chromium: no browser is downloaded) into e2e/node_modules with `npm ci`. The lock records no
# download address, so a plain `npm ci` asks the registry every time, and without a network
# retries for minutes in silence: npm's cache is tried first, asking nothing of the registry, and
# only what it lacks is fetched, said before the wait, with retries and timeouts kept short, so a
# machine without a network stops in seconds saying what it lacked.
# Usage: e2e/install-driver.sh [NODE]   (npm runs on that node, the tests' one; default: node on PATH)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
node=${1:-$(command -v node)}
export PATH="$(dirname "$node"):$PATH"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
cd "$here"

ci=(npm ci --no-audit --no-fund --no-update-notifier)
"${ci[@]}" --offline --silent >/dev/null 2>&1 && exit 0

pinned=$(node -p 'Object.entries(require("./package-lock.json").packages).filter(([at]) => at)
  .map(([at, p]) => at.replace(/^.*node_modules\//, "") + "@" + p.version).join(", ")')
cache=$(npm config get cache)
registry=$(npm config get registry)
echo "$pinned not in npm's cache ($cache): fetching from $registry" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "${ci[@]}" --fetch-retries=1 --fetch-retry-mintimeout=2000 --fetch-retry-maxtimeout=5000 --fetch-timeout=30000 \
  --loglevel=error >/dev/null 2>"$log"; then
  echo "cannot install $pinned for the browser tests: npm's cache ($cache) does not hold it, and $registry did not" \
       "give it:" >&2
  grep '^npm error' "$log" | grep -v -e 'complete log of this run' -e '^npm error \(syscall\|errno\) ' \
    -e '^npm error  *at ' | head -2 >&2 || cat "$log" >&2
  exit 1
fi
