#!/usr/bin/env bash
# Prints the path of a Node.js 20 or later for the tests run by node (playwright-core and the test
# runner's options need 20): the `node` first on PATH when it is new enough; else, on x86_64, the
# build pinned in node.lock, fetched once with `npm pack`, checked against the lock's integrity
# hash and kept in the cache. A machine of another kind with an older node is told what it needs:
# the pinned build would not run there.
# Usage: e2e/fetch-node.sh [CACHE_DIR]   (default: $HOME/.cache/kalvora/node)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${1:-$HOME/.cache/kalvora/node}
need=20
read -r name version integrity < <(grep -v '^#' "$here/node.lock" | grep .)

major_of() { "$1" -e 'process.stdout.write(process.versions.node.split(".")[0])' 2>/dev/null || echo 0; }
found=$(command -v node || true)
if [[ -n "$found" ]] && (($(major_of "$found") >= need)); then
  echo "$found"
  exit 0
fi
have=${found:+node $("$found" --version 2>/dev/null) at $found}

machine=$(uname -m)
if [[ "$machine" != x86_64 ]]; then
  echo "the tests run by node need Node.js $need or later (${have:-no node on PATH}); the pinned" \
       "$name is built for x86_64, not for this $machine machine: install Node.js $need or later" \
       "for $machine and put it first on PATH" >&2
  exit 1
fi

dir="$cache/$name-$version"
if [[ -x "$dir/bin/node" && "$(cat "$dir/.integrity" 2>/dev/null)" == "$integrity" ]]; then
  echo "$dir/bin/node"
  exit 0
fi

echo "Node.js $need or later needed for the tests (${have:-no node on PATH}): fetching $name@$version into $cache" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$name@$version" >/dev/null)
tgz="$work/$name-$version.tgz"
got=$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)
if [[ "sha512-$got" != "$integrity" ]]; then
  echo "integrity mismatch for $name@$version: got sha512-$got" >&2
  exit 1
fi
mkdir -p "$work/out" && tar xzf "$tgz" -C "$work/out" --strip-components=1 package/bin/node package/LICENSE
ran=$("$work/out/bin/node" --version 2>&1 || true)
if [[ "$ran" != "v$version" ]]; then
  echo "$name@$version does not run on this machine: $ran" >&2
  exit 1
fi
echo "$integrity" >"$work/out/.integrity"

mkdir -p "$cache"
rm -rf "$dir.old"
[[ -e "$dir" ]] && mv "$dir" "$dir.old"
mv "$work/out" "$dir"
rm -rf "$dir.old"
echo "$dir/bin/node"
