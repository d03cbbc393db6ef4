// The page's sound graph (hosts/web/glowpike-page.js) on a recording stand-in for an AudioContext:
// SDL's device opened on the graph's stand-in, no context before the first gesture, each sound
// one buffer, effects and music as the SDL mixer plays them (16 voices with the oldest giving way,
// its volume steps and panning, the music's fade), and the engine's limiter after the mix.
//   node --test tests/web/page-audio.test.js
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const { GlowpikeLimiter, glowpikeSound } = require('../../hosts/web/glowpike-page.js');

/** A buffer as AudioBuffer's constructor and createBuffer make it. */
function fakeBuffer({ numberOfChannels, length, sampleRate }) {
  const data = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
  return { numberOfChannels, length, sampleRate, getChannelData: (c) => data[c] };
}

/** An AudioContext that records its nodes, their connections and their parameters' automation. */
function fakeContext() {
  const nodes = [];
  const param = (value) => ({
    value, events: [],
    setValueAtTime(v, t) { this.events.push(['set', v, t]); },
    linearRampToValueAtTime(v, t) { this.events.push(['ramp', v, t]); },
  });
  const node = (kind, extra = {}) => {
    const n = { kind, to: [], connect(target, ...rest) { this.to.push([target, ...rest]); return target; },
                disconnect() { this.to = []; }, ...extra };
    nodes.push(n);
    return n;
  };
  const ctx = {
    nodes, currentTime: 2, sampleRate: 48000, destination: { kind: 'destination' }, state: 'suspended', resumes: 0,
    resume() { ++this.resumes; return Promise.resolve(); },
    createGain: () => node('gain', { gain: param(1) }),
    createWaveShaper: () => node('shaper', { curve: null }),
    createChannelSplitter: (n) => node('splitter', { n }),
    createChannelMerger: (n) => node('merger', { n }),
    createBuffer: (numberOfChannels, length, sampleRate) => fakeBuffer({ numberOfChannels, length, sampleRate }),
    createBufferSource: () => node('source', {
      buffer: null, loop: false, playbackRate: param(1), started: false, stoppedAt: null, onended: null,
      start() { this.started = true; },
      stop(t = 0) { this.stoppedAt = t; },
    }),
  };
  return ctx;
}

/** Test samples as the engine hands them over: frame i is (2i + 1) / 100 on the left, -(2i + 2) / 100
 *  on the right. */
const samples = (frames) => [0, 1].map((c) => Float32Array.from({ length: frames }, (_, i) => (c ? -1 : 1) * (2 * i + c + 1) / 100));

/** A page's graph whose context `made` records; `env` overrides the browser's side. */
function unstarted(env = {}) {
  const made = env.made || [];
  const tasks = [];
  const sound = glowpikeSound({
    newContext: () => {
      const ctx = fakeContext();
      made.push(ctx);
      return ctx;
    },
    newBuffer: fakeBuffer,
    later: (fn) => tasks.push(fn),
    ...env,
  });
  return { sound, made, tasks };
}

/** The graph on SDL's device, with `sounds` ({ id: frames }) uploaded, started by a gesture. */
function graph(sounds = { 1: 4, 2: 6 }) {
  const { sound, made } = unstarted();
  assert.equal(sound.attach({ audioContext: sound.device }), true);
  for (const [id, frames] of Object.entries(sounds)) sound.upload(Number(id), samples(frames), frames, 44100);
  sound.start();
  const ctx = made[0];
  const sources = () => ctx.nodes.filter((n) => n.kind === 'source');
  /** The gain an unpanned effect's source plays through into the mix. */
  const amp = (source) => source.to[0][0];
  return { ctx, sound, sources, amp };
}

test('SDL opens on a stand-in at the files\' rate: no context until the first gesture, nothing heard before it', () => {
  const modules = [];
  const made = [];
  const { sound, tasks } = unstarted({ made, worklet: true, newContext: () => {
    const ctx = fakeContext();
    ctx.audioWorklet = { addModule: (url) => modules.push(url) && new Promise(() => {}) };
    made.push(ctx);
    return ctx;
  } });
  globalThis.AudioWorkletNode = class {};
  test.after(() => delete globalThis.AudioWorkletNode);
  const device = sound.device;
  assert.equal(device.sampleRate, 44100);
  // What SDL's emscripten driver calls on it: a script processor nothing drives.
  const spn = device.createScriptProcessor(1024, 0, 2);
  assert.equal(spn.onaudioprocess, null);
  spn.connect(device.destination);
  spn.disconnect();
  sound.start(); // a gesture before the device is open makes nothing
  assert.equal(made.length, 0);
  assert.equal(sound.state.path, 'none');
  assert.equal(sound.attach({ audioContext: device }), true);
  assert.equal(sound.state.path, 'gesture');
  sound.upload(3, samples(3), 3, 44100);
  sound.effect(3, false, 1, 0, 1);
  sound.music(3, true);
  sound.stopMusic(20);
  assert.equal(made.length, 0, 'no AudioContext before the first gesture');
  assert.deepEqual(sound.playing(), { effects: 0, music: null });

  sound.start();
  assert.equal(made.length, 1);
  const ctx = made[0];
  assert.equal(sound.context(), ctx);
  assert.equal(ctx.resumes, 1, 'started within the gesture');
  assert.equal(sound.playing().effects, 0, 'what was asked before is not played late');
  // The gesture's own sound plays from within it.
  sound.effect(3, false, 1, 0, 1);
  const source = ctx.nodes.find((n) => n.kind === 'source');
  assert.ok(source.started);
  assert.deepEqual([...source.buffer.getChannelData(0)], [0.01, 0.03, 0.05].map(Math.fround));
  assert.deepEqual([...source.buffer.getChannelData(1)], [-0.02, -0.04, -0.06].map(Math.fround));
  assert.equal(source.buffer.sampleRate, 44100);
  // The worklet loads in a task of its own after the gesture's; the shaper limits until then.
  assert.equal(modules.length, 0);
  assert.equal(sound.state.path, 'pending');
  assert.equal(tasks.length, 1);
  tasks.shift()();
  assert.equal(modules.length, 1);
  sound.start();
  assert.equal(made.length, 1, 'one context');
  assert.equal(ctx.resumes, 2, 'a later gesture starts it again where the browser stopped it');
});

test('where no buffer can be made without a context, the samples wait for it, the same values', () => {
  const { sound, made } = unstarted({ newBuffer: () => { throw new TypeError('Illegal constructor'); } });
  sound.attach({ audioContext: sound.device });
  const heap = samples(4);
  sound.upload(5, heap, 3, 44100); // views longer than the sound
  sound.upload(6, heap, 4, 44100);
  sound.release(6);
  heap.forEach((c) => c.fill(0)); // the engine's heap is reused once upload returns
  sound.start();
  sound.effect(5, false, 1, 0, 1);
  sound.effect(6, false, 1, 0, 1);
  const played = made[0].nodes.filter((n) => n.kind === 'source');
  assert.equal(played.length, 1, 'a released sound is gone');
  assert.deepEqual([...played[0].buffer.getChannelData(0)], [0.01, 0.03, 0.05].map(Math.fround));
  assert.deepEqual([...played[0].buffer.getChannelData(1)], [-0.02, -0.04, -0.06].map(Math.fround));
});

test('a scene\'s preloads are decoded in slices of the idle time given, until none waits', () => {
  const idle = [];
  let left = 4;
  const slices = [];
  const { sound } = unstarted({ idle: (fn) => idle.push(fn), decode: (ms) => { slices.push(ms); return --left > 0; } });
  assert.equal(sound.decodeLater(), true);
  assert.equal(sound.decodeLater(), true); // more preloads while one is asked for: still one slice at a time
  assert.equal(idle.length, 1);
  assert.deepEqual(slices, [], 'none within the preloads\' own task');
  // The idle time left, but never more than a phone's task can take, nor so little that nothing moves;
  // a browser with no deadline (a timer in its place) gets the most.
  const deadlines = [{ timeRemaining: () => 49.9 }, { timeRemaining: () => 3.5 }, { timeRemaining: () => 0, didTimeout: true }, undefined];
  for (let task = 1; idle.length; ++task) {
    idle.shift()(deadlines[task - 1]);
    assert.equal(slices.length, task);
    assert.ok(idle.length <= 1);
  }
  assert.deepEqual(slices, [6, 3.5, 2, 6]);
  assert.equal(sound.decodeLater(), true);
  assert.equal(idle.length, 1, 'asked for again once the last is done');
  assert.equal(glowpikeSound().decodeLater(), false, 'a page that cannot be asked decodes at once');
});

test('the graph limits with the curve until a worklet is there; a browser without Web Audio has no graph', () => {
  const { ctx, sound } = graph({ 7: 3 });
  assert.equal(sound.state.path, 'shaper');
  const shaper = ctx.nodes.find((n) => n.kind === 'shaper');
  assert.equal(shaper.to[0][0], ctx.destination);
  assert.equal(shaper.curve[0], Math.fround(-GlowpikeLimiter.curve(1)));
  assert.equal(shaper.curve[2048], 0);
  const bus = ctx.nodes.find((n) => n.kind === 'gain');
  assert.equal(bus.to[0][0], shaper);
  // A browser without AudioContext, or a device that is not the graph's, is no graph.
  assert.equal(glowpikeSound({ newBuffer: fakeBuffer }).attach({ audioContext: {} }), false);
  const none = glowpikeSound({ newBuffer: fakeBuffer });
  assert.equal(none.attach({ audioContext: none.device }), false);
  assert.equal(glowpikeSound().attach(undefined), false);
  // A context the browser refuses to make leaves the sound silent, and says why.
  const refused = unstarted({ newContext: () => { throw new Error('NotAllowedError'); } });
  refused.sound.attach({ audioContext: refused.sound.device });
  refused.sound.upload(1, samples(2), 2, 44100);
  refused.sound.start();
  refused.sound.effect(1, false, 1, 0, 1);
  assert.equal(refused.sound.state.error, 'NotAllowedError');
  assert.equal(refused.sound.context(), null);
});

test('seventeen effects: the oldest gives way; stopping them stops all', () => {
  const { sound, sources } = graph();
  for (let i = 0; i < 17; ++i) sound.effect(1, false, 1, 0, 1);
  const all = sources();
  assert.equal(all.length, 17);
  assert.equal(all[0].stoppedAt, 0, 'the oldest stopped at once');
  assert.ok(all.slice(1).every((s) => s.stoppedAt === null));
  assert.equal(sound.playing().effects, 16);
  all[5].onended(); // one that ends by itself leaves its voice
  assert.equal(sound.playing().effects, 15);
  sound.stopEffects();
  assert.ok(all.every((s, i) => i === 5 || s.stoppedAt !== null));
  assert.equal(sound.playing().effects, 0);
  sound.effect(99, false, 1, 0, 1); // a sound never uploaded (undecodable) plays nothing
  assert.equal(sources().length, 17);
});

test('effect gains are the mixer\'s steps of volume times gain, and follow the volume while playing', () => {
  const { sound, sources, amp } = graph();
  const cases = [
    // [effects volume, gain, the voice's gain]
    [1, 1, 1], [1, 0.5, 0.5], [0.3, 1, 38 / 128], [1, 2, 1], [1, -1, 0], [1, NaN, 0], [0, 1, 0],
  ];
  for (const [volume, gain, want] of cases) {
    sound.effectsVolume(volume);
    sound.effect(1, false, 1, 0, gain);
    assert.equal(amp(sources().at(-1)).gain.value, want, `volume ${volume}, gain ${gain}`);
  }
  sound.stopEffects();
  sound.effect(1, true, 1, 0, 0.5);
  sound.effectsVolume(0.5);
  assert.equal(amp(sources().at(-1)).gain.value, 0.25);
});

test('pitch is the playback rate and pan the mixer\'s two channel gains', () => {
  const { ctx, sound, sources } = graph();
  sound.effect(1, true, 1.5, -0.5, 1);
  const s = sources().at(-1);
  assert.equal(s.loop, true);
  assert.equal(s.playbackRate.value, 1.5);
  const split = s.to[0][0];
  assert.equal(split.kind, 'splitter');
  assert.deepEqual(split.to.map(([g, out]) => [g.gain.value, out]), [[1, 0], [Math.round(255 * 0.5) / 255, 1]]);
  sound.effect(1, false, NaN, 0, 1);
  assert.equal(sources().at(-1).playbackRate.value, 1, 'no pitch but a finite positive one');
  assert.equal(sources().at(-1).to[0][0].kind, 'gain', 'unpanned: no splitter');
  assert.equal(ctx.nodes.filter((n) => n.kind === 'splitter').length, 1);
});

test('the music: a new one cuts the old, a stop fades it out over its milliseconds once, volume in steps', () => {
  const { ctx, sound, sources } = graph();
  sound.musicVolume(0.25);
  sound.music(1, true);
  const first = sources().at(-1);
  assert.ok(first.loop && first.started);
  const fade = first.to[0][0];
  assert.equal(fade.to[0][0].gain.value, 0.25);
  sound.music(2, true);
  assert.equal(first.stoppedAt, 0, 'cut');
  const second = sources().at(-1);
  sound.stopMusic(20);
  ctx.currentTime = 2.01;
  sound.stopMusic(20); // a fade under way goes on as it was
  assert.deepEqual(second.to[0][0].gain.events, [['set', 1, 2], ['ramp', 0, 2.02]]);
  assert.equal(second.stoppedAt, 2.02);
  assert.equal(sound.playing().music, null);
  sound.music(1, false);
  const third = sources().at(-1);
  assert.equal(second.stoppedAt, 0, 'a fading track is cut by the next');
  sound.stopMusic(0);
  assert.equal(third.stoppedAt, 0);
  sound.release(1);
  sound.music(1, true);
  assert.equal(sources().at(-1), third, 'a released sound plays no more');
});

test('the hum\'s longest silence counts over the loop point', () => {
  const { sound } = graph({});
  const rate = 1000;
  const hum = [0, 1].map(() => new Float32Array(100).fill(0.5).fill(0, 0, 3).fill(0, 96)); // 3 quiet frames, then 4 at the end
  sound.upload(1, hum, 100, rate);
  sound.music(1, true);
  assert.deepEqual(sound.playing().music, { loop: true, silenceMs: 7 });
  sound.music(1, false);
  assert.deepEqual(sound.playing().music, { loop: false, silenceMs: 4 });
});

test('the limiter: levels to the knee pass, a sum above full scale comes out below the ceiling and recovers', () => {
  const { KNEE, CEILING } = GlowpikeLimiter.constants();
  const quantum = (v) => [new Float32Array(128).fill(v), new Float32Array(128).fill(-v)];
  const l = new GlowpikeLimiter(48000);
  const quiet = quantum(0.5);
  l.process(quiet);
  assert.deepEqual([quiet[0][0], quiet[1][127]], [0.5, -0.5]);
  assert.equal(l.gain, 1);
  // Above the knee only the curve: monotonic, below the ceiling.
  assert.ok(GlowpikeLimiter.curve(0.9) > GlowpikeLimiter.curve(0.8) && GlowpikeLimiter.curve(0.9) < CEILING);
  assert.equal(GlowpikeLimiter.curve(KNEE), KNEE);
  const loud = quantum(2);
  l.process(loud);
  const peak = Math.max(...loud[0], ...loud[1].map(Math.abs));
  assert.ok(peak < CEILING, `peak ${peak}`);
  assert.ok(Math.abs(l.gain - 0.5) < 1e-9, 'just enough gain for full scale');
  // Then the gain comes back, 1/e of the way each 100 ms: from 0.5 to within 1e-5 of 1 in 1.08 s.
  const after = quantum(0.5);
  let quanta = 0;
  while (l.gain < 1 && quanta < 1000) {
    l.process(after);
    ++quanta;
  }
  assert.equal(l.gain, 1);
  assert.ok(Math.abs(quanta - 1.08 * 48000 / 128) < 10, `${quanta} quanta to come back`);
  // A mono output is limited as well.
  const mono = [new Float32Array(128).fill(3)];
  new GlowpikeLimiter(48000).process(mono);
  assert.ok(Math.max(...mono[0]) < CEILING);
});

test('the limiter is the engine\'s, sample for sample (tests/web/limiter-fixture.txt, checked against mixout::Limiter by engine_test_graph_audio)', () => {
  const rows = require('node:fs').readFileSync(require('node:path').join(__dirname, 'limiter-fixture.txt'), 'utf8')
    .split('\n').filter((r) => r && !r.startsWith('#')).map((r) => r.split(' ').map(Number));
  assert.equal(rows.length, 1024);
  const l = new GlowpikeLimiter(48000);
  let worst = 0;
  for (let q = 0; q < 8; ++q) {
    const ch = [new Float32Array(128), new Float32Array(128)];
    for (let f = 0; f < 128; ++f) {
      const i = q * 128 + f, a = Math.min(2.5, i / 200);
      ch[0][f] = a * Math.sin(i * 0.05);
      ch[1][f] = -a * Math.sin(i * 0.031);
    }
    l.process(ch);
    for (let f = 0; f < 128; ++f) for (let c = 0; c < 2; ++c) worst = Math.max(worst, Math.abs(ch[c][f] - rows[q * 128 + f][c]));
  }
  assert.ok(worst < 1e-6, `off by ${worst}`);
});
