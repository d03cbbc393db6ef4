// The web app's figures: what a phone downloads (gzip), the time from navigation to the first
// drawn frame, the C++ time of a frame in play with the saber lit, the frame rate the browser
// gives at 405 x 720 and 1080 x 1920 pixels (headless Chromium draws with SwiftShader), and the
// time from a store flush to IndexedDB having it.
//   node bench/web/measure.js [--site build/web/site] [--seconds 5]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../../tests/web/harness.js');
const chromium = require('../../tests/web/drivers/chromium.js');

const repo = path.resolve(__dirname, '../..');
const argAt = (name) => process.argv.indexOf(name);
const site = argAt('--site') > 0 ? path.resolve(process.argv[argAt('--site') + 1]) : path.join(repo, 'build/web/site');
const seconds = argAt('--seconds') > 0 ? Number(process.argv[argAt('--seconds') + 1]) : 5;

async function litPage(browser, url, scale) {
  const context = await browser.session({ viewport: { width: 405, height: 720 }, scale });
  const started = Date.now();
  const tab = await context.open(url);
  const page = tab.page;
  await h.waitLaunched(tab);
  const firstFrame = await page.evaluate(() => Module.glowpikeStats.firstFrameMs);
  await h.waitVirtual(tab, 1);
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(tab, 135, 220);
    await h.waitVirtual(tab, 1);
  }
  await h.tapDesign(tab, 135, 70);
  await h.waitTrace(tab, /effect start\.mp3$/);
  await h.waitVirtual(tab, 1);
  const run = await page.evaluate((s) => new Promise((resolve) => {
    Module._glowpike_take_frame_ms();
    let frames = 0;
    const t0 = performance.now();
    const step = () => {
      ++frames;
      if (performance.now() - t0 < s * 1000) requestAnimationFrame(step);
      else resolve({ fps: frames / ((performance.now() - t0) / 1000), cppMs: Module._glowpike_take_frame_ms(),
                     px: [Module.canvas.width, Module.canvas.height] });
    };
    requestAnimationFrame(step);
  }), seconds);
  // Lit, the saber asks in a bar at the foot of the page why the torch needs the camera; the bar
  // covers the settings button, so it is answered as a user would ("Not now") before the taps.
  const notNow = await page.waitForSelector('#camera-no', { timeout: 10000 }).catch(() => null);
  if (notNow) await notNow.click();
  // From a store flush (the settings' sound toggle) to IndexedDB having committed it.
  await page.evaluate(() => {
    window.__flushAt = [];
    window.__syncedAt = [];
    const log = console.log;
    console.log = (line, ...rest) => {
      if (/ store flush$/.test(line)) window.__flushAt.push(performance.now());
      log.call(console, line, ...rest);
    };
    const syncfs = FS.syncfs;
    FS.syncfs = (populate, done) => syncfs.call(FS, populate, (err) => {
      window.__syncedAt.push(performance.now());
      done(err);
    });
  });
  await h.tapDesign(tab, 215.86957, 65.86957);
  await h.waitVirtual(tab, 0.6);
  await h.tapDesign(tab, 225, 373);
  await page.waitForFunction(() => window.__flushAt.length > 0 && window.__syncedAt.some((t) => t >= window.__flushAt[0]));
  const durableMs = await page.evaluate(() => window.__syncedAt.find((t) => t >= window.__flushAt[0]) - window.__flushAt[0]);
  await context.close();
  return { firstFrameMs: firstFrame, wallMs: Date.now() - started, durableMs, ...run };
}

(async () => {
  let total = 0;
  const build = JSON.parse(fs.readFileSync(path.join(site, 'build.json'), 'utf8'));
  for (const f of ['glowpike.js', 'glowpike.wasm', 'glowpike.data', 'index.html', 'glowpike-page.js', 'glowpike-loader.js']) {
    const raw = fs.readFileSync(path.join(site, build.files[f] || f));
    const gz = zlib.gzipSync(raw, { level: 9 }).length;
    total += gz;
    console.log(`${f.padEnd(18)} ${String(raw.length).padStart(9)} bytes, gzip ${String(gz).padStart(9)}`);
  }
  console.log(`before the first frame (gzip) ${(total / 1e6).toFixed(2)} MB (goal 0.9 MB on the wire)`);
  const server = await h.serve(site);
  const browser = await chromium.launch();
  try {
    for (const scale of [1, 1080 / 405]) {
      const r = await litPage(browser, server.url, scale);
      console.log(`${r.px[0]}x${r.px[1]}: first frame ${r.firstFrameMs.toFixed(0)} ms after navigation, ` +
                  `lit play ${r.fps.toFixed(1)} fps, C++ ${r.cppMs.toFixed(2)} ms a frame, ` +
                  `a flush durable in IndexedDB after ${r.durableMs.toFixed(1)} ms`);
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
