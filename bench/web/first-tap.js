// The first tap's cost on the main thread, in Chromium at a phone's viewport: a first visit's
// quiz answered by a touch, the gesture that starts the app's sound (its AudioContext, made
// there or resumed there) and plays the answer's effect. Per try, a fresh browser (the first
// AudioContext of a browser is the dearest): the page's pointerdown and pointerup handling (ms,
// from the first listener to the last) and the longest task around the tap.
//   node bench/web/first-tap.js [--site build/web/site] [--tries 3] [--cpu 1,4]
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { argOf, percentile } = require('./recorder.js');

const repo = path.resolve(__dirname, '../..');
const site = path.resolve(argOf('--site', path.join(repo, 'build/web/site')));
const tries = Number(argOf('--tries', '3'));
const rates = argOf('--cpu', '1,4').split(',').map(Number);

/** Before the page's scripts: each pointer event's handling, from a capturing listener on the
 *  window (the first to run) to a bubbling one (the last), and the long tasks. */
const HANDLING = () => {
  const t = (window.__glowpikeHandling = { events: [], longTasks: [] });
  const start = {};
  for (const type of ['pointerdown', 'pointerup']) {
    window.addEventListener(type, () => { start[type] = performance.now(); }, true);
    window.addEventListener(type, () => t.events.push([type, start[type], performance.now() - start[type]]));
  }
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) t.longTasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask' });
};

(async () => {
  const server = await h.serve(site);
  try {
    for (const rate of rates) {
      const down = [], up = [], longest = [];
      for (let i = 0; i < tries; ++i) {
        const engine = await require('../../tests/web/drivers/chromium.js').launch({ server });
        try {
          const session = await engine.session({ viewport: { width: 412, height: 915 }, init: [h.AUDIO_TAP, HANDLING] });
          const tab = await h.openApp(session, server.url);
          await h.waitVirtual(tab, 1);
          await tab.sleep(3000); // the first seconds' files in, and the page idle
          if (rate !== 1) {
            const cdp = await session.context.newCDPSession(tab.page);
            await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          }
          const before = tab.trace.length;
          const from = await tab.evaluate(() => performance.now());
          await h.tapDesign(tab, 135, 220);
          await h.waitTrace(tab, /effect random3\.mp3$/, before);
          await tab.sleep(1000);
          const got = await tab.evaluate((from) => {
            const t = window.__glowpikeHandling;
            return { events: t.events.filter((e) => e[1] >= from), longTasks: t.longTasks.filter((e) => e[0] >= from) };
          }, from);
          const of = (type) => got.events.find((e) => e[0] === type);
          down.push(of('pointerdown')[2]);
          up.push(of('pointerup')[2]);
          longest.push(Math.max(0, ...got.longTasks.map((e) => e[1])));
          await session.close();
        } finally {
          await engine.close();
        }
      }
      const say = (v) => `p50 ${percentile(v, 50).toFixed(1)} max ${Math.max(...v).toFixed(1)} (${v.map((x) => x.toFixed(1)).join(' ')})`;
      console.log(`chromium${rate === 1 ? '' : ` at ${rate}x CPU`}, ${tries} fresh browsers: pointerdown ${say(down)} ms; ` +
                  `pointerup ${say(up)} ms; longest task within 1 s ${say(longest)} ms`);
    }
  } finally {
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
