#!/usr/bin/env bash
# Installs the Debian packages Kalvora builds, runs and tests with. Idempotent: it asks apt only
# for what is missing, and refreshes the package lists first when something is.
set -euo pipefail

build=(
  build-essential cmake pkg-config git ca-certificates
  libcpp-httplib-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev libtbb-dev libfmt-dev
  libfast-float-dev libzip-dev libpugixml-dev libxlsxwriter-dev libcurl4-openssl-dev libssl-dev
  libplplot-dev plplot-driver-cairo libopenblas-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
)
testing=(chromium poppler-utils)

want=("${build[@]}")
if [[ "${1:-}" == "--with-tests" ]]; then want+=("${testing[@]}"); fi

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
# node and npm may come from elsewhere than Debian's packages; a working pair is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
((${#missing[@]} == 0)) && exit 0

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
