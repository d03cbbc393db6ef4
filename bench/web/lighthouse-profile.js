// Where a start's time goes before the first frame, on bench/web/phone.js's slow phone (CPU 4x
// slower, 412 x 915 at 2.625, 150 ms and 1.6 Mbit/s through a proxy): a DevTools performance trace
// of the return visit (the worker's cache full, the browser's cache empty; --first for the first
// visit), summed over the page's main thread by what ran (a script's compile and run, wasm
// compile, the app's calls into C++, decoding, style, paint), with the page's own marks
// (glowpike-*) and every task of 50 ms or more in order.
//   node bench/web/lighthouse-profile.js [--site build/web/site] [--first] [--trace FILE]
// --trace keeps the whole trace (open it in DevTools' Performance panel). GLOWPIKE_CPU_PROFILE=1
// adds the CPU profile's samples, GLOWPIKE_TRACE_CATEGORIES=a,b more trace categories (gpu, cc,
// mojom, ipc: what a task that runs no script waits for).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { PHONE, slowPhone, slowLink } = require('./slow-phone.js');

const repo = path.resolve(__dirname, '../..');
const argAt = (name) => process.argv.indexOf(name);
const site = argAt('--site') > 0 ? path.resolve(process.argv[argAt('--site') + 1]) : path.join(repo, 'build/web/site');
const keep = argAt('--trace') > 0 ? path.resolve(process.argv[argAt('--trace') + 1]) : null;
const firstVisit = argAt('--first') > 0;

const CATEGORIES = ['devtools.timeline', 'v8', 'v8.execute', 'blink.user_timing', 'loading', 'toplevel',
                    'disabled-by-default-devtools.timeline', 'disabled-by-default-v8.compile', ...(process.env.GLOWPIKE_CPU_PROFILE ? ['disabled-by-default-v8.cpu_profiler'] : []),
                    ...(process.env.GLOWPIKE_TRACE_CATEGORIES || '').split(',').filter(Boolean)].join(',');

/** What an event is, for the sums: a script by its file, wasm, the app's C++, the browser's work. */
function kind(e, wasmCalls) {
  const d = (e.args && e.args.data) || {};
  const file = (url) => (url ? url.replace(/^.*\//, '').replace(/\.[0-9a-f]{10}\./, '.') || 'index.html' : 'inline');
  switch (e.name) {
    case 'v8.compile': case 'v8.compileModule': case 'V8.CompileCode': case 'v8.parseOnBackground':
      return 'script compile';
    case 'v8.wasm.compiledModule': case 'v8.wasm.streamFromResponseCallback': case 'wasm.SyncCompile':
    case 'v8.wasm.compileLazy': case 'wasm.CompileLazy':
      return 'wasm compile';
    case 'EvaluateScript': return `script run ${file(d.url)}`;
    case 'FunctionCall': return wasmCalls(d) ? 'app start-up (wasm, from the page)' : `script run ${file(d.url)} ${d.functionName || ''}`.trim();
    case 'FireAnimationFrame': return 'animation frame (the app\'s frames)';
    case 'TimerFire': return 'timer';
    case 'Decode Image': case 'ImageDecodeTask': return 'image decode (browser)';
    case 'UpdateLayoutTree': case 'Layout': case 'RecalculateStyles': return 'style & layout';
    case 'Paint': case 'PrePaint': case 'Layerize': case 'Commit': case 'CompositeLayers': return 'paint';
    case 'ParseHTML': return 'parse HTML';
    case 'MajorGC': case 'MinorGC': case 'V8.GC_SCAVENGER': case 'BlinkGC.AtomicPhase': return 'garbage collection';
    default: return null;
  }
}

function summarize(trace, untilMs) {
  const events = trace.traceEvents;
  const names = new Map();
  for (const e of events) if (e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  // The page's main thread: the renderer thread that ran the navigation's document.
  const nav = events.find((e) => e.name === 'navigationStart' && e.args && e.args.data && e.args.data.isLoadingMainFrame &&
                                 /^http/.test(e.args.data.documentLoaderURL || ''));
  if (!nav) throw new Error('no navigation in the trace');
  const main = `${nav.pid}:${nav.tid}`;
  const t0 = nav.ts;
  const end = t0 + untilMs * 1000;
  const mine = events.filter((e) => `${e.pid}:${e.tid}` === main && e.ts >= t0 && e.ts <= end);
  const marks = events.filter((e) => e.pid === nav.pid && /^glowpike-/.test(e.name) && e.ts >= t0 && e.ph !== 'e')
    .map((e) => [e.name, (e.ts - t0) / 1000]);
  // Self time by kind: each complete event's time less its children's of a known kind.
  const complete = mine.filter((e) => e.ph === 'X' && e.dur > 0).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const sums = new Map();
  const stack = [];
  const wasmCalls = () => false;
  for (const e of complete) {
    while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
    const k = kind(e, wasmCalls);
    if (k) {
      // A known kind inside another: the time is the inner one's, taken off the outer one.
      const outer = [...stack].reverse().find((s) => s.kind);
      if (outer) sums.set(outer.kind, (sums.get(outer.kind) || 0) - Math.min(e.dur, outer.ts + outer.dur - e.ts) / 1000);
      sums.set(k, (sums.get(k) || 0) + e.dur / 1000);
    }
    stack.push({ ts: e.ts, dur: e.dur, kind: k || (stack.length ? stack[stack.length - 1].kind : null) });
  }
  const tasks = complete.filter((e) => (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') && e.dur >= 50000)
    .map((t) => {
      const inside = complete.filter((e) => e !== t && e.ts >= t.ts && e.ts + e.dur <= t.ts + t.dur && !/RunTask/.test(e.name));
      inside.sort((a, b) => b.dur - a.dur);
      const label = (e) => {
        const d = (e.args && e.args.data) || {};
        return `${kind(e, wasmCalls) || e.name}${d.functionName ? ' ' + d.functionName : ''} ${(e.dur / 1000).toFixed(0)}`;
      };
      const what = inside.length ? inside.slice(0, 3).map(label).join('; ') : '?';
      return [(t.ts - t0) / 1000, t.dur / 1000, what];
    });
  const busy = complete.filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask')
    .reduce((s, e) => s + e.dur / 1000, 0);
  return { sums, tasks, marks, busy };
}

(async () => {
  const link = await slowLink(site);
  const { proxy } = link;
  const browser = await h.launchBrowser();
  try {
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    page.trace = [];
    page.on('console', (m) => { if (/^\d+\.\d{3} \S/.test(m.text())) page.trace.push(m.text()); });
    let cdp = await slowPhone(page);
    if (!firstVisit) {
      // The first visit, through the quiz into play, so that the return visit starts in play.
      await page.goto(proxy.url, { timeout: 300000 });
      await h.waitLaunched(page);
      for (let q = 0; q < 5; ++q) {
        await h.waitVirtual(page, 1);
        await h.tapDesign(page, 135, 220);
      }
      await h.waitTrace(page, /^\d+\.\d{3} event QuestionsDone$/);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 300000 });
      await h.waitVirtual(page, 1); // the profile is flushed
      await cdp.send('Network.clearBrowserCache');
      await cdp.detach();
      cdp = await slowPhone(page);
    }
    await browser.startTracing(page, { categories: CATEGORIES.split(',') });
    if (firstVisit) await page.goto(proxy.url, { timeout: 300000 });
    else await page.reload();
    await h.waitLaunched(page);
    await page.waitForFunction(() => Module.glowpikeStats.firstFrameMs !== null, null, { timeout: 300000 });
    const first = await page.evaluate(() => Module.glowpikeStats.firstFrameMs);
    await page.waitForTimeout(500);
    const buffer = await browser.stopTracing();
    if (keep) fs.writeFileSync(keep, buffer);
    const { sums, tasks, marks, busy } = summarize(JSON.parse(buffer), first);
    console.log(`${firstVisit ? 'first' : 'return'} visit: first frame at ${first.toFixed(0)} ms; the main thread busy ${busy.toFixed(0)} ms before it`);
    console.log('marks: ' + marks.map(([n, t]) => `${n} ${t.toFixed(0)}`).join(', '));
    console.log('main thread before the first frame, by what ran (ms):');
    for (const [k, v] of [...sums].sort((a, b) => b[1] - a[1])) if (v >= 1) console.log(`  ${v.toFixed(0).padStart(6)}  ${k}`);
    console.log('tasks of 50 ms or more (start ms, length ms, mostly):');
    for (const [at, dur, what] of tasks) console.log(`  ${at.toFixed(0).padStart(6)} ${dur.toFixed(0).padStart(6)}  ${what}`);
    await context.close();
  } finally {
    await browser.close();
    link.close();
  }
})();
