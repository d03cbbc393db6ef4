// The lit saber's hum as it leaves the app's audio graph, in each engine: SECONDS of it through
// the recorder (bench/web/recorder.js), every silence longer than 2 ms counted (a gap at the
// loop point, or an output buffer the main thread filled too late). Goal: none.
// With --why, each silence is set beside what the main thread did just before it: the longest
// wait between animation frames, and the longest wait between and run of SDL's ScriptProcessorNode
// callbacks (builds before the sound graph) or the worklet's requests being answered (an older
// build's worklet output).
//   node bench/web/hum.js [--site build/web/site] [--seconds 60] [--engines chromium,webkit,firefox] [--cpu 4] [--why]
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { inits, lightUp, argOf } = require('./recorder.js');

const repo = path.resolve(__dirname, '../..');
const site = path.resolve(argOf('--site', path.join(repo, 'build/web/site')));
const seconds = Number(argOf('--seconds', '60'));
const engines = argOf('--engines', 'chromium,webkit,firefox').split(',');
const cpu = Number(argOf('--cpu', '1'));
const why = process.argv.includes('--why');
const VIEWS = { webkit: { width: 450, height: 800 } };

/** Before the page's scripts: the main thread's timeline (animation frames, SDL's audio callbacks,
 *  the page's sound output pumps) in performance.now() milliseconds. */
const TIMELINE = () => {
  const t = (window.__glowpikeTimeline = { frames: [], callbacks: [], pumps: [], longTasks: [] });
  const frame = (now) => {
    t.frames.push(now);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const d = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess');
  Object.defineProperty(ScriptProcessorNode.prototype, 'onaudioprocess', {
    configurable: true,
    get() { return d.get.call(this); },
    set(fn) {
      if (typeof fn !== 'function') return d.set.call(this, fn);
      const timed = function (e) {
        const at = performance.now();
        fn.call(this, e);
        t.callbacks.push([at, performance.now() - at]);
      };
      timed.untimed = fn;
      d.set.call(this, timed);
    },
  });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) t.longTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  } catch (e) { /* an engine without long tasks */ }
};

/** For a silence starting at `at` ms (performance.now()), what the main thread did in the 150 ms before it. */
function explain(t, at) {
  const within = (x) => x >= at - 150 && x <= at + 5;
  const longestWait = (times) => {
    let w = 0;
    for (let i = 1; i < times.length; ++i) if (within(times[i])) w = Math.max(w, times[i] - times[i - 1]);
    return w;
  };
  const calls = t.callbacks.filter(([x]) => within(x));
  return `frames ${longestWait(t.frames).toFixed(1)}, callbacks ${longestWait(t.callbacks.map((c) => c[0])).toFixed(1)}` +
         ` (run max ${Math.max(0, ...calls.map((c) => c[1])).toFixed(1)}), pumps ${longestWait(t.pumps).toFixed(1)}, ` +
         `long tasks ${t.longTasks.filter(([x, d]) => x + d >= at - 150 && x <= at + 5).map(([, d]) => d.toFixed(0)).join('+') || '-'}`;
}

(async () => {
  const server = await h.serve(site);
  let failed = false;
  try {
    for (const name of engines) {
      const engine = await require(`../../tests/web/drivers/${name}.js`).launch({ server });
      try {
        const session = await engine.session({ viewport: VIEWS[name] || { width: 405, height: 720 }, init: why ? [...inits(), TIMELINE] : inits() });
        const tab = await lightUp(session, server.url);
        if (cpu !== 1 && name === 'chromium') {
          const cdp = await session.context.newCDPSession(tab.page);
          await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
        }
        const watchedAt = await tab.evaluate(() => {
          window.__glowpikeRecorder.node.port.postMessage({ watch: true });
          const out = Module.glowpikeAudio ? Module.glowpikeAudio.state : {};
          if (out.node && window.__glowpikeTimeline) {
            // The worklet path's pumps: every answer to the worklet's reports.
            const heard = out.node.port.onmessage;
            out.node.port.onmessage = (e) => {
              window.__glowpikeTimeline.pumps.push(performance.now());
              heard(e);
            };
          }
          return performance.now();
        });
        await tab.sleep(seconds * 1000);
        const r = await tab.evaluate(() => new Promise((resolve) => {
          const rec = window.__glowpikeRecorder;
          rec.report = resolve;
          rec.node.port.postMessage({ report: true });
        }));
        const rate = await tab.evaluate(() => window.__glowpikeRecorder.context.sampleRate);
        const path = await tab.evaluate(() => (Module.glowpikeSound ? `graph, ${Module.glowpikeSound.state.path}`
          : Module.glowpikeAudio ? Module.glowpikeAudio.state.path : 'script-processor (old page)'));
        const gaps = r.gaps;
        // A gap at the loop point comes back every loop (3 s); an output buffer filled late does not.
        console.log(`${name}${cpu !== 1 && name === 'chromium' ? ` at ${cpu}x CPU` : ''} (${path}): ${(r.frames / rate).toFixed(1)} s of the lit hum, ` +
                    `${gaps.length} silences longer than 2 ms` +
                    (gaps.length ? ` (longest ${Math.max(...gaps.map((g) => g[0])).toFixed(1)} ms; ms@s: ` +
                                   `${gaps.slice(0, 16).map(([ms, at]) => `${ms.toFixed(1)}@${at.toFixed(2)}`).join(' ')})` : ''));
        if (why && gaps.length) {
          const t = await tab.evaluate(() => window.__glowpikeTimeline);
          const calls = t.callbacks.map((c) => c[0]);
          const waits = calls.slice(1).map((x, i) => x - calls[i]).sort((a, b) => a - b);
          if (waits.length) {
            console.log(`  callbacks: ${calls.length}, wait p50 ${waits[waits.length >> 1].toFixed(1)} ms, ` +
                        `max ${waits[waits.length - 1].toFixed(1)} ms`);
          }
          for (const [ms, at] of gaps.slice(0, 40)) {
            console.log(`  ${ms.toFixed(1)} ms at ${at.toFixed(2)} s: ${explain(t, watchedAt + at * 1000)}`);
          }
        }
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
