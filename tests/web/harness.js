// What the web tests share: a static server for the built folder, Debian's Chromium through
// playwright-core, the app's console trace, and waits on the app's own virtual clock (never on
// fixed sleeps), so the tests hold on a slow two-core machine too.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

/** Serves `root` on 127.0.0.1 at a free port; resolves to { url, close, offline }. */
function serve(root) {
  const server = http.createServer((req, res) => {
    if (server.glowpike.offline) {
      req.socket.destroy(); // as a phone without network: no answer at all
      return;
    }
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel).replace(/^(\.\.[/\\])+/, ''));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  server.glowpike = { offline: false };
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => { server.closeAllConnections(); server.close(); },
        set offline(v) { server.glowpike.offline = v; },
      });
    });
  });
}

function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.GLOWPIKE_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Playwright lets pages play sound without a gesture; a phone's browser does not.
    ignoreDefaultArgs: ['--autoplay-policy=no-user-gesture-required'],
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--no-default-browser-check', '--disable-default-apps',
           '--disable-features=Translate,MediaRouter,OptimizationHints',
           '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--ignore-gpu-blocklist',
           // As a phone's browser: no sound before the user's first gesture.
           '--autoplay-policy=user-gesture-required'],
  });
}

// Before the page's own scripts. Headless Chromium lets an AudioContext run before any gesture;
// a phone's browser does not, so every context starts suspended here (the app makes its one at launch).
// The vibration motor is recorded in window.__glowpikeVibrations. And every connection to an AudioContext's destination also feeds
// an analyser, whose peak level the tests read as window.__glowpikeAudioPeak.
const AUDIO_TAP = () => {
  window.__glowpikeAudioPeak = 0;
  window.__glowpikeVibrations = [];
  navigator.vibrate = (pattern) => {
    window.__glowpikeVibrations.push(pattern);
    return true;
  };
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(...args) {
      super(...args);
      this.suspend();
    }
  };
  const connect = AudioNode.prototype.connect;
  const taps = new WeakMap();
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const ctx = target.context;
      let tap = taps.get(ctx);
      if (!tap) {
        tap = ctx.createAnalyser();
        tap.fftSize = 2048;
        taps.set(ctx, tap);
        const buf = new Float32Array(tap.fftSize);
        setInterval(() => {
          tap.getFloatTimeDomainData(buf);
          for (const v of buf) window.__glowpikeAudioPeak = Math.max(window.__glowpikeAudioPeak, Math.abs(v));
        }, 20);
      }
      connect.call(this, tap);
    }
    return connect.call(this, target, ...rest);
  };
};

const TRACE_LINE = /^\d+\.\d{3} \S/;

/** A page of the app in `context`, with its trace lines collected in page.trace. */
async function openApp(context, url) {
  const page = await context.newPage();
  page.trace = [];
  page.consoleText = [];
  page.on('console', (m) => {
    const text = m.text();
    page.consoleText.push(text);
    if (m.type() === 'log' && TRACE_LINE.test(text)) page.trace.push(text);
  });
  page.on('pageerror', (e) => page.consoleText.push('pageerror: ' + e.message));
  await page.goto(url);
  await waitLaunched(page);
  return page;
}

async function waitLaunched(page) {
  await page.waitForFunction(() => window.Module && Module.glowpikeStats && Module.glowpikeStats.firstFrameMs !== null,
                             null, { timeout: 120000 });
}

/** Waits until the app's virtual clock has run `seconds` more. */
async function waitVirtual(page, seconds) {
  const start = await page.evaluate(() => Module._glowpike_time());
  await page.waitForFunction((t) => Module._glowpike_time() >= t, start + seconds - 1e-6,
                             { timeout: 60000 + seconds * 30000, polling: 'raf' });
}

/** Waits until a trace line (after `from`) matches `pattern`; returns its index. */
async function waitTrace(page, pattern, from = 0, timeout = 60000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const i = page.trace.findIndex((l, n) => n >= from && pattern.test(l));
    if (i >= 0) return i;
    if (Date.now() > deadline) {
      throw new Error(`no trace line matching ${pattern} after line ${from}; the trace:\n` +
                      page.trace.slice(from).join('\n'));
    }
    await page.waitForTimeout(50);
  }
}

/** A tap at design coordinates (480 units over the canvas's height, origin bottom left). */
async function tapDesign(page, x, y, how = 'touch') {
  const box = await page.locator('#canvas').boundingBox();
  const unit = box.height / 480;
  const px = box.x + x * unit, py = box.y + box.height - y * unit;
  if (how === 'touch') await page.touchscreen.tap(px, py);
  else await page.mouse.click(px, py);
}

/** Dispatches one devicemotion event with accelerationIncludingGravity in m/s^2 (null, NaN and
 *  infinities too, which a DeviceMotionEvent cannot be made with: those come as a plain Event). */
function motion(page, x, y, z) {
  return page.evaluate((v) => {
    const num = (t) => (t === 'NaN' ? NaN : t === 'Inf' ? Infinity : t);
    const a = { x: num(v[0]), y: num(v[1]), z: num(v[2]) };
    let e;
    if ([a.x, a.y, a.z].every((c) => c === null || Number.isFinite(c))) {
      e = new DeviceMotionEvent('devicemotion', { accelerationIncludingGravity: a, interval: 16 });
    } else {
      e = new Event('devicemotion');
      Object.defineProperty(e, 'accelerationIncludingGravity', { value: a });
    }
    window.dispatchEvent(e);
  }, [x, y, z].map((c) => (Number.isNaN(c) ? 'NaN' : c === Infinity ? 'Inf' : c)));
}

module.exports = { serve, launchBrowser, AUDIO_TAP, openApp, waitLaunched, waitVirtual, waitTrace, tapDesign, motion };
