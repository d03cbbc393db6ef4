// The main thread's blocking while a tall phone's bars take the picture's edges: Lighthouse's
// phone (412 x 823 at 1.75, bars above and below the 9:16 area), CPU 4x slower, in Debian's
// Chromium (headless, SwiftShader). From the first frame, over the 2.5 s of frames after the
// launch and the 2.5 s after a tap on the quiz (the frames in which the edges are read), the
// long tasks (50 ms or more) and their blocking time (each one's time past 50 ms, as TBT counts
// it), and the time spent in the canvas's reads themselves. Sites alternate run by run.
//   node bench/web/bars.js --site /tmp/base-site --site build/web/site [--runs 3]
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');

const sites = [];
let runs = 3;
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--site') sites.push(path.resolve(process.argv[++i]));
  else if (process.argv[i] === '--runs') runs = Number(process.argv[++i]);
  else throw new Error(`bars.js: unknown argument ${process.argv[i]}`);
}
if (!sites.length) sites.push(path.resolve(__dirname, '../../build/web/site'));
if (!Number.isInteger(runs) || runs < 1) throw new Error('bars.js: --runs must be a whole number >= 1');

/** Every long task from here on, in window.__long; the time the app's canvas spends in its reads
 *  (readPixels, and taking a pixel-pack buffer's data) in window.__reads. */
const LONG_TASKS = () => {
  window.__long = [];
  const reads = (window.__reads = { calls: 0, ms: 0, longest: 0, by: {} });
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    for (const name of ['readPixels', 'getBufferSubData']) {
      const f = C && C.prototype[name];
      if (!f) continue;
      C.prototype[name] = function (...args) {
        if (this.canvas !== document.getElementById('canvas')) return f.apply(this, args);
        const t = performance.now();
        try {
          return f.apply(this, args);
        } finally {
          const d = performance.now() - t;
          ++reads.calls;
          reads.ms += d;
          reads.longest = Math.max(reads.longest, d);
          reads.by[name] = (reads.by[name] || 0) + d;
        }
      };
    }
  }
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__long.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
};

async function once(browser, site) {
  const server = await h.serve(site);
  const context = await browser.newContext({ viewport: { width: 412, height: 823 }, deviceScaleFactor: 1.75,
                                             isMobile: true, hasTouch: true });
  try {
    await context.addInitScript(LONG_TASKS);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    page.trace = [];
    page.on('console', (m) => {
      if (m.type() === 'log' && /^\d+\.\d{3} \S/.test(m.text())) page.trace.push(m.text());
    });
    await page.goto(server.url);
    await h.waitLaunched(page);
    await h.waitVirtual(page, 2.5);
    await h.tapDesign(page, 135, 220);
    await h.waitVirtual(page, 2.5);
    return await page.evaluate(() => {
      const from = Module.glowpikeStats.firstFrameMs;
      const tasks = window.__long.filter(([start]) => start >= from);
      return { tasks: tasks.length, longest: Math.round(Math.max(0, ...tasks.map(([, d]) => d))),
               blocking: Math.round(tasks.reduce((s, [, d]) => s + Math.max(0, d - 50), 0)),
               by: Object.entries(window.__reads.by).map(([k, v]) => `${k} ${Math.round(v)} ms`).join(', '), reads: window.__reads.calls, readMs: Math.round(window.__reads.ms), readLongest: Math.round(window.__reads.longest) };
    });
  } finally {
    await context.close();
    server.close();
  }
}

(async () => {
  const browser = await h.launchBrowser();
  const results = sites.map(() => []);
  try {
    for (let r = 0; r < runs; ++r) {
      for (let s = 0; s < sites.length; ++s) {
        const got = await once(browser, sites[s]);
        results[s].push(got);
        console.log(`run ${r + 1} ${sites[s]}: ${got.tasks} long tasks, longest ${got.longest} ms, blocking ${got.blocking} ms; ` +
                    `${got.reads} reads of the canvas taking ${got.readMs} ms (longest ${got.readLongest} ms; ${got.by})`);
      }
    }
  } finally {
    await browser.close();
  }
  for (let s = 0; s < sites.length; ++s) {
    const b = results[s].map((x) => x.blocking).sort((a, c) => a - c);
    console.log(`${sites[s]}: blocking ${b[0]}-${b[b.length - 1]} ms (median ${b[b.length >> 1]}) over ${runs} runs`);
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
