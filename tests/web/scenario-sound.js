// The app's sound output in every engine: through the page's AudioWorklet where it is asked for
// and the browser has one (SDL's ScriptProcessorNode only mixes for it), through SDL's node where
// it has none; silent before the first gesture and once the page is hidden.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

/** Before the page's scripts: the worklet output asked for. */
const WORKLET = () => {
  window.GLOWPIKE_AUDIO = 'worklet';
};
/** Before the page's scripts: a browser without AudioWorklets. */
const NO_WORKLET = () => {
  delete window.AudioWorkletNode;
};

const output = (tab) => tab.evaluate(() => {
  const out = Module.glowpikeAudio.state;
  const spn = Module.SDL2.audio.scriptProcessorNode;
  return { path: out.path, sdlMixes: typeof spn.onaudioprocess === 'function', error: out.error,
           state: Module.SDL2.audioContext.state, peak: window.__glowpikeAudioPeak };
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

const tests = [];

for (const [how, init, path] of [['the worklet', [WORKLET], 'worklet'], ['SDL\'s node without a worklet', [WORKLET, NO_WORKLET], 'script-processor']]) {
  tests.push({ name: `the hum plays through ${how}, silent before the first gesture and while hidden`, async run(ctx) {
    const session = await ctx.session({ init: [h.AUDIO_TAP, ...init] });
    const tab = await h.openApp(session, ctx.url);
    await tab.waitFor((p) => Module.glowpikeAudio.state.path === p, path, 30000);
    // What the app plays before the first gesture (the quiz's music) is not heard.
    let out = await output(tab);
    assert.deepEqual(out, { path, sdlMixes: path !== 'worklet', error: null, state: 'suspended', peak: 0 });
    await lightUp(tab);
    await tab.waitFor(() => window.__glowpikeAudioPeak > 0.02, null, 30000);
    out = await output(tab);
    assert.equal(out.path, path);
    assert.equal(out.sdlMixes, path !== 'worklet', 'SDL\'s node mixes only where it plays');
    if (path === 'worklet') assert.ok(await tab.evaluate(() => Module.glowpikeAudio.state.blocks > 0));
    // The hum goes on while lit.
    assert.ok((await peakOver(tab, 500)) > 0.02, 'the lit hum is heard');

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
    if (path === 'worklet') {
      // The worklet goes on asking for blocks (of silence) while hidden: the queue stays at its lead.
      const blocks = await tab.evaluate(() => Module.glowpikeAudio.state.blocks);
      await tab.sleep(300);
      assert.ok((await tab.evaluate(() => Module.glowpikeAudio.state.blocks)) > blocks);
    }
  } });
}

module.exports = { name: 'sound output', tests };
