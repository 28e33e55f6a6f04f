#!/usr/bin/env bash
# Fetches the pinned front-end packages with `npm pack`, checks each tarball against the integrity
# hash in assets.lock and lays the files out as the server's URL space expects:
#   <cache>/dash/{deps,dash-renderer/build,dcc,html,dash_table}/...  and  <cache>/plotly/package_data/
# The cache lives outside the source tree; a cache already matching assets.lock is left alone.
# Usage: web/fetch-assets.sh [CACHE_DIR]   (default: $HOME/.cache/kalvora/assets)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lock="$here/assets.lock"
cache=${1:-${KALVORA_ASSET_CACHE:-$HOME/.cache/kalvora/assets}}

stamp_of_lock() { node -e 'const c=require("crypto"),f=require("fs");
  process.stdout.write(c.createHash("sha256").update(f.readFileSync(process.argv[1])).digest("hex"))' "$lock"; }
sri_of() { node -e 'const c=require("crypto"),f=require("fs");
  process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$1"; }

want_stamp=$(stamp_of_lock)
if [[ -f "$cache/.stamp" && "$(cat "$cache/.stamp")" == "$want_stamp" ]]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tgz"

declare -A version integrity
specs=()
while read -r name ver sri; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  version[$name]=$ver; integrity[$name]=$sri; specs+=("$name@$ver")
done <"$lock"

echo "fetching front-end assets into $cache" >&2
(cd "$work/tgz" && npm pack --silent --json "${specs[@]}" >pack.json)

# Tarball names follow npm's rule: scope dropped of "@" and "/" turned into "-".
unpack() {  # package, folder, [members of the tarball: only these are extracted]
  local tgz="$work/tgz/$(echo "$1" | sed 's#^@##; s#/#-#')-${version[$1]}.tgz"
  local got; got=$(sri_of "$tgz")
  if [[ "$got" != "${integrity[$1]}" ]]; then
    echo "integrity mismatch for $1@${version[$1]}: got $got" >&2
    exit 1
  fi
  mkdir -p "$work/$2" && tar xzf "$tgz" -C "$work/$2" --strip-components=1 "${@:3}"
}
unpack react react; unpack react-dom react-dom; unpack prop-types prop-types
unpack regenerator-runtime regenerator; unpack dash-renderer renderer
unpack dash-core-components dcc; unpack dash-html-components html
unpack dash-table table; unpack plotly.js plotly package/dist/plotly-cartesian.min.js

out="$work/out"; d="$out/dash"
mkdir -p "$d/deps" "$d/dash-renderer/build" "$d/dcc" "$d/html" "$d/dash_table" "$out/plotly/package_data"
v() { echo "${version[$1]}"; }
cp "$work/regenerator/runtime.js"                     "$d/deps/regenerator-runtime@$(v regenerator-runtime).js"
cp "$work/react/umd/react.production.min.js"          "$d/deps/react@$(v react).min.js"
cp "$work/react-dom/umd/react-dom.production.min.js"  "$d/deps/react-dom@$(v react-dom).min.js"
cp "$work/prop-types/prop-types.min.js"               "$d/deps/prop-types@$(v prop-types).min.js"
cp "$work/renderer/build/dash_renderer.min.js"        "$d/dash-renderer/build/"
cp "$work/dcc/dash_core_components/"*.js              "$d/dcc/"
cp "$work/html/dash_html_components/"*.min.js         "$d/html/"
cp "$work/table/dash_table/"*.js                      "$d/dash_table/"
cp "$work/plotly/dist/plotly-cartesian.min.js"        "$out/plotly/package_data/"
# Debug mode (kalvora --debug) swaps in the React development builds and the renderer with dev tools.
cp "$work/renderer/build/dash_renderer.dev.js"        "$d/dash-renderer/build/"
cp "$work/react/umd/react.development.js"             "$d/deps/react@$(v react).js"
cp "$work/react-dom/umd/react-dom.development.js"     "$d/deps/react-dom@$(v react-dom).js"
cp "$work/prop-types/prop-types.js"                   "$d/deps/prop-types@$(v prop-types).js"
cp "$lock" "$out/assets.lock"
echo "$want_stamp" >"$out/.stamp"

mkdir -p "$(dirname "$cache")"
rm -rf "$cache.old"
[[ -e "$cache" ]] && mv "$cache" "$cache.old"
mv "$out" "$cache"
rm -rf "$cache.old"
echo "front-end assets ready in $cache" >&2
