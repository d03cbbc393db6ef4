// The web app on a slow phone, as Lighthouse's mobile preset sets it up: CPU 4x slower (through
// Chromium's DevTools protocol), a 412 x 915 touch screen at 2.625, and a link of 150 ms round
// trip and 1.6 Mbit/s down (a proxy in front of scripts/web-serve.py, so that the service
// worker's downloads are on the slow link too, which DevTools' page throttling leaves out;
// uploads, a few hundred bytes a request, are not slowed):
//   first visit: first frame, first tap that works, bytes on the wire before the first frame;
//   return visit (the worker's cache full, the browser's cache empty): first frame and bytes.
//   node bench/web/phone.js [--site build/web/site] [--runs 3] [--marks]
// --marks also prints, for each visit, when the page and the app reached each step of the start.
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { PHONE, slowPhone, slowLink } = require('./slow-phone.js');

const repo = path.resolve(__dirname, '../..');
const argAt = (name) => process.argv.indexOf(name);
const site = argAt('--site') > 0 ? path.resolve(process.argv[argAt('--site') + 1]) : path.join(repo, 'build/web/site');
const runs = argAt('--runs') > 0 ? Number(process.argv[argAt('--runs') + 1]) : 3;
const showMarks = argAt('--marks') > 0;

const GOALS = { firstFrameMs: 6000, firstTapMs: 7000, wireBytes: 900e3, returnFrameMs: 2000, returnBytes: 0 };

/** Bytes sent whole from `start` (Date.now()) up to `ms` after it. */
const bytesBefore = (proxy, start, ms) => proxy.state.sent.filter((d) => d.end >= start && d.end <= start + ms)
  .reduce((sum, d) => sum + d.bytes, 0);

async function firstTap(page) {
  // The quiz's second answer, tapped until the app answers with its sound.
  for (;;) {
    const at = await page.evaluate(() => performance.now());
    const from = page.trace.length;
    await h.tapDesign(page, 135, 220);
    try {
      await h.waitTrace(page, /^\d+\.\d{3} effect random[1-5]\.mp3$/, from, 400);
      return at;
    } catch (e) {
      if (at > 60000) throw new Error('no tap worked in a minute');
    }
  }
}

// Every file the app opens under its resources, with the time: the page's FS.open, wrapped as
// soon as the page defines Module.
const OPENED = () => {
  window.__opened = [];
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (m) => {
      module = m;
      m.preRun.push(() => {
        const open = FS.open;
        FS.open = function (path, ...rest) {
          if (typeof path === 'string' && /^\/app\/(res|sets)\//.test(path)) window.__opened.push([path, performance.now()]);
          return open.call(this, path, ...rest);
        };
      });
    },
  });
};

/** The resource files opened before the first frame, with their sizes. */
const drawnFirst = (page) => page.evaluate(() => {
  const seen = new Map();
  for (const [path, t] of window.__opened) {
    if (t > Module.glowpikeStats.firstFrameMs || seen.has(path)) continue;
    // A file asked for before it arrived (one loaded after the first frame) was not drawn.
    try {
      seen.set(path, FS.stat(path).size);
    } catch (e) {
      seen.set(path, 'not there yet');
    }
  }
  // A set's file by its path under the app's folder (sets/H/res/...), the master's under res/.
  return [...seen].map(([path, size]) => `${path.replace(/^\/app\/(res\/)?/, '')} ${size}`);
});

/** The start's performance marks up to the first frame, and how many launch steps it took. */
const startMarks = (page) => page.evaluate(() => {
  const marks = performance.getEntriesByType('mark').filter((m) => m.name.startsWith('glowpike-'))
    .map((m) => `${m.name.replace(/^glowpike-/, '')} ${m.startTime.toFixed(0)}`);
  const steps = Module.glowpikeLaunchSteps || {};
  const s = Module.glowpikeStats;
  return `${marks.join(', ')}; launch steps ${steps.steps}, of which uploads ${steps.uploads}; ` +
         `by now ${s.pictureUploads || 0} pictures up, ${s.pictureBands || 0} bands, ` +
         `${(s.pictureUploadMs || 0).toFixed(0)} ms in their uploads`;
});

async function visit(browser, proxy) {
  const context = await browser.newContext(PHONE);
  await context.addInitScript(OPENED);
  try {
    const page = await context.newPage();
    page.trace = [];
    page.on('console', (m) => { if (/^\d+\.\d{3} \S/.test(m.text())) page.trace.push(m.text()); });
    let cdp = await slowPhone(page);
    let start = Date.now();
    await page.goto(proxy.url, { timeout: 300000 });
    await h.waitLaunched(page);
    const first = await page.evaluate(() => Module.glowpikeStats.firstFrameMs);
    const quizMarks = await startMarks(page);
    const tap = await firstTap(page);
    const wireBytes = bytesBefore(proxy, start, first);
    const quizFiles = await drawnFirst(page);
    // The rest of the quiz and into play, so that the return visit starts in play.
    for (let q = 1; q < 5; ++q) {
      await h.waitVirtual(page, 1);
      await h.tapDesign(page, 135, 220);
    }
    await h.waitTrace(page, /^\d+\.\d{3} event QuestionsDone$/);
    await h.waitVirtual(page, 1);
    const lit = page.trace.length;
    await h.tapDesign(page, 135, 70);
    await h.waitTrace(page, /^\d+\.\d{3} effect start\.mp3$/, lit);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 300000 });
    await h.waitVirtual(page, 1); // the profile is flushed
    // The return visit: the worker holds the build, the browser's own cache is emptied.
    await cdp.send('Network.clearBrowserCache');
    await cdp.detach();
    cdp = await slowPhone(page);
    start = Date.now();
    await page.reload();
    await h.waitLaunched(page);
    const again = await page.evaluate(() => Module.glowpikeStats.firstFrameMs);
    return { firstFrameMs: first, firstTapMs: tap, wireBytes, returnFrameMs: again,
             returnBytes: bytesBefore(proxy, start, again), quizFiles, playFiles: await drawnFirst(page),
             quizMarks, playMarks: await startMarks(page) };
  } finally {
    await context.close();
  }
}

(async () => {
  const link = await slowLink(site);
  const { proxy } = link;
  const browser = await h.launchBrowser();
  try {
    const all = [];
    for (let i = 0; i < runs; ++i) {
      const r = await visit(browser, proxy);
      all.push(r);
      if (i === 0) {
        console.log('opened before the first frame of a first visit (the quiz): ' + r.quizFiles.join(', '));
        console.log('opened before the first frame of a return visit (play): ' + r.playFiles.join(', '));
      }
      console.log(`run ${i + 1}: first visit first frame ${r.firstFrameMs.toFixed(0)} ms, first working tap ` +
                  `${r.firstTapMs.toFixed(0)} ms, ${r.wireBytes} bytes on the wire before it; return visit ` +
                  `first frame ${r.returnFrameMs.toFixed(0)} ms, ${r.returnBytes} bytes before it`);
      if (showMarks) console.log(`  first visit: ${r.quizMarks}\n  return visit: ${r.playMarks}`);
    }
    console.log('figure                           min       max   goal');
    for (const [key, goal] of Object.entries(GOALS)) {
      const v = all.map((r) => r[key]);
      const ok = Math.max(...v) <= goal ? 'met' : 'NOT met';
      console.log(`${key.padEnd(24)} ${String(Math.round(Math.min(...v))).padStart(9)} ` +
                  `${String(Math.round(Math.max(...v))).padStart(9)}   <= ${goal} ${ok}`);
    }
  } finally {
    await browser.close();
    link.close();
  }
})();
