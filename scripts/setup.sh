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

# One query for all of them (a query per package costs most of an up-to-date run's start).
# (dpkg-query fails when one of them is unknown; what it lists is still right.)
installed=" $({ dpkg-query -W -f='${Package}=${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/=install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

# Nothing to do: nothing said.
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
