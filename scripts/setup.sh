#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need, when they are missing.
# Idempotent: a machine that has them all installs nothing and prints nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libpugixml-dev libstb-dev libmp3lame-dev libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  default-jdk-headless
  fonts-dejavu-core fonts-ferrite-core fonts-cabin libmpg123-dev
  xvfb xauth xdotool openbox x11-apps netpbm
  locales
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

# The tests run the app under a decimal-comma locale as well as under C.
ensure_test_locale() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then return; fi
  echo "setup: generating the de_DE.UTF-8 locale"
  $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
