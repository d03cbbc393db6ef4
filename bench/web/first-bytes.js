// What a first visit downloads before the first frame, per screen shape: the files whose download
// ended before it, their bytes on the wire (the site served by scripts/web-serve.py, brotli where
// the browser takes it) and the pictures among them, with the engine's count of pictures resized at
// start-up where the build has one. In Debian's Chromium, headless, no throttling (bytes, not time).
// With --all: every byte the first visit downloads, the page's and its service worker's, until the
// worker holds the build (counted at a proxy in front of the host).
//   node bench/web/first-bytes.js [--site build/web/site] [--all]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { startHost, startProxy } = require('../../tests/web/delivery-server.js');

const repo = path.resolve(__dirname, '../..');
const at = process.argv.indexOf('--site');
const site = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build/web/site'));
// [name, viewport, pixel ratio]: Lighthouse's phone, phone.js's, a 9:16 phone at 2, a small window.
const SCREENS = [
  ['412x823@1.75', { width: 412, height: 823 }, 1.75],
  ['412x915@2.625', { width: 412, height: 915 }, 2.625],
  ['360x640@2', { width: 360, height: 640 }, 2],
  ['405x720@1', { width: 405, height: 720 }, 1],
];

/** Every byte a first visit at a screen downloads until the worker keeps the build. */
async function allBytes(browser, proxy) {
  for (const [name, viewport, deviceScaleFactor] of SCREENS) {
    const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
    try {
      proxy.state.sent = [];
      const page = await h.openApp(context, proxy.url);
      // Polled from here: a page-side predicate that is async would count as met at once.
      const kept = () => page.evaluate(async () => !!navigator.serviceWorker.controller &&
        !!(await caches.match('./', { cacheName: 'glowpike-' + window.GLOWPIKE_BUILD.id })));
      while (!(await kept())) await page.waitForTimeout(250);
      await page.waitForTimeout(2000); // what the page or the worker still had under way
      const sent = proxy.state.sent;
      const set = await page.evaluate(() => Module.glowpikeStats.artSet || '-');
      const sum = sent.reduce((n, f) => n + f.bytes, 0);
      const pictures = sent.filter((f) => /\.(webp|png)$/.test(f.path));
      console.log(`${name} (all, page + worker): art set ${set}, ${sent.length} answers, ${sum} bytes on the wire; ` +
                  `pictures ${pictures.length}, ${pictures.reduce((n, f) => n + f.bytes, 0)} bytes`);
    } finally {
      await context.close();
    }
  }
}

async function main() {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`first-bytes.js: no site at ${site}`);
  if (process.argv.includes('--all')) {
    const host = await startHost(site);
    const proxy = await startProxy();
    proxy.state.upstream = host;
    const browser = await h.launchBrowser();
    const deadline = setTimeout(() => { console.error('first-bytes.js: not done in 10 minutes'); process.exit(1); }, 600000);
    try {
      console.log(`site ${site}`);
      await allBytes(browser, proxy);
    } finally {
      clearTimeout(deadline);
      await browser.close();
      proxy.close();
      host.close();
    }
    return;
  }
  const server = await startHost(site);
  const browser = await h.launchBrowser();
  const deadline = setTimeout(() => { console.error('first-bytes.js: not done in 10 minutes'); process.exit(1); }, 600000);
  try {
    console.log(`site ${site}`);
    for (const [name, viewport, deviceScaleFactor] of SCREENS) {
      const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
      try {
        const page = await h.openApp(context, server.url);
        const seen = await page.evaluate(() => {
          const first = Module.glowpikeStats.firstFrameMs;
          const files = performance.getEntriesByType('resource').filter((e) => e.responseEnd <= first)
            .map((e) => ({ name: new URL(e.name).pathname.slice(1), wire: e.encodedBodySize, raw: e.decodedBodySize }));
          return { files, set: Module.glowpikeStats.artSet || '-', frame: [Module.canvas.width, Module.canvas.height],
                   resizes: Module._glowpike_resizes ? Module._glowpike_resizes() : null };
        });
        const sum = (k) => seen.files.reduce((n, f) => n + f[k], 0);
        const pictures = seen.files.filter((f) => /\.(webp|png)$/.test(f.name));
        console.log(`${name}: frame ${seen.frame.join('x')}, art set ${seen.set}, ${seen.files.length} files, ` +
                    `${sum('wire')} bytes on the wire (${sum('raw')} decoded); pictures ${pictures.reduce((n, f) => n + f.wire, 0)} bytes: ` +
                    `${pictures.map((f) => `${f.name} ${f.wire}`).join(', ')}; pictures resized at start-up ${seen.resizes ?? 'not counted'}`);
      } finally {
        await context.close();
      }
    }
  } finally {
    clearTimeout(deadline);
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
