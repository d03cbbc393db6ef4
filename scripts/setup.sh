#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need, when they are missing.
# Idempotent: a machine that has them all installs nothing and says so.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libpugixml-dev libstb-dev libmp3lame-dev libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  default-jdk-headless
  fonts-dejavu-core fonts-ferrite-core fonts-cabin libmpg123-dev
  xvfb xauth xdotool openbox x11-apps netpbm
)
if [ -f "$(dirname "$0")/extra-packages.txt" ]; then
  while read -r p; do [ -n "$p" ] && [ "${p#\#}" = "$p" ] && packages+=("$p"); done < "$(dirname "$0")/extra-packages.txt"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Nothing to do: nothing said.
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
