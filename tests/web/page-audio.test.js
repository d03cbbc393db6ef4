// The page's sound graph (hosts/web/glowpike-page.js) on a recording stand-in for an AudioContext:
// SDL's own output stilled, each sound one buffer, effects and music as the SDL mixer plays them
// (16 voices with the oldest giving way, its volume steps and panning, the music's fade), and the
// engine's limiter after the mix.
//   node --test tests/web/page-audio.test.js
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const { GlowpikeLimiter, glowpikeSound } = require('../../hosts/web/glowpike-page.js');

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
    nodes, currentTime: 2, sampleRate: 48000, destination: { kind: 'destination' },
    createGain: () => node('gain', { gain: param(1) }),
    createWaveShaper: () => node('shaper', { curve: null }),
    createChannelSplitter: (n) => node('splitter', { n }),
    createChannelMerger: (n) => node('merger', { n }),
    createBuffer: (channels, length, sampleRate) => {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { numberOfChannels: channels, length, sampleRate, getChannelData: (c) => data[c] };
    },
    createBufferSource: () => node('source', {
      buffer: null, loop: false, playbackRate: param(1), started: false, stoppedAt: null, onended: null,
      start() { this.started = true; },
      stop(t = 0) { this.stoppedAt = t; },
    }),
  };
  return ctx;
}

/** The graph attached to a fake SDL device, with `sounds` ({ id: frames }) uploaded. */
function graph(sounds = { 1: 4, 2: 6 }) {
  const ctx = fakeContext();
  const spn = { onaudioprocess: () => {}, disconnected: false, disconnect() { this.disconnected = true; } };
  const sound = glowpikeSound();
  assert.equal(sound.attach({ audioContext: ctx, audio: { scriptProcessorNode: spn } }), true);
  for (const [id, frames] of Object.entries(sounds)) {
    sound.upload(Number(id), Float32Array.from({ length: 2 * frames }, (_, i) => (i % 2 ? -1 : 1) * (i + 1) / 100), frames, 44100);
  }
  const sources = () => ctx.nodes.filter((n) => n.kind === 'source');
  /** The gain an unpanned effect's source plays through into the mix. */
  const amp = (source) => source.to[0][0];
  return { ctx, spn, sound, sources, amp };
}

test('the graph stills SDL\'s node, limits with the curve until a worklet is there, and keeps each sound deinterleaved', () => {
  const { ctx, spn, sound } = graph({ 7: 3 });
  assert.equal(spn.onaudioprocess, null);
  assert.ok(spn.disconnected);
  assert.equal(sound.state.path, 'shaper');
  const shaper = ctx.nodes.find((n) => n.kind === 'shaper');
  assert.equal(shaper.to[0][0], ctx.destination);
  assert.equal(shaper.curve[0], Math.fround(-GlowpikeLimiter.curve(1)));
  assert.equal(shaper.curve[2048], 0);
  sound.effect(7, false, 1, 0, 1);
  const source = ctx.nodes.find((n) => n.kind === 'source');
  assert.deepEqual([...source.buffer.getChannelData(0)], [0.01, 0.03, 0.05].map(Math.fround));
  assert.deepEqual([...source.buffer.getChannelData(1)], [-0.02, -0.04, -0.06].map(Math.fround));
  assert.equal(source.buffer.sampleRate, 44100);
  assert.ok(source.started);
  // A context that cannot play buffers is no graph: SDL's own output stays.
  assert.equal(glowpikeSound().attach({ audioContext: {} }), false);
  assert.equal(glowpikeSound().attach(undefined), false);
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
  const hum = new Float32Array(2 * 100).fill(0.5);
  for (let i = 0; i < 3; ++i) hum.fill(0, 2 * i, 2 * i + 2);     // 3 quiet frames at the start
  for (let i = 96; i < 100; ++i) hum.fill(0, 2 * i, 2 * i + 2);  // 4 at the end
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
