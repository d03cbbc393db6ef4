// What the web tests share, in every engine: a static server for the built folder, the page's
// sound and vibration taps, the app's console trace, and waits on the app's own virtual clock
// (never on fixed sleeps), so the tests hold on a slow two-core machine too. Each engine's
// driver (drivers/) opens the pages; the scenarios (scenario-*.js) are written once for all.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { pollPage } = require('./drivers/tab.js');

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
    if (server.glowpike.hold && server.glowpike.hold.test(path.basename(url.pathname))) {
      // Held back until released: a file still on its way over a slow link.
      server.glowpike.held.push(() => server.emit('request', req, res));
      return;
    }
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
      if (server.glowpike.init && path.basename(file) === 'index.html') {
        // An engine without init scripts (WebKit's WebDriver): they come first in the page.
        body = Buffer.from(String(body).replace('<head>', () => `<head>\n<script>${server.glowpike.init}</script>`));
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  server.glowpike = { offline: false, init: '', hold: null, held: [] };
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => { server.closeAllConnections(); server.close(); },
        set offline(v) { server.glowpike.offline = v; },
        /** Script source written into index.html before its own scripts ('' for none). */
        set init(source) { server.glowpike.init = source; },
        /** Files whose name matches are not answered until release() (null holds nothing). */
        set hold(pattern) { server.glowpike.hold = pattern; },
        /** Answers every file held back, and holds no more. */
        release() {
          server.glowpike.hold = null;
          for (const answer of server.glowpike.held.splice(0)) answer();
        },
      });
    });
  });
}

// Before the page's own scripts. Headless Chromium lets an AudioContext run before any gesture;
// a phone's browser does not, so every context starts suspended here (the app makes its one at the
// first gesture), and window.__glowpikeAudioContexts counts them. The vibration motor is recorded in window.__glowpikeVibrations. And every connection to an AudioContext's destination also feeds
// an analyser, whose peak level the tests read as window.__glowpikeAudioPeak.
const AUDIO_TAP = () => {
  window.__glowpikeAudioPeak = 0;
  window.__glowpikeAudioContexts = 0;
  window.__glowpikeVibrations = [];
  navigator.vibrate = (pattern) => {
    window.__glowpikeVibrations.push(pattern);
    return true;
  };
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(...args) {
      super(...args);
      ++window.__glowpikeAudioContexts;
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

/** Chromium's playwright-core browser, for the checks that drive pages of their own. */
async function launchBrowser() {
  return (await require('./drivers/chromium.js').launch()).playwright;
}

/** A Tab as it is; a bare playwright page (a check driving its own browser) made one. */
function tabOf(p) {
  if (typeof p.waitFor === 'function') return p;
  return {
    engine: 'chromium',
    get trace() { return p.trace; },
    evaluate: (fn, arg) => p.evaluate(fn, arg),
    waitFor: (fn, arg, timeout = 60000, what = String(fn)) =>
      pollPage((f, a) => p.evaluate(f, a), fn, arg, timeout, `${what} in chromium`),
    tap: (x, y, how = 'touch') => (how === 'touch' ? p.touchscreen.tap(x, y) : p.mouse.click(x, y)),
    sleep: (ms) => p.waitForTimeout(ms),
  };
}

/** A page of the app in `session` (a driver's browser profile, or a playwright context: then a
 *  bare page with its trace lines in page.trace), launched. */
async function openApp(session, url) {
  const tab = await openPage(session, url);
  await waitLaunched(tab);
  return tab;
}

/** A tab on `url`, loaded, with its console and trace taken, whether or not the page is the app. */
async function openPage(session, url) {
  if (typeof session.open === 'function') return session.open(url);
  const page = await session.newPage();
  page.trace = [];
  page.consoleText = [];
  page.on('console', (m) => {
    page.consoleText.push(m.text());
    if (m.type() === 'log' && /^\d+\.\d{3} \S/.test(m.text())) page.trace.push(m.text());
  });
  page.on('pageerror', (e) => page.consoleText.push('pageerror: ' + e.message));
  await page.goto(url);
  return page;
}

async function waitLaunched(p) {
  const tab = tabOf(p);
  try {
    await tab.waitFor(() => !!(window.Module && Module.glowpikeStats && Module.glowpikeStats.firstFrameMs !== null),
                      null, 120000);
  } catch (e) {
    // A start that never comes is told with what the page had got to, or it cannot be found again.
    const seen = await tab.evaluate(() => JSON.stringify({
      stats: window.Module && Module.glowpikeStats,
      loading: (document.getElementById('loading') || {}).textContent,
      notice: (document.getElementById('notice') || {}).textContent,
      visibility: document.visibilityState,
      now: performance.now(),
    })).catch((why) => `(the page did not answer: ${why.message})`);
    const console = (p.consoleText || []).slice(-40).join('\n  ');
    throw new Error(`${e.message}\npage: ${seen}\nits console, last lines:\n  ${console}`);
  }
}

/** Waits until the app's virtual clock has run `seconds` more. */
async function waitVirtual(p, seconds) {
  const tab = tabOf(p);
  const start = await tab.evaluate(() => Module._glowpike_time());
  await tab.waitFor((t) => Module._glowpike_time() >= t, start + seconds - 1e-6, 60000 + seconds * 30000);
}

/** Waits until a trace line (after `from`) matches `pattern`; returns its index. */
async function waitTrace(p, pattern, from = 0, timeout = 60000) {
  const tab = tabOf(p);
  const deadline = Date.now() + timeout;
  for (;;) {
    const i = tab.trace.findIndex((l, n) => n >= from && pattern.test(l));
    if (i >= 0) return i;
    if (Date.now() > deadline) {
      throw new Error(`no trace line matching ${pattern} after line ${from} in ${tab.engine}; the trace:\n` +
                      tab.trace.slice(from).join('\n'));
    }
    await tab.sleep(50);
  }
}

/** Where a design point (480 units over the canvas's height, origin bottom left) is in the page. */
async function designPoint(p, x, y) {
  const tab = tabOf(p);
  const r = await tab.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return [b.left, b.top, b.width, b.height];
  });
  const unit = r[3] / 480;
  return [r[0] + x * unit, r[1] + r[3] - y * unit];
}

/** A tap at design coordinates: a touch where the engine's driver has touches, else a click. */
async function tapDesign(p, x, y, how = 'touch') {
  const [px, py] = await designPoint(p, x, y);
  await tabOf(p).tap(px, py, how);
}

/** Dispatches one devicemotion event with accelerationIncludingGravity in m/s^2 (undefined for an
 *  event without values; null, NaN and infinities too, which a DeviceMotionEvent cannot be made
 *  with, and every event in an engine without that constructor: those come as a plain Event). */
function motion(p, x, y, z) {
  const tab = tabOf(p);
  const wire = (c) => (c === undefined ? 'none' : Number.isNaN(c) ? 'NaN' : c === Infinity ? 'Inf' : c);
  return tab.evaluate((v) => {
    const num = (t) => (t === 'NaN' ? NaN : t === 'Inf' ? Infinity : t);
    const a = v[0] === 'none' ? undefined : { x: num(v[0]), y: num(v[1]), z: num(v[2]) };
    let e;
    if (typeof DeviceMotionEvent === 'function' &&
        (!a || [a.x, a.y, a.z].every((c) => c === null || Number.isFinite(c)))) {
      e = new DeviceMotionEvent('devicemotion', a ? { accelerationIncludingGravity: a, interval: 16 } : {});
    } else {
      e = new Event('devicemotion');
      Object.defineProperty(e, 'accelerationIncludingGravity', { value: a === undefined ? null : a });
    }
    window.dispatchEvent(e);
  }, [x, y, z].map(wire));
}

/** The mean and far-off share of two same-sized PNGs' pixel differences, computed in the page. */
function pictureDifference(p, a, b) {
  return tabOf(p).evaluate(async ([a, b]) => {
    const pixels = async (b64) => {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const x = await pixels(a), y = await pixels(b);
    if (x.w !== y.w || x.h !== y.h) return { size: [x.w, x.h, y.w, y.h] };
    let sum = 0, far = 0;
    for (let i = 0; i < x.d.length; i += 4) {
      let m = 0;
      for (let k = 0; k < 3; ++k) {
        const e = Math.abs(x.d[i + k] - y.d[i + k]);
        sum += e;
        m = Math.max(m, e);
      }
      if (m > 48) ++far;
    }
    const n = x.w * x.h;
    return { size: [x.w, x.h], mean: sum / (3 * n), far: far / n };
  }, [a.toString('base64'), b.toString('base64')]);
}

module.exports = { serve, pictureDifference, AUDIO_TAP, launchBrowser, tabOf, openApp, openPage, waitLaunched, waitVirtual, waitTrace, designPoint, tapDesign, motion };
