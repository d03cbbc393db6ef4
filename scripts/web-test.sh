#!/usr/bin/env bash
# Builds the web app and runs its tests in Debian's Chromium (headless, through playwright-core),
# WebKitGTK (WebKitWebDriver) and Firefox ESR (puppeteer-core over WebDriver BiDi), the last two
# under a private X server; no browser is downloaded. The desktop executable of the native build
# given (default build/web-host) draws the reference screenshots. GLOWPIKE_WEB_ENGINES picks
# engines (default chromium,webkit,firefox).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/web-host}
bash scripts/web.sh --build-only --native-build "$native"
cmake --build "$native" -j"$(nproc)" --target glowpike

# playwright-core and puppeteer-core as locked, installed again only when the lock changes.
stamp=tests/web/node_modules/.glowpike-lock
# A registry that stops answering mid-install must not hold the run: each attempt has a deadline,
# and a stalled one is tried again from scratch.
if [ ! -f "$stamp" ] || ! cmp -s tests/web/package-lock.json "$stamp"; then
  for attempt in 1 2 3; do
    if (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
          timeout --kill-after=10 300 npm ci --no-audit --no-fund --loglevel=error \
            --fetch-timeout=60000 --fetch-retries=4); then
      break
    fi
    [ "$attempt" -lt 3 ] || { echo "web-test: npm ci failed three times" >&2; exit 1; }
    echo "web-test: npm ci failed or stalled (attempt $attempt); trying again" >&2
  done
  cp tests/web/package-lock.json "$stamp"
fi
# The page's own torch and wake-lock code against fake devices, in node, and the slow-link proxy.
timeout 120 node --test tests/web/page-devices.test.js tests/web/page-audio.test.js \
  tests/web/delivery-server.test.js
# The run kills its browsers and fails after 25 minutes; this is the last word if node itself hangs.
timeout --kill-after=30 1800 node tests/web/run.js --site build/web/site --glowpike "$native/bin/glowpike" \
  --out build/web-test --engines "${GLOWPIKE_WEB_ENGINES:-chromium,webkit,firefox}"
