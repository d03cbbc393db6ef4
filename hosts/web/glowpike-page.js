// The page's half of the browser host: it lays the canvas out, mounts the data folder on
// IndexedDB, and turns the browser's events into the app's touches, accelerometer samples and
// lifecycle notifications (hosts/web/main.cpp is the other half). It also serves the device bridge:
// vibration, the torch and making each store flush durable.
'use strict';

/**
 * The torch and the screen wake lock. Each follows the last state the app asked for, whatever
 * order the browser's answers come in: one camera or lock call is in flight at a time, and when
 * it answers the wanted state is looked at again. `env` is the browser's side:
 *   media        navigator.mediaDevices (or null)
 *   wakeLock     navigator.wakeLock (or null)
 *   visible()    whether the page is shown (a wake lock is only granted then)
 *   permission() resolves to the camera permission: 'granted', 'denied' or 'prompt'
 *   mayAsk()     whether to ask at all (a computer's camera has no torch)
 *   ask()        shows why the torch needs the camera with a button; resolves true when the
 *                user taps it (the camera is then asked from that tap), false if dismissed
 *   refused()    says that the camera was refused or has no torch
 *   lamp(on)     shows or hides the on-screen lamp that stands in for a torch
 */
function glowpikeDevices(env) {
  const CAMERA = { video: { facingMode: { ideal: 'environment' } } };
  let torchWanted = false;
  let keepCamera = false; // lit in a duel: every clash flashes, so the track stays open
  let track = null;       // an open camera track that has a torch
  let torchOn = false;    // what that track's torch was last set to
  let noTorch = !(env.media && env.media.getUserMedia);
  let question = null;    // the user's answer to why the torch needs the camera, asked once
  let busy = false;

  const showLamp = () => env.lamp(torchWanted && !torchOn);

  /** Whether the camera may be opened now: true, false (refused), 'no torch' (not worth asking
   *  on a computer), or null (not without asking, and nothing asks for the torch yet). */
  async function mayOpenCamera() {
    let state = 'prompt';
    try {
      state = await env.permission();
    } catch (e) {
      state = 'prompt';
    }
    if (state === 'granted') return true;
    if (state === 'denied') return false;
    if (question) return question;
    if (!env.mayAsk()) return 'no torch';
    // A duel's early opening never asks by itself. The question comes from the user's own tap
    // on a line saying why, never from the middle of an ignition.
    if (!torchWanted) return null;
    question = Promise.resolve(env.ask()).catch(() => false);
    return question;
  }

  async function torchStep() {
    const needTrack = (torchWanted || keepCamera) && !noTorch;
    if (needTrack && !track) {
      const may = await mayOpenCamera();
      if (may === null) return false;
      if (may === 'no torch') {
        noTorch = true; // nothing to say: the lamp is all a computer has
        return true;
      }
      if (!may) {
        noTorch = true;
        env.refused();
        return true;
      }
      let stream;
      try {
        stream = await env.media.getUserMedia(CAMERA);
      } catch (e) {
        noTorch = true;
        env.refused();
        return true;
      }
      const t = stream.getVideoTracks()[0];
      const caps = t && t.getCapabilities ? t.getCapabilities() : {};
      if (!caps.torch) {
        stream.getTracks().forEach((x) => x.stop());
        noTorch = true;
        env.refused();
        return true;
      }
      track = t;
      torchOn = false;
      return true;
    }
    if (track && !torchWanted && !keepCamera) {
      track.stop();
      track = null;
      torchOn = false;
      return true;
    }
    if (track && torchOn !== torchWanted) {
      const want = torchWanted;
      try {
        await track.applyConstraints({ advanced: [{ torch: want }] });
        torchOn = want;
      } catch (e) {
        track.stop();
        track = null;
        torchOn = false;
        noTorch = true;
        env.refused();
      }
      return true;
    }
    return false;
  }

  async function settleTorch() {
    if (busy) return; // the call in flight looks at the wanted state again when it answers
    busy = true;
    try {
      showLamp();
      while (await torchStep()) showLamp();
    } finally {
      busy = false;
      showLamp();
    }
  }

  let lockWanted = false;
  let lock = null;
  let locking = false;
  async function settleLock() {
    if (locking) return;
    if (!lockWanted && lock) {
      const l = lock;
      lock = null;
      l.release().catch(() => {});
      return;
    }
    if (!lockWanted || lock || !env.wakeLock || !env.visible()) return;
    locking = true;
    let granted = null;
    try {
      granted = await env.wakeLock.request('screen');
    } catch (e) {
      granted = null; // refused (a low battery, a hidden page): asked again at the next lighting
    }
    locking = false;
    if (!granted) return;
    lock = granted;
    if (granted.addEventListener) {
      // The browser lets go of the lock when the page is hidden; it is asked again when shown.
      granted.addEventListener('release', () => {
        if (lock === granted) lock = null;
      });
    }
    settleLock(); // granted late: the saber may be off by now
  }

  return {
    /** The app's torch call. */
    torch(on) {
      torchWanted = !!on;
      showLamp();
      settleTorch();
    },
    /** The saber's state: 0 off, 1 lit, 2 lit in a duel with the light on. */
    lit(state) {
      lockWanted = state !== 0;
      keepCamera = state === 2;
      settleLock();
      settleTorch();
    },
    /** The page was shown again. */
    shown() {
      settleLock();
    },
    state: () => ({ torchWanted, torchOn, track: track !== null, lockWanted, lock: lock !== null, noTorch }),
  };
}

/**
 * The engine's limiter after the mix (mixout::Limiter in engine/platform/src/sdl/MixOutput.cpp:
 * the same knee, ceiling, steps and release), on planar channels. It runs in the sound graph's
 * AudioWorklet (its source is sent there) and in the node test.
 */
class GlowpikeLimiter {
  constructor(rate) {
    const { STEP, RELEASE_MS } = GlowpikeLimiter.constants();
    this.gain = 1;
    this.release = 1 - Math.exp(-STEP / ((RELEASE_MS / 1000) * Math.max(1, rate)));
  }

  static constants() {
    return { KNEE: 0.7, CEILING: 0.97, STEP: 32, RELEASE_MS: 100 };
  }

  /** Unchanged up to the knee; above it tanh, with the slope 1 there, flattens towards the ceiling. */
  static curve(x) {
    const { KNEE, CEILING } = GlowpikeLimiter.constants();
    const a = Math.abs(x);
    if (a <= KNEE) return x;
    const room = CEILING - KNEE;
    return Math.sign(x) * (KNEE + room * Math.tanh((a - KNEE) / room));
  }

  /** In place on `channels`, Float32Arrays of one length. */
  process(channels) {
    const { STEP } = GlowpikeLimiter.constants();
    const curve = GlowpikeLimiter.curve;
    const frames = channels.length ? channels[0].length : 0;
    // The gain that brings the loudest sample of [from, from + n) down to full scale.
    const needed = (from, n) => {
      let peak = 0;
      for (const c of channels) for (let i = from; i < from + n; ++i) peak = Math.max(peak, Math.abs(c[i]));
      return peak > 1 ? 1 / peak : 1;
    };
    let gain = this.gain;
    let need = needed(0, Math.min(frames, STEP));
    for (let begin = 0; begin < frames;) {
      const n = Math.min(STEP, frames - begin);
      const next = begin + n;
      const needNext = next < frames ? needed(next, Math.min(STEP, frames - next)) : 1;
      // A sum above full scale right at the start of a quantum could not be seen coming: the gain
      // drops at once there. Everywhere else it has come down a step ahead.
      gain = Math.min(gain, need);
      let released = 1 - (1 - gain) * (1 - this.release);
      if (1 - released < 1e-5) released = 1;
      const target = Math.min(need, needNext, released);
      if (gain === 1 && target === 1) {
        for (const c of channels) for (let i = begin; i < next; ++i) c[i] = curve(c[i]);
      } else {
        const slope = (target - gain) / n;
        for (let f = 0; f < n; ++f) {
          const g = gain + slope * (f + 1);
          for (const c of channels) c[begin + f] = curve(c[begin + f] * g);
        }
      }
      gain = target;
      need = needNext;
      begin = next;
    }
    this.gain = gain;
  }
}

/** The limiter's worklet: the mix in, limited out, on the audio thread. */
function glowpikeLimiterProcessor(Limiter) {
  class LimiterNode extends AudioWorkletProcessor {
    constructor() {
      super();
      this.limiter = new Limiter(sampleRate);
    }
    process(inputs, outputs) {
      const input = inputs[0], output = outputs[0];
      for (let c = 0; c < output.length; ++c) {
        const from = input[c] || input[0];
        if (from) output[c].set(from);
        else output[c].fill(0); // nothing connected plays
      }
      this.limiter.process(output);
      return true;
    }
  }
  registerProcessor('glowpike-limiter', LimiterNode);
}

/**
 * The app's sound, played by the browser's audio thread. The engine (GraphAudioBackend) decodes
 * each file once, as the desktop does, and hands its samples here; each is kept as an AudioBuffer,
 * and each play is an AudioBufferSourceNode started from the call itself, so a swing is heard at
 * the next render quantum and the hum loops on the audio thread: a main thread that stalls delays
 * no sound already playing. The rules are the SDL mixer's: 16 effects with the oldest giving way,
 * volumes in its 1/128 steps, pan as its two channel gains, a new music cutting the old, a stopped
 * one faded out; then the engine's limiter in an AudioWorklet, or, where there is none (an
 * insecure context, an older engine), a WaveShaper with the limiter's curve.
 *
 * No sound can play before the user's first gesture, and making an AudioContext is one of the
 * start-up's longest tasks: SDL's device opens on `device`, a stand-in at RATE that only tells
 * the decoders their rate, and the real context is made by start() from the first gesture, with
 * the limiter's worklet loaded in a task of its own after it. What is played before then is not
 * heard. `env` is the browser's side:
 *   worklet        whether to try the worklet
 *   newContext()   a new AudioContext (absent where the browser has none)
 *   newBuffer(o)   a new AudioBuffer({ numberOfChannels, length, sampleRate }) without a context
 *                  (throws where the browser cannot; the samples then wait for the context)
 *   later(fn)      runs fn in a task of its own
 *   warm()         readies the browser's audio output without a context (or is absent)
 *   decode(ms)     has the engine decode the preloads waiting for about `ms` (at least a part of
 *                  one, going on next time where it stopped); true while more wait (or absent)
 *   idle(fn)       runs fn(deadline) when the page is idle (later's, where absent), deadline an
 *                  IdleDeadline where the browser gives one
 */
function glowpikeSound(env = {}) {
  const EFFECTS = 16;
  // The sound files' own rate: the decoders resample nothing, and the browser plays a buffer of
  // any rate at its output's rate.
  const RATE = 44100;
  const level = (v) => Math.round(Math.min(1, Math.max(0, v)) * 128) / 128 || 0; // NaN is silence
  // path: 'none' before SDL's device opens, 'gesture' until the first gesture makes the context,
  // 'pending' while the worklet loads, then 'limiter' (the worklet) or 'shaper' (its curve alone).
  const state = { path: 'none', error: null };
  const buffers = new Map();
  const waiting = new Map(); // id -> { channels, frames, rate }, where no buffer can be made before the context
  let ctx = null, bus = null, shaper = null, opened = false;
  let effects = []; // the effects playing, oldest first
  let track = null;  // the music: { source, fade, volume, fading }
  let effectsVolume = 1, musicVolume = 1;
  const later = env.later || ((fn) => setTimeout(fn, 0));
  const idle = env.idle || later;
  let decoding = false; // a decode asked for in idle time
  // A slice of decoding: the idle time the browser gives, but no more than a task a phone four
  // times slower still runs in well under 50 ms, and enough to get on when the page is never idle.
  const SLICE_MS = 6, LEAST_MS = 2;
  const slice = (deadline) => Math.max(LEAST_MS, Math.min(SLICE_MS,
    deadline && typeof deadline.timeRemaining === 'function' ? deadline.timeRemaining() : SLICE_MS));

  /** What SDL's emscripten driver reads of Module.SDL2.audioContext: its rate, and a script
   *  processor that nothing drives (the graph mixes in its place). */
  const device = {
    sampleRate: RATE,
    state: 'suspended',
    destination: {},
    createScriptProcessor: () => ({ onaudioprocess: null, connect() {}, disconnect() {} }),
    resume: () => Promise.resolve(),
    close: () => Promise.resolve(),
  };

  function limitWith(node) {
    bus.disconnect();
    bus.connect(node);
  }

  /** Called once SDL's device is open; true when the graph can play on this browser. */
  function attach(sdl) {
    if (!sdl || sdl.audioContext !== device || typeof env.newContext !== 'function') return false;
    opened = true;
    state.path = 'gesture';
    return true;
  }

  /** The limiter's curve for the WaveShaper, made once (a few ms the first time: not in a gesture
   *  where the page was idle before). */
  let curve = null;
  function limiterCurve() {
    if (!curve) {
      curve = new Float32Array(4097);
      for (let i = 0; i < curve.length; ++i) curve[i] = GlowpikeLimiter.curve((2 * i) / (curve.length - 1) - 1);
    }
    return curve;
  }

  function fill(buffer, channels) {
    channels.forEach((samples, c) => buffer.getChannelData(c).set(samples));
    return buffer;
  }

  function loadWorklet() {
    if (!env.worklet || !ctx.audioWorklet || typeof AudioWorkletNode !== 'function') return;
    state.path = 'pending'; // the shaper limits until the worklet is in place
    later(() => {
      const source = `${GlowpikeLimiter}\n(${glowpikeLimiterProcessor})(GlowpikeLimiter);`;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      ctx.audioWorklet.addModule(url).then(() => {
        const node = new AudioWorkletNode(ctx, 'glowpike-limiter', {
          numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
          channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'speakers' });
        node.connect(ctx.destination);
        limitWith(node);
        shaper.disconnect();
        state.path = 'limiter';
      }).catch((e) => {
        state.error = String((e && e.message) || e);
        state.path = 'shaper';
      }).finally(() => URL.revokeObjectURL(url));
    });
  }

  /** From every user gesture, and the start of a touch: the first makes the context (a gesture
   *  lets it start), the others start it where the browser has not or has stopped it. */
  function start() {
    if (!opened) return;
    if (ctx) {
      if (ctx.state !== 'running') ctx.resume().catch(() => {});
      return;
    }
    try {
      ctx = env.newContext();
    } catch (e) {
      state.error = String((e && e.message) || e);
      opened = false; // stays silent, as a browser without Web Audio
      return;
    }
    ctx.resume().catch(() => {}); // a context made suspended (some browsers, a test's) starts here
    bus = ctx.createGain();
    shaper = ctx.createWaveShaper();
    shaper.curve = limiterCurve();
    shaper.connect(ctx.destination);
    limitWith(shaper);
    state.path = 'shaper';
    for (const [id, w] of waiting) buffers.set(id, fill(ctx.createBuffer(2, w.frames, w.rate), w.channels));
    waiting.clear();
    loadWorklet();
  }

  function stopSource(source) {
    source.onended = null;
    try {
      source.stop();
    } catch (e) { /* stopped already */ }
  }

  function cutMusic() {
    if (!track) return;
    stopSource(track.source);
    track.volume.disconnect();
    track = null;
  }

  return {
    device,
    attach,
    start,
    state,
    /** The AudioContext, once a gesture has made it. */
    context: () => ctx,
    /** After the first frame: readies what the first gesture's context needs, off this thread. */
    warm() {
      if (!opened || ctx) return;
      if (env.warm) Promise.resolve().then(env.warm).catch(() => {});
      limiterCurve();
    },
    /** A stereo sound's `channels` (left and right, `frames` samples each at `rate`; views the
     *  caller reuses), kept as sound `id`. */
    upload(id, channels, frames, rate) {
      if (!opened || frames < 1) return;
      channels = channels.map((c) => c.subarray(0, frames));
      let buffer = null;
      try {
        buffer = ctx ? ctx.createBuffer(2, frames, rate) : env.newBuffer({ numberOfChannels: 2, length: frames, sampleRate: rate });
      } catch (e) {
        waiting.set(id, { channels: channels.map((c) => c.slice()), frames, rate });
        return;
      }
      buffers.set(id, fill(buffer, channels));
    },
    release(id) {
      buffers.delete(id);
      waiting.delete(id);
    },
    /** The engine has a preload to decode: true, and it is asked to decode for a slice of each
     *  idle task (env.decode(ms), true while more wait), so that neither a scene's preloads nor a
     *  long file is one long task; false (no env.decode) decodes them at once. */
    decodeLater() {
      if (!env.decode) return false;
      if (!decoding) {
        decoding = true;
        const step = (deadline) => {
          if (env.decode(slice(deadline))) idle(step);
          else decoding = false;
        };
        idle(step);
      }
      return true;
    },
    effect(id, loop, pitch, pan, gain) {
      const buffer = buffers.get(id);
      if (!buffer || !ctx) return; // before the first gesture nothing could be heard
      if (effects.length >= EFFECTS) {
        const oldest = effects.shift();
        stopSource(oldest.source);
        oldest.amp.disconnect();
      }
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      if (Number.isFinite(pitch) && pitch > 0) source.playbackRate.value = pitch;
      const voice = { source, amp: ctx.createGain(), gain: Number.isNaN(gain) ? 0 : Math.min(1, Math.max(0, gain)) };
      voice.amp.gain.value = level(effectsVolume * voice.gain);
      let head = source;
      if (pan !== 0 && !Number.isNaN(pan)) {
        const p = Math.min(1, Math.max(-1, pan));
        const split = ctx.createChannelSplitter(2), merge = ctx.createChannelMerger(2);
        [Math.min(1, 1 - p), Math.min(1, 1 + p)].forEach((side, c) => {
          const g = ctx.createGain();
          g.gain.value = Math.round(255 * side) / 255;
          split.connect(g, c);
          g.connect(merge, 0, c);
        });
        source.connect(split);
        head = merge;
      }
      head.connect(voice.amp);
      voice.amp.connect(bus);
      source.onended = () => {
        effects = effects.filter((v) => v !== voice);
        voice.amp.disconnect();
      };
      effects.push(voice);
      source.start();
    },
    stopEffects() {
      for (const v of effects) {
        stopSource(v.source);
        v.amp.disconnect();
      }
      effects = [];
    },
    effectsVolume(v) {
      effectsVolume = v;
      for (const voice of effects) voice.amp.gain.value = level(v * voice.gain);
    },
    music(id, loop) {
      cutMusic();
      const buffer = buffers.get(id);
      if (!buffer || !ctx) return;
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      const t = { source, fade: ctx.createGain(), volume: ctx.createGain(), fading: false };
      t.volume.gain.value = level(musicVolume);
      source.connect(t.fade);
      t.fade.connect(t.volume);
      t.volume.connect(bus);
      source.onended = () => {
        if (track === t) track = null;
        t.volume.disconnect();
      };
      track = t;
      source.start();
    },
    /** A linear fade to silence over `fadeMs` of the context's time, then the end; 0 cuts. */
    stopMusic(fadeMs) {
      if (!track) return;
      if (!(fadeMs > 0)) {
        cutMusic();
        return;
      }
      if (track.fading) return;
      const now = ctx.currentTime, end = now + fadeMs / 1000;
      track.fade.gain.setValueAtTime(1, now);
      track.fade.gain.linearRampToValueAtTime(0, end);
      track.source.stop(end);
      track.fading = true;
    },
    musicVolume(v) {
      musicVolume = v;
      if (track) track.volume.gain.value = level(v);
    },
    /** What plays, for tests: the effects' count, and the music's loop flag and its longest run of
     *  silence in ms (across the loop point where it loops). */
    playing() {
      const music = track && !track.fading ? { loop: track.source.loop, silenceMs: 0 } : null;
      if (music) {
        const b = track.source.buffer, chans = [0, 1].map((c) => b.getChannelData(c));
        const quiet = (i) => Math.abs(chans[0][i]) < 1e-3 && Math.abs(chans[1][i]) < 1e-3;
        let run = 0, longest = 0;
        const n = b.length * (music.loop ? 2 : 1); // twice round: a run over the loop point counts whole
        for (let i = 0; i < n; ++i) {
          run = quiet(i % b.length) ? run + 1 : 0;
          longest = Math.max(longest, Math.min(run, b.length));
        }
        music.silenceMs = (longest / b.sampleRate) * 1000;
      }
      return { effects: effects.length, music };
    },
  };
}

// An 8 x 1 lossless WebP: the colour (200, 100, 50) under the alphas 0, 1, 2, 3, 8, 64, 128, 255.
// The page's decoder reads it back to find how this browser decodes pictures exactly.
const GLOWPIKE_PROBE = 'UklGRjYAAABXRUJQVlA4TCkAAAAvBwAAED8wZIM8MoratoF6cupzzEY9DhAEUQyHh0CAjC1o0aJFRP8DGwA=';

/** The decoded `source`'s RGBA (row 0 at the top) into `out`, read back through a texture on
 *  `gl` as stored (not flipped, not premultiplied, no colour conversion): true when it is there.
 *  The page's decoder and the warm-up worker (which gets this function's text) both use it. */
function glowpikeReadBack(gl, source, out) {
  const texture = gl.createTexture();
  const framebuffer = gl.createFramebuffer();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  let ok = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
  if (ok) gl.readPixels(0, 0, source.width, source.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
  ok = ok && gl.getError() === gl.NO_ERROR;
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.deleteFramebuffer(framebuffer);
  gl.deleteTexture(texture);
  return ok;
}

/** Resolves in a task of its own, so that the work after it is a task apart from the work
 *  before: scheduler.yield where the browser has it, else a message on a channel of the page's
 *  (a timer would be held back 4 ms once nested). */
const glowpikeNextTask = (() => {
  if (typeof scheduler === 'object' && scheduler && typeof scheduler.yield === 'function') return () => scheduler.yield();
  if (typeof MessageChannel !== 'function') return () => new Promise((resolve) => setTimeout(resolve, 0));
  const waiting = [];
  let channel = null; // made at the first call: a port listened to keeps a node test running
  return () => new Promise((resolve) => {
    if (!channel) {
      channel = new MessageChannel();
      channel.port1.onmessage = () => waiting.shift()();
    }
    waiting.push(resolve);
    channel.port2.postMessage(null);
  });
})();

/** A worker's body: makes a WebGL context on an OffscreenCanvas, decodes the probe picture it is
 *  sent to an unpremultiplied bitmap and reads its pixels back there, then lets the context go.
 *  Answers {made, pixels}: pixels null where it could not decode or read back. It then hashes the
 *  page's downloads ({hash: id, bytes}, answered {hash: id, prefix}: prefix null where it cannot),
 *  so that no download's check holds up the page's thread. */
function glowpikeGpuWarmer() {
  const hex = (sum) => [...new Uint8Array(sum)].map((b) => b.toString(16).padStart(2, '0')).join('');
  onmessage = async (e) => {
    if (e.data && e.data.hash !== undefined) {
      const { hash, bytes } = e.data;
      let prefix = null;
      try {
        prefix = hex(await crypto.subtle.digest('SHA-256', bytes)).slice(0, 10);
      } catch (ignored) {
        // the page checks it on its own thread
      }
      postMessage({ hash, prefix });
      return;
    }
    let made = false;
    let pixels = null;
    try {
      const c = new OffscreenCanvas(1, 1);
      const gl = c.getContext('webgl', { premultipliedAlpha: false, antialias: false, depth: false, stencil: false });
      if (gl) {
        made = true;
        try {
          const bitmap = await createImageBitmap(new Blob([e.data], { type: 'image/webp' }),
                                                 { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
          const out = new Uint8Array(bitmap.width * bitmap.height * 4);
          if (glowpikeReadBack(gl, bitmap, out)) pixels = out;
        } catch (ignored) {
          // the page probes on its own thread
        }
        const lose = gl.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();
      }
    } catch (ignored) {
      // no context here: the page makes its own as it would have
    }
    postMessage({ made, pixels });
  };
}

/** Starts the browser's GPU side from a worker, on a throwaway OffscreenCanvas context, so that the
 *  page's own WebGL context, made later on the main thread, does not wait for it there: in Chromium's
 *  software GL the first context of a page took 73-220 ms on the main thread, one made after a
 *  worker's 16-22 ms. The worker also probes the browser's picture decoder (GLOWPIKE_PROBE), which
 *  otherwise needs a throwaway context of the page's own. `warm` resolves to {made, pixels} (made
 *  false, pixels null where it cannot). The worker is never ended: Chromium's page thread waits for
 *  an ending worker's thread while the GPU process tears its context down (32-38 ms of a task that
 *  runs no script), so it stays, hashing the downloads: `hash(bytes)` resolves to the first ten hex
 *  digits of their SHA-256 (a copy goes to the worker), or null where the worker could not. */
function glowpikeWarmGpu(script) {
  const none = { made: false, pixels: null };
  const unhashed = () => Promise.resolve(null);
  if (typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function' || typeof Blob !== 'function') {
    return { warm: Promise.resolve(none), hash: unhashed };
  }
  let worker = null;
  let broken = false;
  const hashing = new Map(); // id -> resolve
  let nextHash = 1;
  const warm = new Promise((resolve) => {
    // This very file where the page loaded it from one (the browser has it already): a blob URL's
    // registration waits on the browser's own thread, 9 ms of the page's start.
    const url = script || URL.createObjectURL(new Blob([`${glowpikeReadBack}\n(${glowpikeGpuWarmer})();`],
                                                       { type: 'text/javascript' }));
    let answered = false;
    const done = (answer) => {
      if (answered) return;
      answered = true;
      if (!script) URL.revokeObjectURL(url);
      resolve(answer);
    };
    const fail = () => {
      broken = true;
      done(none);
      for (const answer of hashing.values()) answer(null); // the page checks those itself
      hashing.clear();
    };
    try {
      worker = new Worker(url);
      worker.onmessage = (e) => {
        const data = e.data || {};
        if (data.hash !== undefined) {
          const answer = hashing.get(data.hash);
          hashing.delete(data.hash);
          if (answer) answer(typeof data.prefix === 'string' ? data.prefix : null);
          return;
        }
        done({ made: data.made === true, pixels: data.pixels instanceof Uint8Array ? data.pixels : null });
      };
      worker.onerror = fail;
      worker.postMessage(Uint8Array.from(atob(GLOWPIKE_PROBE), (c) => c.charCodeAt(0)));
    } catch (e) {
      fail();
    }
  });
  const hash = (bytes) => {
    if (broken || !worker) return unhashed();
    return new Promise((resolve) => {
      const id = nextHash++;
      hashing.set(id, resolve);
      try {
        worker.postMessage({ hash: id, bytes });
      } catch (e) {
        hashing.delete(id);
        resolve(null);
      }
    });
  };
  return { warm, hash };
}

var Module = typeof document === 'undefined' ? undefined : (function () {
  // Before anything else: the GPU side takes longest to start, and nothing waits for it here.
  const own = document.currentScript && document.currentScript.src;
  const gpu = glowpikeWarmGpu(own && new URL(own).origin === location.origin ? own : null);
  const gpuWarm = gpu.warm;
  const GRAVITY = 9.80665;
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const notice = document.getElementById('notice');
  const loading = document.getElementById('loading');
  const hint = document.getElementById('hint');
  // iOS reports accelerationIncludingGravity with the opposite signs of Android's sensors.
  const isIOS = /iPad|iPhone|iPod/.test(navigator.userAgent) ||
                (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  let launched = false;
  let motionSeen = false;

  const said = new Set();
  /** Says a fault once, on the page and in the console. */
  function say(key, text) {
    if (said.has(key)) return;
    said.add(key);
    console.warn('Glowpike: ' + text);
    const line = document.createElement('div');
    line.textContent = text;
    notice.appendChild(line);
    notice.style.display = 'block';
    layout();
  }

  // The play area: 9:16, as large as the stage holds, centred. That is the tallest shape the
  // scenes fit (the first-run quiz needs 270 design units of width, and 480 always span the
  // canvas's CSS height), so a taller phone gets bars above and below rather than cut letters;
  // a wide window gets bars beside it. The bars are the picture's own top and bottom rows (the
  // app reads them back in the frames after the launch or a touch), so every screen goes on into
  // them. The app lays its scenes out once, for the shape it launched with, so later the area
  // keeps that shape.
  const TALLEST = 9 / 16;
  let aspect = 0;
  // Keyboard hints only where a keyboard is likely: not on a touch screen's coarse pointer.
  const keyboardLikely = !(window.matchMedia && matchMedia('(pointer: coarse)').matches);
  function layout() {
    const w = stage.clientWidth || 1, h = stage.clientHeight || 1;
    const shape = aspect || TALLEST;
    const cw = Math.max(1, Math.min(w, Math.round(h * shape)));
    const ch = Math.max(1, Math.min(h, Math.round(cw / shape)));
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    canvas.style.left = Math.floor((w - cw) / 2) + 'px';
    canvas.style.top = Math.floor((h - ch) / 2) + 'px';
    canvas.style.visibility = 'visible';
    paintBars();
    const bar = Math.floor((w - cw) / 2);
    if (!motionSeen && keyboardLikely && bar >= 160) {
      hint.style.display = 'block';
      hint.style.left = '0px';
      hint.style.top = '0px';
      hint.style.width = bar + 'px';
    } else {
      hint.style.display = 'none';
    }
    if (launched) {
      const ratio = window.devicePixelRatio || 1;
      Module._glowpike_resize(Math.round(cw * ratio), Math.round(ch * ratio));
      // The app reads the picture's edges for the bars only while there are bars.
      Module._glowpike_bars(cw < w || ch < h ? 1 : 0);
    }
  }
  // Each bar above and below the area is the picture's own edge row drawn on, stretched down
  // the bar; beside the area (a wide window) its top row's mean colour turns into its bottom's.
  let edges = null;
  // Each bar is an image of its row as its background, not a canvas: Chromium gives any 2D canvas
  // (in memory or not) a GPU context of its own, whose making held the first frame with bars
  // 33-60 ms. (An <img> of one row would be an image served at too low a resolution to audits.)
  const bars = ['bar-top', 'bar-bottom'].map((id) => {
    const bar = document.createElement('div');
    bar.id = id;
    bar.setAttribute('aria-hidden', 'true');
    bar.style.cssText = 'position:absolute;display:none;pointer-events:none;background:0 0/100% 100% no-repeat';
    stage.insertBefore(bar, canvas);
    return bar;
  });
  /** A row of RGBA pixels as a BMP of one row (32 bits, alpha kept): no encoder to run. */
  function rowImage(row, width) {
    const head = 14 + 108, bytes = new Uint8Array(head + width * 4), v = new DataView(bytes.buffer);
    bytes[0] = 0x42, bytes[1] = 0x4d;
    v.setUint32(2, bytes.length, true);
    v.setUint32(10, head, true);
    v.setUint32(14, 108, true); // BITMAPV4HEADER: bit fields with an alpha mask
    v.setInt32(18, width, true);
    v.setInt32(22, 1, true);
    v.setUint16(26, 1, true);
    v.setUint16(28, 32, true);
    v.setUint32(30, 3, true); // BI_BITFIELDS
    v.setUint32(34, width * 4, true);
    [0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000].forEach((mask, i) => v.setUint32(54 + i * 4, mask, true));
    v.setUint32(70, 0x73524742, true); // the sRGB colour space, as a canvas's pixels are
    for (let x = 0; x < width; ++x) {
      const i = x * 4, o = head + i;
      bytes[o] = row[i + 2], bytes[o + 1] = row[i + 1], bytes[o + 2] = row[i], bytes[o + 3] = row[i + 3];
    }
    return URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
  }
  function paintBars() {
    if (!edges) return;
    const hex = (c) => '#' + (c & 0xffffff).toString(16).padStart(6, '0');
    const top = canvas.offsetTop, bottom = top + canvas.offsetHeight;
    stage.style.background = `linear-gradient(${hex(edges.topMean)} 0 ${top}px, ${hex(edges.bottomMean)} ${bottom}px 100%)`;
    [[bars[0], edges.top, 0, top], [bars[1], edges.bottom, bottom, stage.clientHeight - bottom]].forEach(([bar, row, y, h]) => {
      if (h <= 0) {
        bar.style.display = 'none';
        return;
      }
      // A layout only moves the bar: its image is made again only for a new row, and shown once
      // decoded (off the main thread), the old one until then.
      if (bar.row !== row) {
        bar.row = row;
        const image = new Image();
        image.src = rowImage(row, edges.width);
        image.decode().catch(() => {}).then(() => {
          if (bar.row !== row) return URL.revokeObjectURL(image.src);
          const old = bar.rowImage;
          bar.rowImage = image; // the row as shown, for the tests
          bar.style.backgroundImage = `url("${image.src}")`;
          if (old) URL.revokeObjectURL(old.src);
        });
      }
      Object.assign(bar.style, { display: 'block', left: canvas.style.left, top: y + 'px', width: canvas.style.width, height: h + 'px' });
    });
  }
  // The first layout in a task of its own, after this script's and before the loader's: the page's
  // first layout (its fonts looked up) is the longest step of the loading screen, and joined to a
  // script's task it made one long task of both. A page the service worker starts lays out at once,
  // as does a hidden one (it paints nothing): their downloads begin as the loader runs, and need
  // the frame's size.
  let firstLaidOut = false;
  const firstLayout = () => {
    firstLaidOut = true;
    layout();
  };
  const laidOut = document.hidden || (navigator.serviceWorker && navigator.serviceWorker.controller)
    ? Promise.resolve(firstLayout()) : glowpikeNextTask().then(firstLayout);
  // A resize before that (a phone's emulation setting its viewport) waits for it too.
  window.addEventListener('resize', () => {
    if (firstLaidOut) layout();
  });

  // --- the data folder: IndexedDB through IDBFS, or memory when the browser has none -------
  let durable = false;
  let syncing = false;
  let syncAgain = false;
  function sync() {
    if (!durable) return;
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    // IDBFS never answers when IndexedDB aborts the transaction (a full disk does): a copy
    // that takes this long has failed.
    let answered = false;
    const watchdog = setTimeout(() => done({ name: 'no answer from IndexedDB' }), 5000);
    const done = (err) => {
      if (answered) return;
      answered = true;
      clearTimeout(watchdog);
      syncing = false;
      if (err) say('storage', 'Storage is full or unavailable (' + (err.name || err) + '): settings are kept in memory only.');
      if (syncAgain) {
        syncAgain = false;
        sync();
      }
    };
    try {
      FS.syncfs(false, done);
    } catch (e) {
      done(e);
    }
  }
  // After the C++ call that asked for it returns, so the file is written when it is copied.
  function syncSoon() {
    Promise.resolve().then(sync);
  }
  function mountData() {
    FS.mkdir('/data');
    let idb = null;
    try {
      idb = window.indexedDB || null;
    } catch (e) {
      idb = null;
    }
    if (!idb) {
      say('idb', 'IndexedDB is not available (private mode?): settings are kept in memory only.');
      return;
    }
    FS.mount(IDBFS, {}, '/data');
    Module.addRunDependency('glowpike-data');
    const loaded = (err) => {
      if (err) say('idb', 'IndexedDB is not available (' + (err.name || err) + '): settings are kept in memory only.');
      else durable = true;
      Module.removeRunDependency('glowpike-data');
    };
    try {
      FS.syncfs(true, loaded);
    } catch (e) {
      loaded(e);
    }
  }

  // --- touches: one finger, in fractions of the canvas ----------------------------------------
  let finger = null;
  let rightDrag = null;
  function send(phase, e) {
    const r = canvas.getBoundingClientRect();
    Module._glowpike_touch(phase, (e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height);
  }
  // What only a user gesture may start. Browsers count a mouse press, a key, and the end of a
  // touch (not its start) as one, so these run from those events.
  let firstGesture = true;
  function onGesture(e) {
    sound.start(); // before the app hears of the gesture: a tap's own sound plays from this one
    if (!firstGesture) return;
    firstGesture = false;
    // iOS asks for motion only from inside a user gesture.
    if (typeof DeviceMotionEvent !== 'undefined' && typeof DeviceMotionEvent.requestPermission === 'function') {
      DeviceMotionEvent.requestPermission()
        .then((answer) => {
          if (answer !== 'granted') motionRefused();
          else watchMotion();
        })
        .catch(motionRefused);
    }
    if (e.pointerType === 'touch' && document.documentElement.requestFullscreen && !document.fullscreenElement) {
      document.documentElement.requestFullscreen({ navigationUI: 'hide' })
        .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('portrait'))
        .catch(() => {}); // where the browser allows it, full screen also holds the phone upright
    }
  }
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse') onGesture(e);
    // A touch is a gesture only at its end: the context made at its start, the dearest part of
    // starting the sound, is a task of its own, and starts playing at the touch's end.
    else sound.start();
    e.preventDefault();
    canvas.focus({ preventScroll: true });
    if (!launched) return;
    if (e.pointerType === 'mouse' && e.button === 2) {
      rightDrag = { id: e.pointerId, x: e.clientX, y: e.clientY };
      return;
    }
    if (finger !== null || (e.pointerType === 'mouse' && e.button !== 0)) return; // a second finger is ignored
    finger = e.pointerId;
    if (canvas.setPointerCapture) {
      try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
    }
    send(0, e);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!launched) return;
    if (rightDrag && e.pointerId === rightDrag.id) {
      // The mouse's speed in canvas heights per event: the host makes it the phone's jolt.
      const h = canvas.clientHeight || 1;
      Module._glowpike_drag((e.clientX - rightDrag.x) / h, (rightDrag.y - e.clientY) / h);
      rightDrag.x = e.clientX;
      rightDrag.y = e.clientY;
    }
    if (e.pointerId === finger) send(1, e);
  });
  function endPointer(e) {
    if (e.type === 'pointerup' && e.pointerType !== 'mouse') onGesture(e);
    if (rightDrag && e.pointerId === rightDrag.id) rightDrag = null;
    if (e.pointerId !== finger) return;
    finger = null;
    // A touch the browser cancelled (it became a scroll or a system gesture) presses nothing.
    if (launched) send(e.type === 'pointercancel' ? 3 : 2, e);
  }
  canvas.addEventListener('pointerup', endPointer);
  canvas.addEventListener('pointercancel', endPointer);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('keydown', (e) => {
    onGesture(e);
    if (!launched || e.repeat) return;
    // The host holds the jolts, the same as the desktop window's keys.
    if (e.code === 'Space') Module._glowpike_key(0);
    else if (e.code === 'Enter' || e.code === 'NumpadEnter') Module._glowpike_key(1);
    else return;
    e.preventDefault();
  });

  // --- motion: accelerationIncludingGravity in g, with the phone engine's signs -------------
  // A phone (a touch screen, no keyboard to swing with) whose browser gives no motion is told
  // so, with what to do: the saber cannot swing there otherwise.
  const isPhone = () => (navigator.maxTouchPoints || 0) > 0 && !!window.matchMedia &&
                        window.matchMedia('(pointer: coarse)').matches && !window.matchMedia('(any-pointer: fine)').matches;
  function motionRefused() {
    if (motionSeen || !isPhone()) return;
    say('motion', 'Motion access was refused, so swings and clashes are not heard: allow motion for this site ' +
        '(on an iPhone: Settings > Safari > Motion & Orientation Access), then reload the page.');
  }
  function watchMotion() {
    setTimeout(() => {
      if (motionSeen || !isPhone()) return;
      say('motion', 'This browser gives no motion readings, so swings and clashes are not heard: ' +
          'open Glowpike in the phone\'s own browser, or allow motion for this site in its settings.');
    }, 3000);
  }
  // iOS gives motion only once asked from a gesture; elsewhere it comes unasked, or never.
  if (typeof DeviceMotionEvent === 'undefined' || typeof DeviceMotionEvent.requestPermission !== 'function') watchMotion();

  window.addEventListener('devicemotion', (e) => {
    if (!launched) return;
    const a = e.accelerationIncludingGravity;
    if (!a) return;
    const raw = [a.x, a.y, a.z];
    // Chromium sends one event without values at start-up: it is no sample.
    if (raw.every((v) => v === null || v === undefined)) return;
    const sign = isIOS ? 1 : -1;
    const g = raw.map((v) => (typeof v === 'number' ? (sign * v) / GRAVITY : NaN));
    if (!motionSeen) {
      motionSeen = true;
      layout();
    }
    Module._glowpike_motion(g[0], g[1], g[2]); // a clash it starts plays from the next quantum
  });

  // --- lifecycle -------------------------------------------------------------------------------
  document.addEventListener('visibilitychange', () => {
    if (launched) Module._glowpike_visibility(document.hidden ? 1 : 0);
    if (!document.hidden) devices.shown();
  });
  window.addEventListener('pagehide', () => {
    if (launched) Module._glowpike_visibility(1);
  });
  window.addEventListener('pageshow', (e) => {
    if (launched && e.persisted && !document.hidden) Module._glowpike_visibility(0);
  });

  // --- the device bridge ----------------------------------------------------------------------
  function lamp(on) {
    if (stats.lamp === on) return;
    stats.lamp = on;
    if (launched) Module._glowpike_lamp(on ? 1 : 0);
  }
  const devices = glowpikeDevices({
    media: window.isSecureContext && navigator.mediaDevices && navigator.mediaDevices.getUserMedia ? navigator.mediaDevices : null,
    wakeLock: navigator.wakeLock || null,
    visible: () => !document.hidden,
    permission: () => (navigator.permissions && navigator.permissions.query
      ? navigator.permissions.query({ name: 'camera' }).then((p) => p.state) : Promise.resolve('prompt')),
    mayAsk: () => isPhone(),
    ask: askCamera,
    refused: () => say('camera', 'No torch here (no camera with a light, or the camera was refused): the screen lamp stands in.'),
    lamp,
  });

  /** A line at the foot of the page saying why the torch needs the camera, with a button: the
   *  browser's camera question then comes from the user's tap. Resolves true on that tap. */
  function askCamera() {
    return new Promise((resolve) => {
      const bar = document.createElement('div');
      bar.id = 'camera-ask';
      bar.setAttribute('role', 'dialog');
      bar.style.cssText = 'position:fixed;left:0;right:0;bottom:0;padding:10px;background:rgba(20,20,30,.92);' +
        'color:#fff;display:flex;gap:10px;align-items:center;z-index:10';
      const text = document.createElement('span');
      text.style.flex = '1';
      text.textContent = 'The saber can light your phone\'s torch. Browsers reach the torch through the camera: ' +
        'no picture is taken.';
      const yes = document.createElement('button');
      yes.id = 'camera-allow';
      yes.textContent = 'Use the torch';
      const no = document.createElement('button');
      no.id = 'camera-no';
      no.textContent = 'Not now';
      const done = (answer) => {
        bar.remove();
        resolve(answer);
      };
      yes.addEventListener('click', () => done(true));
      no.addEventListener('click', () => done(false));
      bar.append(text, yes, no);
      document.body.appendChild(bar);
    });
  }

  // The page's numbers for benchmarks and tests.
  const stats = { firstFrameMs: null, lamp: false };
  gpuWarm.then((warm) => { stats.gpuWarmed = warm.made; });
  // The engine's sound graph, which its Web Audio backend plays through (attached by the engine).
  const Context = window.AudioContext || window.webkitAudioContext;
  const sound = glowpikeSound({
    worklet: !!window.isSecureContext,
    newContext: Context && (() => new Context()),
    newBuffer: (o) => new AudioBuffer(o),
    decode: (ms) => Module._glowpike_sound_decode(ms) !== 0,
    idle: (fn) => (window.requestIdleCallback ? requestIdleCallback(fn, { timeout: 500 }) : setTimeout(fn, 0)),
    // Asking for the output devices starts the browser's audio service, which the first context
    // made would otherwise wait for on this thread (65 ms on a computer).
    warm: navigator.mediaDevices && navigator.mediaDevices.enumerateDevices &&
          (() => navigator.mediaDevices.enumerateDevices()),
  });

  return {
    canvas: canvas,
    print: (line) => console.log(line),
    printErr: (line) => console.debug(line),
    preRun: [mountData],
    glowpikeStats: stats,
    glowpikeGpuWarm: gpuWarm,
    /** Resolves once the page has laid the canvas out (its CSS size set). */
    glowpikeLaidOut: laidOut,
    glowpikeHash: gpu.hash,
    glowpikeSound: sound,
    // SDL's audio device opens on the graph's stand-in: no AudioContext before the first gesture.
    SDL2: Context ? { audioContext: sound.device } : undefined,
    glowpikeState: () => Module.UTF8ToString(Module._glowpike_state()),
    glowpikeDevice: {
      call(method, on) {
        if (method === 'vibrate') {
          if (navigator.vibrate) navigator.vibrate(80);
        } else if (method === 'torch') {
          devices.torch(on);
        } else if (method === 'sync') {
          syncSoon();
        }
      },
    },
    glowpikePage: {
      call(what, value) {
        if (what === 'edges') {
          // Rows as the bars show them, their specks taken out by the app; a layout only paints them again.
          edges = value;
          paintBars();
        } else if (what === 'launched') {
          launched = true;
          aspect = canvas.clientWidth / canvas.clientHeight;
          loading.remove();
          layout();
        } else if (what === 'first-frame') {
          stats.firstFrameMs = performance.now();
          performance.mark('glowpike-first-frame');
          // The first gesture's sound readied in idle time, not in the gesture.
          (window.requestIdleCallback || setTimeout)(() => sound.warm());
        } else if (what === 'lit') {
          devices.lit(value);
        } else if (what === 'sync') {
          syncSoon();
        } else if (what === 'software-renderer') {
          say('webgl', 'WebGL is not available: the app draws in software, more slowly.');
        } else if (what === 'no-renderer') {
          say('webgl', 'WebGL is not available: the app runs, but nothing can be drawn.');
        }
      },
    },
    onAbort: (what) => say('abort', 'The app stopped: ' + what),
  };
})();

if (typeof document !== 'undefined' && typeof WebAssembly !== 'object') {
  document.getElementById('notice').textContent = 'This browser cannot run WebAssembly.';
  document.getElementById('notice').style.display = 'block';
}
// Loaded as the warm-up worker (glowpikeWarmGpu), this file is the worker's body.
if (typeof document === 'undefined' && typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope) {
  glowpikeGpuWarmer();
}
if (typeof module === 'object' && module.exports) {
  module.exports = { glowpikeDevices, GlowpikeLimiter, glowpikeSound };
}
