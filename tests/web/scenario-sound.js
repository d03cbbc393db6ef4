// The app's sound in every engine: the page's Web Audio graph plays each sound on the browser's
// audio thread (SDL's device is a stand-in that mixes nothing), with the limiter in an AudioWorklet
// or, in a browser without one, its curve in a WaveShaper; no AudioContext before the first
// gesture, that tap's own sound heard, the lit hum heard with no gap at its loop point, quiet once
// the page is hidden.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');
const { RECORDER } = require('../../bench/web/recorder.js');

/** Before the page's scripts: a browser without AudioWorklets. */
const NO_WORKLET = () => {
  delete window.AudioWorkletNode;
};

/** Before the page's scripts: every buffer a source plays is noted as "frames@rate" with a hash
 *  of its samples' bytes (FNV-1a over both channels), in window.__glowpikeBufferHashes. */
const BUFFER_HASHES = () => {
  window.__glowpikeBufferHashes = {};
  const slot = Object.getOwnPropertyDescriptor(AudioBufferSourceNode.prototype, 'buffer');
  Object.defineProperty(AudioBufferSourceNode.prototype, 'buffer', {
    configurable: true,
    get() { return slot.get.call(this); },
    set(b) {
      if (b) {
        let hash = 0x811c9dc5;
        for (let c = 0; c < b.numberOfChannels; ++c) {
          const bytes = new Uint8Array(b.getChannelData(c).buffer);
          for (let i = 0; i < bytes.length; ++i) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
        }
        window.__glowpikeBufferHashes[`${b.length}@${b.sampleRate}`] = hash.toString(16);
      }
      slot.set.call(this, b);
    },
  });
};

/** Before the page's scripts: idle callbacks are held in window.__glowpikeIdle, never run, so that
 *  the test decodes the preloads itself. */
const HELD_IDLE = () => {
  window.__glowpikeIdle = [];
  window.requestIdleCallback = (fn) => window.__glowpikeIdle.push(fn);
};

const output = (tab) => tab.evaluate(() => {
  const ctx = Module.glowpikeSound.context();
  return { path: Module.glowpikeSound.state.path, sdlOnStandIn: Module.SDL2.audioContext === Module.glowpikeSound.device,
           error: Module.glowpikeSound.state.error, contexts: window.__glowpikeAudioContexts,
           state: ctx ? ctx.state : null, peak: window.__glowpikeAudioPeak };
});

// The samples each sound's buffer holds, as the build before the stand-in handed them to its graph
// on a 44100 Hz context (the same in the three engines): the quiz answer's effect, the ignition's,
// the hum's.
const OLD_BUFFERS = { '26460@44100': '281761bd', '52920@44100': '2d97e455', '132300@44100': '3ba209e5' };

/** The loudest sample the app's output reaches over the next `ms`, from a fresh start. */
async function peakOver(tab, ms) {
  await tab.evaluate(() => { window.__glowpikeAudioPeak = 0; });
  await tab.sleep(ms);
  return tab.evaluate(() => window.__glowpikeAudioPeak);
}

/** A first run up to the lit saber, by taps, the first of them the gesture that makes the audio
 *  context: the quiz answer's own sound is heard from that tap. */
async function lightUp(tab) {
  await answerQuiz(tab);
  const before = tab.trace.length;
  await h.tapDesign(tab, 135, 70);
  await h.waitTrace(tab, /^\d+\.\d{3} music background\.mp3 loop$/, before);
  await tab.waitFor(() => Module.glowpikeSound.context().state === 'running', null, 30000);
}

/** The quiz answered by taps, up to play. */
async function answerQuiz(tab) {
  await h.waitVirtual(tab, 1);
  for (let q = 0; q < 5; ++q) {
    const before = tab.trace.length;
    await h.tapDesign(tab, 135, 220);
    if (q === 0) {
      await h.waitTrace(tab, /^\d+\.\d{3} effect random3\.mp3$/, before);
      await tab.waitFor(() => window.__glowpikeAudioPeak > 0.02, null, 30000);
      assert.equal(await tab.evaluate(() => window.__glowpikeAudioContexts), 1);
    }
    await h.waitVirtual(tab, 1);
  }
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
  tests.push({ name: `the graph plays the hum ${how}: no context before the first gesture, whose tap is heard, the old samples, no gap at the loop point, quiet while hidden`, async run(ctx) {
    const session = await ctx.session({ init: [h.AUDIO_TAP, BUFFER_HASHES, ...init] });
    const tab = await h.openApp(session, ctx.url);
    await tab.waitFor(() => Module.glowpikeSound.state.path === 'gesture', null, 30000);
    await h.waitVirtual(tab, 1);
    // SDL's device is open on the graph's stand-in: no AudioContext exists before the first gesture.
    let out = await output(tab);
    assert.deepEqual(out, { path: 'gesture', sdlOnStandIn: true, error: null, contexts: 0, state: null, peak: 0 });
    await lightUp(tab);
    await tab.waitFor((p) => Module.glowpikeSound.state.path === p, path, 30000);
    out = await output(tab);
    assert.deepEqual({ ...out, peak: out.peak > 0.02 }, { path, sdlOnStandIn: true, error: null, contexts: 1, state: 'running', peak: true });
    // Decoded at the stand-in's fixed rate: the very samples the graph had before.
    const heard = await tab.evaluate(() => window.__glowpikeBufferHashes);
    for (const [buffer, hash] of Object.entries(OLD_BUFFERS)) assert.equal(heard[buffer], hash, `the buffer of ${buffer} frames`);
    // The hum goes on while lit, a loop of the browser's own with no silence in it or at its loop point.
    assert.ok((await peakOver(tab, 500)) > 0.02, 'the lit hum is heard');
    const playing = await tab.evaluate(() => Module.glowpikeSound.playing().music);
    assert.equal(playing.loop, true);
    assert.ok(playing.silenceMs < 2, `the hum's buffer holds ${playing.silenceMs} ms of silence`);
    if (init.includes(RECORDER)) {
      // Heard past a loop point (the hum is 3.06 s): the graph's output has no hole.
      const silences = await silencesOver(tab, 3500);
      assert.deepEqual(silences.gaps, [], 'silences (ms, s) in the lit hum');
      assert.ok(silences.frames > 0);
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

tests.push({ name: 'a sound decoded a part at a time has the old samples, and one played while under way is heard at once', async run(ctx) {
  const session = await ctx.session({ init: [h.AUDIO_TAP, BUFFER_HASHES, HELD_IDLE] });
  const tab = await h.openApp(session, ctx.url);
  await h.waitVirtual(tab, 1);
  // The quiz answer's sound, once in, waits for idle time, which never comes: a part of it here.
  await tab.waitFor(() => Module._glowpike_sound_decode(0) === 1 &&
                          Module.UTF8ToString(Module._glowpike_sound_decoding()).endsWith('/audio/random3.mp3'), null, 60000);
  const partly = await tab.evaluate(() => {
    Module._glowpike_sound_decode(0);
    return Module.UTF8ToString(Module._glowpike_sound_decoding());
  });
  assert.match(partly, /\/audio\/random3\.mp3$/, 'under way, a part a call');
  // The first answer plays it under way: its decode ends in the tap, the sound heard from it.
  await h.tapDesign(tab, 135, 220);
  await h.waitTrace(tab, /^\d+\.\d{3} effect random3\.mp3$/);
  await tab.waitFor(() => window.__glowpikeAudioPeak > 0.02, null, 30000);
  assert.equal(await tab.evaluate(() => Module.UTF8ToString(Module._glowpike_sound_decoding())), '');
  const heard = await tab.evaluate(() => window.__glowpikeBufferHashes);
  assert.deepEqual(heard, { '26460@44100': OLD_BUFFERS['26460@44100'] }, 'split between calls and its play, the very samples');
} });

module.exports = { name: 'sound output', tests, BUFFER_HASHES };
