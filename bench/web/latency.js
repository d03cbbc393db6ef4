// From a motion sample to its sound leaving the app's audio graph, in Chromium at a phone's
// viewport: a clash sample is dispatched as a devicemotion event, and the recorder between the
// app's output and the destination notes the first sample louder than the hum (bench/web/recorder.js).
// TRIES clashes, unthrottled and at 4x CPU throttle (DevTools' emulation); p50, p90 and max in ms.
//   node bench/web/latency.js [--site build/web/site] [--tries 20] [--engines chromium,firefox,webkit]
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { inits, lightUp, percentile, argOf } = require('./recorder.js');

const repo = path.resolve(__dirname, '../..');
const site = path.resolve(argOf('--site', path.join(repo, 'build/web/site')));
const tries = Number(argOf('--tries', '20'));
const engines = argOf('--engines', 'chromium').split(',');
const G = 9.80665;

/** One clash: the phone at rest, then a jolt of 2.1 g; ms from the dispatch to its first sample. */
async function clash(tab) {
  await h.motion(tab, 0, 0, G);
  await tab.sleep(900); // past the clash's re-arm and most of the last one's sound
  const got = await tab.evaluate((g) => new Promise((resolve) => {
    const rec = window.__glowpikeRecorder;
    const before = rec.onsets.length;
    rec.node.port.postMessage({ arm: rec.context.currentTime });
    window.dispatchEvent(typeof DeviceMotionEvent === 'function'
      ? new DeviceMotionEvent('devicemotion', { accelerationIncludingGravity: { x: 2.1 * g, y: 0, z: g }, interval: 16 })
      : Object.defineProperty(new Event('devicemotion'), 'accelerationIncludingGravity', { value: { x: 2.1 * g, y: 0, z: g } }));
    const wait = () => (rec.onsets.length > before ? resolve(rec.onsets[before]) : setTimeout(wait, 5));
    setTimeout(() => resolve(null), 2000);
    wait();
  }), G);
  await h.motion(tab, 0, 0, G);
  return got ? (got.onset - got.armed) * 1000 : NaN;
}

(async () => {
  const server = await h.serve(site);
  try {
    for (const name of engines) {
      const engine = await require(`../../tests/web/drivers/${name}.js`).launch({ server });
      try {
        const rates = name === 'chromium' ? [1, 4] : [1];
        for (const rate of rates) {
          const session = await engine.session({ viewport: { width: 405, height: 720 }, init: inits() });
          const tab = await lightUp(session, server.url);
          if (rate !== 1) {
            const cdp = await session.context.newCDPSession(tab.page);
            await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          }
          const ms = [];
          for (let i = 0; i < tries; ++i) ms.push(await clash(tab));
          const heard = ms.filter(Number.isFinite);
          console.log(`${name}${rate === 1 ? '' : ` at ${rate}x CPU`}: motion sample -> first sample of the clash at the graph's ` +
                      `output, ${heard.length}/${tries} heard: p50 ${percentile(heard, 50).toFixed(1)} ms, ` +
                      `p90 ${percentile(heard, 90).toFixed(1)} ms, max ${Math.max(...heard).toFixed(1)} ms` +
                      ` (${heard.map((v) => v.toFixed(0)).join(' ')})`);
          await session.close();
        }
      } finally {
        await engine.close();
      }
    }
  } finally {
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
