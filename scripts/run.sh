#!/usr/bin/env bash
# Installs what is missing, builds, and runs glowpike: a window where there is a display, the
# built-in demo headless otherwise. Arguments go to glowpike. On an up-to-date build it says
# nothing before the app starts: setup and the build speak only when they do something.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The build re-runs the configuration by itself whenever a CMakeLists.txt changes.
if [ ! -f build/app/CMakeCache.txt ]; then
  cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOWPIKE_BENCH=OFF >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build build/app -j"$(nproc)" --target glowpike >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
# Only the steps that did something (an up-to-date build lists nothing but "Built target").
grep -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies' "$log" || true
rm -f "$log"
trap - EXIT
exec build/app/bin/glowpike "$@"
