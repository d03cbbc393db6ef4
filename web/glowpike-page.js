// The page's half of the browser host: it lays the canvas out, mounts the data folder on
// IndexedDB, and turns the browser's events into the app's touches, accelerometer samples and
// lifecycle notifications (web/main.cpp is the other half). It also serves the device bridge:
// vibration, the torch and making each store flush durable.
'use strict';

var Module = (function () {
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
  // canvas's CSS height), so a taller phone gets bars above and below, in the art's own night
  // blue, rather than cut letters; a wide window gets bars beside it. The app lays its scenes
  // out once, for the shape it launched with, so later the area keeps that shape.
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
      DeviceMotionEvent.requestPermission().catch(() => {});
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
    if (launched) send(2, e);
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
  });
  window.addEventListener('pagehide', () => {
    if (launched) Module._glowpike_visibility(1);
  });
  window.addEventListener('pageshow', (e) => {
    if (launched && e.persisted && !document.hidden) Module._glowpike_visibility(0);
  });

  // --- the device bridge ----------------------------------------------------------------------
  let torch = null; // the camera track whose torch is lit
  let torchWanted = false;
  function lamp(on) {
    stats.lamp = on;
    if (launched) Module._glowpike_lamp(on ? 1 : 0);
  }
  function releaseTorch() {
    if (torch) {
      torch.stop();
      torch = null;
    }
  }
  function setTorch(on) {
    torchWanted = on;
    if (!on) {
      releaseTorch();
      lamp(false);
      return;
    }
    const media = navigator.mediaDevices;
    if (!media || !media.getUserMedia || !window.isSecureContext) {
      lamp(true);
      return;
    }
    media.getUserMedia({ video: { facingMode: { ideal: 'environment' } } })
      .then((stream) => {
        const track = stream.getVideoTracks()[0];
        const caps = track && track.getCapabilities ? track.getCapabilities() : {};
        if (!torchWanted || !caps.torch) {
          stream.getTracks().forEach((t) => t.stop());
          if (torchWanted) lamp(true);
          return;
        }
        return track.applyConstraints({ advanced: [{ torch: true }] }).then(() => {
          releaseTorch();
          torch = track;
          lamp(false);
        });
      })
      .catch(() => {
        if (torchWanted) lamp(true);
      });
  }
  let wakeLock = null;
  function setLit(lit) {
    if (lit && navigator.wakeLock && !wakeLock) {
      navigator.wakeLock.request('screen').then((l) => {
        wakeLock = l;
        l.addEventListener('release', () => { if (wakeLock === l) wakeLock = null; });
      }).catch(() => {});
    } else if (!lit && wakeLock) {
      wakeLock.release().catch(() => {});
      wakeLock = null;
    }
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
          setTorch(on);
        } else if (method === 'sync') {
          syncSoon();
        }
      },
    },
    glowpikePage: {
      call(what, value) {
        if (what === 'launched') {
          launched = true;
          aspect = canvas.clientWidth / canvas.clientHeight;
          loading.remove();
          layout();
        } else if (what === 'first-frame') {
          stats.firstFrameMs = performance.now();
          performance.mark('glowpike-first-frame');
        } else if (what === 'lit') {
          setLit(value !== 0);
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

if (typeof WebAssembly !== 'object') {
  document.getElementById('notice').textContent = 'This browser cannot run WebAssembly.';
  document.getElementById('notice').style.display = 'block';
}
