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
      bar.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(row.buffer), edges.width, 1), 0, 0);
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
  function webglAvailable() {
    try {
      const probe = document.createElement('canvas');
      return !!(probe.getContext('webgl') || probe.getContext('experimental-webgl'));
    } catch (e) {
      return false;
    }
  }
  function mountData() {
    if (!webglAvailable()) say('webgl', 'WebGL is not available: the app draws in software, more slowly.');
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

  return {
    canvas: canvas,
    print: (line) => console.log(line),
    printErr: (line) => console.debug(line),
    preRun: [mountData],
    glowpikeStats: stats,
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
        } else if (what === 'lit') {
          devices.lit(value);
        } else if (what === 'sync') {
          syncSoon();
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
if (typeof module === 'object' && module.exports) module.exports = { glowpikeDevices };
