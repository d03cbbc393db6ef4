// The lit saber's hum as it leaves the app's audio graph, in each engine: SECONDS of it through
// the recorder (bench/web/recorder.js), every silence longer than 2 ms counted (a gap at the
// loop point, or an output buffer the main thread filled too late). Goal: none.
//   node bench/web/hum.js [--site build/web/site] [--seconds 60] [--engines chromium,webkit,firefox] [--cpu 4]
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { RECORDER, lightUp, argOf } = require('./recorder.js');

const repo = path.resolve(__dirname, '../..');
const site = path.resolve(argOf('--site', path.join(repo, 'build/web/site')));
const seconds = Number(argOf('--seconds', '60'));
const engines = argOf('--engines', 'chromium,webkit,firefox').split(',');
const cpu = Number(argOf('--cpu', '1'));
const VIEWS = { webkit: { width: 450, height: 800 } };

(async () => {
  const server = await h.serve(site);
  let failed = false;
  try {
    for (const name of engines) {
      const engine = await require(`../../tests/web/drivers/${name}.js`).launch({ server });
      try {
        const session = await engine.session({ viewport: VIEWS[name] || { width: 405, height: 720 }, init: [RECORDER] });
        const tab = await lightUp(session, server.url);
        if (cpu !== 1 && name === 'chromium') {
          const cdp = await session.context.newCDPSession(tab.page);
          await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
        }
        await tab.evaluate(() => window.__glowpikeRecorder.node.port.postMessage({ watch: true }));
        await tab.sleep(seconds * 1000);
        const r = await tab.evaluate(() => new Promise((resolve) => {
          const rec = window.__glowpikeRecorder;
          rec.report = resolve;
          rec.node.port.postMessage({ report: true });
        }));
        const rate = await tab.evaluate(() => window.__glowpikeRecorder.context.sampleRate);
        const gaps = r.gaps;
        // A gap at the loop point comes back every loop (3 s); an output buffer filled late does not.
        console.log(`${name}${cpu !== 1 && name === 'chromium' ? ` at ${cpu}x CPU` : ''}: ${(r.frames / rate).toFixed(1)} s of the lit hum, ` +
                    `${gaps.length} silences longer than 2 ms` +
                    (gaps.length ? ` (longest ${Math.max(...gaps.map((g) => g[0])).toFixed(1)} ms; ms@s: ` +
                                   `${gaps.slice(0, 16).map(([ms, at]) => `${ms.toFixed(1)}@${at.toFixed(2)}`).join(' ')})` : ''));
        await session.close();
      } catch (e) {
        failed = true;
        console.error(`${name}: ${e.message}`);
      } finally {
        await engine.close();
      }
    }
  } finally {
    server.close();
  }
  if (failed) process.exit(1);
})();
