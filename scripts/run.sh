#!/usr/bin/env bash
# Installs what is missing, builds, and runs glowpike: a window where there is a display, the
# built-in demo headless otherwise. Arguments go to glowpike.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOWPIKE_BENCH=OFF >/dev/null
cmake --build build/app -j"$(nproc)" --target glowpike
exec build/app/bin/glowpike "$@"
