#!/usr/bin/env bash
# Builds the web app and runs its tests in Debian's Chromium (headless, through playwright-core
# from npm; no browser is downloaded). The desktop executable of the native build given (default
# build/web-host) draws the reference screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/web-host}
bash scripts/web.sh --build-only --native-build "$native"
cmake --build "$native" -j"$(nproc)" --target glowpike

# playwright-core as locked, installed again only when the lock changes.
stamp=tests/web/node_modules/.glowpike-lock
if [ ! -f "$stamp" ] || ! cmp -s tests/web/package-lock.json "$stamp"; then
  (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cp tests/web/package-lock.json "$stamp"
fi
# A hung browser or page fails the run in minutes rather than stalling CI.
timeout --kill-after=30 1200 node tests/web/run.js --site build/web/site --glowpike "$native/bin/glowpike" --out build/web-test
