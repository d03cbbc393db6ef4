// What the sound decodes cost the main thread in Chromium at a phone's viewport: each call of
// glowpike_file_arrived (the engine decodes with SDL_mixer every sound that waited for the file
// and hands its samples to the page's graph) or of glowpike_sound_decode (a preload's decode in
// idle time, a slice of it: a part of a sound or several) with its length in ms, the sounds it
// finished (frames) and how much of it was the graph's copy; the idle slices' count and longest;
// then the sounds decoded in other tasks (a scene's preloads, a first play), how many per task. A first visit left at the quiz; one answered and lit
// (play's effects, preloaded once it shows); then that profile's return visit (play).
//   node bench/web/sound-decodes.js [--site build/web/site] [--cpu 1]
'use strict';
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const { argOf } = require('./recorder.js');

const repo = path.resolve(__dirname, '../..');
const site = path.resolve(argOf('--site', path.join(repo, 'build/web/site')));
const cpu = Number(argOf('--cpu', '1'));

/** Before the page's scripts: every glowpike_file_arrived call as { at, ms, uploads: [[frames, ms]] }
 *  in window.__glowpikeArrivals, by catching the page's Module as it is set. */
const ARRIVALS = () => {
  const arrivals = (window.__glowpikeArrivals = []);
  window.__glowpikeUploads = []; // [task, at, frames, ms, in an arrival]
  let current = null;
  let module;
  const wrapArrived = (m) => {
    if (m.__glowpikeTimed) return; // the loader sets the page's Module again
    m.__glowpikeTimed = true;
    for (const name of ['_glowpike_file_arrived', '_glowpike_sound_decode']) {
      let timed;
      Object.defineProperty(m, name, {
        configurable: true,
        get() { return timed; },
        set(fn) {
          timed = function () {
            const at = performance.now();
            current = { at, ms: 0, uploads: [], idle: name === '_glowpike_sound_decode' };
            try {
              return fn.apply(this, arguments);
            } finally {
              current.ms = performance.now() - at;
              arrivals.push(current);
              current = null;
            }
          };
        },
      });
    }
    const sound = m.glowpikeSound;
    if (sound) {
      // A task's number: what runs before the timeout set in it is in the same task.
      let task = 0, counting = false;
      const upload = sound.upload;
      sound.upload = function (id, samples, frames, rate) {
        if (!counting) {
          counting = true;
          setTimeout(() => { counting = false; ++task; }, 0);
        }
        const at = performance.now();
        upload.apply(this, arguments);
        const ms = performance.now() - at;
        if (current) current.uploads.push([frames, ms]);
        window.__glowpikeUploads.push([task, at, frames, ms, !!current]);
      };
    }
  };
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      module = m;
      if (m && typeof m === 'object') wrapArrived(m);
    },
  });
};

async function visit(engine, server, session, label, play) {
  const tab = await h.openApp(session, server.url);
  if (cpu !== 1) {
    const cdp = await session.context.newCDPSession(tab.page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
  }
  if (play) {
    await h.waitVirtual(tab, 1);
    for (let q = 0; q < 5; ++q) {
      await h.tapDesign(tab, 135, 220);
      await h.waitVirtual(tab, 1);
    }
    await h.tapDesign(tab, 135, 70);
    await h.waitTrace(tab, /music background\.mp3 loop$/);
  }
  await tab.sleep(8000); // the late files' downloads
  const arrivals = await tab.evaluate(() => window.__glowpikeArrivals);
  const decoding = arrivals.filter((a) => a.uploads.length);
  const announced = arrivals.filter((a) => !a.idle);
  // An idle slice may end a sound's decode or only go on with it: each is a task's work.
  const slices = arrivals.filter((a) => a.idle);
  console.log(`${label}${cpu === 1 ? '' : ` at ${cpu}x CPU`}: ${announced.length} arrivals, ${decoding.length} calls decoding; ` +
              `longest ${Math.max(0, ...decoding.map((a) => a.ms)).toFixed(1)} ms; ${slices.length} idle slices, ` +
              `longest ${Math.max(0, ...slices.map((a) => a.ms)).toFixed(1)} ms`);
  for (const a of decoding) {
    const copy = a.uploads.reduce((s, u) => s + u[1], 0);
    console.log(`  ${a.idle ? 'idle decode' : 'arrival'} at ${(a.at / 1000).toFixed(2)} s: ${a.ms.toFixed(1)} ms, ${a.uploads.length} sound(s) of ` +
                `${a.uploads.map((u) => u[0]).join(', ')} frames, the graph's copy ${copy.toFixed(1)} ms`);
  }
  // The decodes outside the arrivals (a scene's preloads, a first play), by task.
  const tasks = new Map();
  for (const [task, at, frames, ms, arrived] of await tab.evaluate(() => window.__glowpikeUploads)) {
    if (arrived) continue;
    const t = tasks.get(task) || { at, frames: [], copy: 0 };
    t.frames.push(frames);
    t.copy += ms;
    tasks.set(task, t);
  }
  for (const t of tasks.values()) {
    console.log(`  decoded outside an arrival at ${(t.at / 1000).toFixed(2)} s: ${t.frames.length} sound(s) in one task ` +
                `(${t.frames.join(', ')} frames), the graph's copies ${t.copy.toFixed(1)} ms`);
  }
  return tab;
}

(async () => {
  const server = await h.serve(site);
  const engine = await require('../../tests/web/drivers/chromium.js').launch({ server });
  try {
    const quiz = await engine.session({ viewport: { width: 412, height: 915 }, init: [h.AUDIO_TAP, ARRIVALS] });
    await visit(engine, server, quiz, 'first visit, the quiz', false);
    await quiz.close();
    const session = await engine.session({ viewport: { width: 412, height: 915 }, init: [h.AUDIO_TAP, ARRIVALS] });
    const lit = await visit(engine, server, session, 'first visit, answered and lit', true);
    await lit.close();
    await visit(engine, server, session, 'return visit, play', false);
    await session.close();
  } finally {
    await engine.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
