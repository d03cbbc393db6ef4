// The app's sound in every engine: the page's Web Audio graph plays each sound on the browser's
// audio thread (SDL's ScriptProcessorNode stays still), with the limiter in an AudioWorklet or,
// in a browser without one, its curve in a WaveShaper; silent before the first gesture, the lit
// hum heard with no gap at its loop point, quiet once the page is hidden.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');
const { RECORDER } = require('../../bench/web/recorder.js');

/** Before the page's scripts: a browser without AudioWorklets. */
const NO_WORKLET = () => {
  delete window.AudioWorkletNode;
};

const output = (tab) => tab.evaluate(() => {
  const spn = Module.SDL2.audio.scriptProcessorNode;
  return { path: Module.glowpikeSound.state.path, sdlMixes: typeof spn.onaudioprocess === 'function',
           error: Module.glowpikeSound.state.error, state: Module.SDL2.audioContext.state, peak: window.__glowpikeAudioPeak };
});

/** The loudest sample the app's output reaches over the next `ms`, from a fresh start. */
async function peakOver(tab, ms) {
  await tab.evaluate(() => { window.__glowpikeAudioPeak = 0; });
  await tab.sleep(ms);
  return tab.evaluate(() => window.__glowpikeAudioPeak);
}

/** A first run up to the lit saber, by taps (the first of them the gesture that starts sound). */
async function lightUp(tab) {
  await h.waitVirtual(tab, 1);
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(tab, 135, 220);
    await h.waitVirtual(tab, 1);
  }
  const before = tab.trace.length;
  await h.tapDesign(tab, 135, 70);
  await h.waitTrace(tab, /^\d+\.\d{3} music background\.mp3 loop$/, before);
  await tab.waitFor(() => Module.SDL2.audioContext.state === 'running', null, 30000);
}

/** The silences longer than 2 ms (ms, s) at the graph's output over the next `ms` (the recorder's count). */
async function silencesOver(tab, ms) {
  await tab.waitFor(() => !!window.__glowpikeRecorder.node, null, 30000);
  await tab.evaluate(() => window.__glowpikeRecorder.node.port.postMessage({ watch: true }));
  await tab.sleep(ms);
  return tab.evaluate(() => new Promise((resolve) => {
    const rec = window.__glowpikeRecorder;
    rec.report = resolve;
    rec.node.port.postMessage({ report: true });
  }));
}

const tests = [];

for (const [how, init, path] of [['with the limiter\'s worklet', [RECORDER], 'limiter'], ['without AudioWorklets', [NO_WORKLET], 'shaper']]) {
  tests.push({ name: `the graph plays the hum ${how}: silent before the first gesture, no gap at the loop point, quiet while hidden`, async run(ctx) {
    const session = await ctx.session({ init: [h.AUDIO_TAP, ...init] });
    const tab = await h.openApp(session, ctx.url);
    await tab.waitFor((p) => Module.glowpikeSound.state.path === p, path, 30000);
    // What the app plays before the first gesture (the quiz's music) is not heard.
    let out = await output(tab);
    assert.deepEqual(out, { path, sdlMixes: false, error: null, state: 'suspended', peak: 0 });
    await lightUp(tab);
    await tab.waitFor(() => window.__glowpikeAudioPeak > 0.02, null, 30000);
    out = await output(tab);
    assert.equal(out.path, path);
    assert.equal(out.sdlMixes, false, 'SDL\'s node mixes nothing');
    // The hum goes on while lit, a loop of the browser's own with no silence in it or at its loop point.
    assert.ok((await peakOver(tab, 500)) > 0.02, 'the lit hum is heard');
    const playing = await tab.evaluate(() => Module.glowpikeSound.playing().music);
    assert.equal(playing.loop, true);
    assert.ok(playing.silenceMs < 2, `the hum's buffer holds ${playing.silenceMs} ms of silence`);
    if (init.includes(RECORDER)) {
      // Heard past a loop point (the hum is 3.06 s): the graph's output has no hole.
      const heard = await silencesOver(tab, 3500);
      assert.deepEqual(heard.gaps, [], 'silences (ms, s) in the lit hum');
      assert.ok(heard.frames > 0);
    }

    const from = tab.trace.length;
    await tab.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await h.waitTrace(tab, /^\d+\.\d{3} music-stop$/, from);
    // The saber retracts with its sound, as on the desktop; then no frame runs and all is quiet.
    const deadline = Date.now() + 10000;
    while ((await peakOver(tab, 500)) >= 1e-3) assert.ok(Date.now() < deadline, 'the hidden page never went quiet');
    assert.ok((await peakOver(tab, 1000)) < 1e-3, 'nothing is heard while hidden');
    assert.deepEqual(await tab.evaluate(() => Module.glowpikeSound.playing()), { effects: 0, music: null });
  } });
}

module.exports = { name: 'sound output', tests };
