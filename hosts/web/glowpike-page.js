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
 * An edge row (RGBA, `width` pixels) with its specks taken out: each channel the median of the
 * pixels within `radius` of it. A bar draws the row stretched down, so a star on the edge would
 * become a line across the bar; a wider shape (the blade, a coloured screen) stays as it is.
 */
function glowpikeBarRow(row, width, radius = 6) {
  const out = new Uint8ClampedArray(width * 4);
  const near = [];
  for (let x = 0; x < width; ++x) {
    const from = Math.max(0, x - radius), to = Math.min(width - 1, x + radius);
    for (let c = 0; c < 4; ++c) {
      near.length = 0;
      for (let i = from; i <= to; ++i) near.push(row[i * 4 + c]);
      near.sort((a, b) => a - b);
      out[x * 4 + c] = near[near.length >> 1];
    }
  }
  return out;
}

/**
 * The frames the sound output's AudioWorklet has still to play, oldest first. It runs inside the
 * worklet (its source is sent there) and in the node test. A block is planar stereo: channel c of
 * a block of n frames is at [c * n, (c + 1) * n).
 */
class GlowpikeFrameQueue {
  constructor() {
    this.blocks = [];
    this.offset = 0;  // frames of the first block already played
    this.queued = 0;  // frames still to play
    this.played = 0;  // frames played from blocks since the start
    this.missed = 0;  // frames of silence for want of a block, once the first had come
  }

  push(block, frames) {
    this.blocks.push({ block, frames });
    this.queued += frames;
  }

  /** Fills `out` (one Float32Array per channel, of equal lengths) with the next frames: silence,
   *  counted as missed, where the queue runs dry. */
  pull(out) {
    const n = out[0].length;
    let at = 0;
    while (at < n && this.blocks.length) {
      const { block, frames } = this.blocks[0];
      const take = Math.min(n - at, frames - this.offset);
      for (let c = 0; c < out.length; ++c) {
        const from = Math.min(c, 1) * frames + this.offset;
        out[c].set(block.subarray(from, from + take), at);
      }
      at += take;
      this.offset += take;
      if (this.offset === frames) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    for (let c = 0; c < out.length; ++c) out[c].fill(0, at);
    this.queued -= at;
    this.played += at;
    if (at < n && this.played > 0) this.missed += n - at;
  }
}

/**
 * How many frames the main thread keeps queued ahead of the worklet (its lead), from what it has
 * posted and the worklet's last report of what it has played. A run dry that a longer lead would
 * have covered raises the lead a block when it ends, up to `maxMs`; a stall longer than that (a
 * decode at start-up) leaves it as it was, since no lead the latency allows covers it. Ten seconds
 * without a miss bring it back down a block, never below `leadMs`: a device whose main thread
 * stalls pays latency for it, one that never stalls keeps the short lead.
 */
class GlowpikeLead {
  constructor({ rate, block, leadMs, maxMs }) {
    this.block = block;
    this.base = Math.ceil((leadMs * rate) / 1000);
    this.max = Math.max(this.base, Math.ceil((maxMs * rate) / 1000));
    this.target = this.base;
    this.calm = 10 * rate; // frames without a miss before the lead comes down a block
    this.posted = 0;
    this.report = { played: 0, missed: 0, at: null };
    this.since = null;   // the frame of the last miss or change of the lead
    this.missFrom = null; // the missed count when the run dry in progress began
  }

  /** The worklet's report: frames played and missed so far, at its frame `at`. */
  heard(r) {
    if (this.since === null) this.since = r.at;
    if (r.missed > this.report.missed) {
      if (this.missFrom === null) this.missFrom = this.report.missed;
      this.since = r.at;
    } else if (this.missFrom !== null) {
      if (r.missed - this.missFrom <= this.max) this.target = Math.min(this.max, this.target + this.block);
      this.missFrom = null;
      this.since = r.at;
    } else if (r.at - this.since >= this.calm && this.target > this.base) {
      this.target = Math.max(this.base, this.target - this.block);
      this.since = r.at;
    }
    this.report = { played: r.played, missed: r.missed, at: r.at };
  }

  /** Frames queued at the worklet at its frame `now`: what the context's clock has played since
   *  the report, never more than was posted. */
  depth(now) {
    const { played, at } = this.report;
    const since = at === null ? 0 : Math.max(0, now - at);
    return this.posted - Math.min(this.posted, played + since);
  }

  /** The blocks to mix now to bring the queue back up to the lead. */
  due(now) {
    const short = this.target - this.depth(now);
    return short > 0 ? Math.ceil(short / this.block) : 0;
  }

  sent(frames) {
    this.posted += frames;
  }
}

/** The worklet's side: its queue, filled through its port, and its reports back. */
function glowpikeOutputProcessor(Queue) {
  class Output extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new Queue();
      this.lowWater = 0;
      this.asked = false;
      this.quanta = 0;
      this.port.onmessage = (e) => {
        const m = e.data;
        if (m.lowWater !== undefined) this.lowWater = m.lowWater;
        if (m.block) {
          this.queue.push(m.block, m.frames);
          this.asked = false;
        }
      };
    }
    process(inputs, outputs) {
      const missed = this.queue.missed;
      this.queue.pull(outputs[0]);
      // Below the low water the main thread is asked for more, once until it answers; else a
      // report every few quanta keeps its count of what has played close.
      const low = this.queue.queued < this.lowWater && !this.asked;
      if (low || this.queue.missed !== missed || ++this.quanta % 16 === 0) {
        if (low) this.asked = true;
        this.port.postMessage({ played: this.queue.played, missed: this.queue.missed,
                                at: currentFrame + outputs[0][0].length });
      }
      return true;
    }
  }
  registerProcessor('glowpike-output', Output);
}

/**
 * The app's sound output. SDL's browser audio mixes on the main thread in a ScriptProcessorNode's
 * callback, which the audio thread waits for: a frame that runs long is a hole in the sound. Where
 * the browser has AudioWorklets this moves the output into one that plays from a queue of mixed
 * blocks, while the main thread, at every frame and whenever the worklet runs low, mixes blocks
 * (through SDL's own callback, with SDL's pausing and the mixer's fades as they were) to keep the
 * queue a short lead ahead. Elsewhere SDL's node plays as before. The worklet is taken only when
 * `worklet` is set (the page sets it from window.GLOWPIKE_AUDIO === 'worklet'): measured on a busy
 * machine it had more silences than SDL's node, whose browsers buffer more. `leadMs` is the lead
 * kept ahead of the worklet, `maxMs` the most it grows to where the main thread stalls (GlowpikeLead).
 */
function glowpikeAudioOutput({ worklet = false, leadMs = 16, maxMs = 28 } = {}) {
  // The worklet path mixes the smallest blocks SDL's node allows, so a sound started by a motion
  // sample is in the queue at once; SDL's own path keeps its larger default.
  const BLOCK = 256;
  const canWorklet = () => worklet && typeof AudioWorkletNode === 'function' && typeof window !== 'undefined' &&
                           !!window.isSecureContext;
  // path: 'none' before SDL's device opens, 'pending' while the worklet loads, then 'worklet' or
  // 'script-processor' (SDL's own node).
  const out = { path: 'none', node: null, lead: null, blocks: 0, error: null };
  let mix = null, frames = 0, context = null;

  function pump() {
    if (out.path !== 'worklet') return;
    const now = Math.round(context.currentTime * context.sampleRate);
    for (let n = out.lead.due(now); n > 0; --n) {
      const block = new Float32Array(2 * frames);
      const buffer = { numberOfChannels: 2, length: frames,
                       getChannelData: (c) => block.subarray(c * frames, (c + 1) * frames) };
      mix({ outputBuffer: buffer });
      out.node.port.postMessage({ block, frames }, [block.buffer]);
      out.lead.sent(frames);
      ++out.blocks;
    }
  }

  /** Takes SDL's output (Module.SDL2 once its device is open) onto the worklet where there is one. */
  function adopt(sdl) {
    const spn = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
    context = sdl && sdl.audioContext;
    if (!spn || !context) return Promise.resolve(out.path);
    out.path = 'script-processor';
    if (!canWorklet() || !context.audioWorklet) return Promise.resolve(out.path);
    out.path = 'pending'; // SDL's node plays until the worklet is in place
    const source = `${GlowpikeFrameQueue}\n(${glowpikeOutputProcessor})(GlowpikeFrameQueue);`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    return context.audioWorklet.addModule(url).then(() => {
      URL.revokeObjectURL(url);
      if (!sdl.audio || sdl.audio.scriptProcessorNode !== spn || typeof spn.onaudioprocess !== 'function') {
        return (out.path = 'script-processor');
      }
      const node = new AudioWorkletNode(context, 'glowpike-output', { numberOfInputs: 0, numberOfOutputs: 1,
                                                                     outputChannelCount: [2] });
      mix = spn.onaudioprocess;
      frames = spn.bufferSize;
      spn.onaudioprocess = null;
      spn.disconnect();
      out.node = node;
      out.lead = new GlowpikeLead({ rate: context.sampleRate, block: frames, leadMs, maxMs });
      let lowWater = out.lead.target;
      node.port.onmessage = (e) => {
        out.lead.heard(e.data);
        if (out.lead.target !== lowWater) node.port.postMessage({ lowWater: (lowWater = out.lead.target) });
        pump();
      };
      node.port.postMessage({ lowWater: out.lead.target });
      node.connect(context.destination);
      out.path = 'worklet';
      pump();
      return out.path;
    }).catch((e) => {
      out.error = String((e && e.message) || e);
      return (out.path = 'script-processor'); // SDL's node plays on
    });
  }

  return {
    /** The frames of one mix to open the device with: 0 for the mixer's default. */
    blockFrames: () => (canWorklet() ? BLOCK : 0),
    adopt,
    pump,
    state: out,
  };
}

var Module = typeof document === 'undefined' ? undefined : (function () {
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
    }
  }
  // Each bar above and below the area is the picture's own edge row drawn on, stretched down
  // the bar; beside the area (a wide window) its top row's mean colour turns into its bottom's.
  let edges = null;
  const bars = ['bar-top', 'bar-bottom'].map((id) => {
    const bar = document.createElement('canvas');
    bar.id = id;
    bar.height = 1;
    bar.setAttribute('aria-hidden', 'true');
    bar.style.cssText = 'position:absolute;display:none;pointer-events:none';
    stage.insertBefore(bar, canvas);
    return bar;
  });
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
      if (bar.width !== edges.width) bar.width = edges.width;
      bar.getContext('2d').putImageData(new ImageData(row, edges.width, 1), 0, 0);
      Object.assign(bar.style, { display: 'block', left: canvas.style.left, top: y + 'px', width: canvas.style.width, height: h + 'px' });
    });
  }
  layout();
  window.addEventListener('resize', layout);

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
    const audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio && audio.state !== 'running') audio.resume().catch(() => {});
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
    audioOut.pump();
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
    Module._glowpike_motion(g[0], g[1], g[2]);
    audioOut.pump(); // a clash it started is mixed now, not at the next frame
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
  const audioOut = glowpikeAudioOutput({ worklet: window.GLOWPIKE_AUDIO === 'worklet' });

  return {
    canvas: canvas,
    print: (line) => console.log(line),
    printErr: (line) => console.debug(line),
    preRun: [mountData],
    glowpikeStats: stats,
    glowpikeAudio: audioOut,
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
          // Cleaned once as they arrive; a layout only paints them again.
          edges = { ...value, top: glowpikeBarRow(value.top, value.width), bottom: glowpikeBarRow(value.bottom, value.width) };
          paintBars();
        } else if (what === 'launched') {
          launched = true;
          aspect = canvas.clientWidth / canvas.clientHeight;
          loading.remove();
          layout();
          audioOut.adopt(Module.SDL2);
        } else if (what === 'first-frame') {
          stats.firstFrameMs = performance.now();
          performance.mark('glowpike-first-frame');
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
if (typeof module === 'object' && module.exports) {
  module.exports = { glowpikeDevices, glowpikeBarRow, GlowpikeFrameQueue, GlowpikeLead, glowpikeAudioOutput };
}
