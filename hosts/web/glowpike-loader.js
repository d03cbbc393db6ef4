// The loader: downloads the app's three files of this build (the loader script, the wasm, the
// packed assets) side by side with a progress bar, checks each against the hash in its name,
// compiles the wasm while the rest arrives, and starts the app once all are in. A download that
// fails or stalls says so with a retry button; what arrived is kept. The resources the first
// frame does not draw (the sabers, the sounds, the full sprite sheet: the packed one holds only the
// quiz's frames) follow after it, the saber and the sheet play shows first before the launch; the
// sounds a screen plays first come first.
// Then the service worker is registered: it keeps what was downloaded here, so nothing comes twice.
'use strict';
(function () {
  const build = window.GLOWPIKE_BUILD;
  const box = document.getElementById('loading');
  const fill = document.getElementById('loading-fill');
  const text = document.getElementById('loading-text');
  const retry = document.getElementById('loading-retry');
  // A download that has received nothing for this long is taken as failed (a network that
  // neither answers nor fails), so the user can retry instead of staring at a still bar.
  const STALL_MS = 20000;
  const NAMES = ['glowpike.js', 'glowpike.wasm', 'glowpike.data'];
  let total = NAMES.reduce((sum, n) => sum + build.bytes[n], 0);
  const received = {};
  const done = {};
  let failed = null;
  const stats = Module.glowpikeStats;
  stats.build = build.id;
  stats.loadBytes = total;

  const mb = (n) => (n / 1e6).toFixed(1);
  function show() {
    const got = NAMES.reduce((sum, n) => sum + (received[n] || 0), 0);
    fill.style.width = ((100 * got) / total).toFixed(1) + '%';
    box.setAttribute('aria-valuenow', String(Math.round((100 * got) / total)));
    if (failed) {
      text.textContent = failed;
      retry.hidden = false;
      box.classList.add('failed');
    } else {
      text.textContent = `Downloading ${mb(got)} of ${mb(total)} MB`;
      retry.hidden = true;
      box.classList.remove('failed');
    }
  }

  async function hashPrefix(bytes) {
    if (!(window.crypto && crypto.subtle)) return null; // outside a secure context: unchecked
    const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return [...sum].map((b) => b.toString(16).padStart(2, '0')).join('').slice(0, 10);
  }

  /** One file of the build, whole and checked, as bytes. */
  async function download(name) {
    const url = build.files[name];
    const abort = new AbortController();
    let timer = null;
    const alive = () => {
      clearTimeout(timer);
      timer = setTimeout(() => abort.abort(), STALL_MS);
    };
    alive();
    try {
      received[name] = 0;
      const response = await fetch(url, { signal: abort.signal });
      if (!response.ok) throw new Error(`the server answered ${response.status}`);
      const reader = response.body.getReader();
      const chunks = [];
      for (;;) {
        const { done: end, value } = await reader.read();
        if (end) break;
        alive();
        chunks.push(value);
        received[name] += value.length;
        show();
      }
      const bytes = new Uint8Array(received[name]);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      const hash = await hashPrefix(bytes);
      if (bytes.length !== build.bytes[name] || (hash !== null && !url.includes('.' + hash + '.'))) {
        throw new Error('a file arrived incomplete');
      }
      keep(url, bytes, response.headers.get('Content-Type'));
      return bytes;
    } catch (e) {
      received[name] = 0;
      throw abort.signal.aborted ? new Error('the network stopped answering') : e;
    } finally {
      clearTimeout(timer);
    }
  }

  // On a first visit, what was downloaded goes into this build's cache for the service worker.
  function keep(url, bytes, type) {
    if (!window.caches || !navigator.serviceWorker || navigator.serviceWorker.controller) return;
    caches.open('glowpike-' + build.id)
      .then((cache) => cache.put(url, new Response(bytes, { headers: { 'Content-Type': type || '' } })))
      .catch(() => {});
  }

  let wasmModule = null;
  function fetchAll() {
    failed = null;
    show();
    const wanted = NAMES.filter((n) => !done[n]);
    return Promise.all(wanted.map((name) => download(name).then((bytes) => {
      done[name] = bytes;
      // The wasm compiles while the packed assets still arrive.
      if (name === 'glowpike.wasm') wasmModule = WebAssembly.compile(bytes);
    }))).then(start, (e) => {
      failed = `Glowpike could not be downloaded: ${e.message}. Check the connection and retry.`;
      show();
      throw e;
    });
  }

  // --- the resources after the first frame -----------------------------------------------------
  const RES = '/app/res/';
  const pending = new Set(build.late || []);
  let lateQueue = null;
  /** Puts a late resource in place. Until then a scene that wants it draws the engine's
   *  placeholder (the order below makes that rare: play's first sabers come first). */
  function place(file, bytes) {
    if (!pending.delete(file)) return;
    FS.mkdirTree(RES + file.slice(0, file.lastIndexOf('/')));
    FS.writeFile(RES + file, bytes);
  }
  /** Tells the engine that a late file is in place. */
  function arrived(file) {
    if (file.startsWith('audio/')) Module._glowpike_file_arrived();
    // A picture drawn from its early copy (the sprite sheet) shows its full pixels from now on.
    else if (file.endsWith('.png')) Module.ccall('glowpike_picture_arrived', null, ['string'], [file]);
  }
  async function loadLate() {
    const order = Module.UTF8ToString(Module._glowpike_late_order()).split(',').filter((f) => pending.has(f));
    for (const f of pending) if (!order.includes(f)) order.push(f);
    for (const file of order) {
      if (!pending.has(file)) continue;
      for (let attempt = 0; ; ++attempt) {
        try {
          place(file, await download(file));
          arrived(file);
          break;
        } catch (e) {
          // A late file is not worth a message while the app runs: it is tried again a little later.
          if (attempt >= 2) throw e;
          await new Promise((r) => setTimeout(r, 2000 * (attempt + 1)));
        }
      }
    }
  }
  // The files the launch waits for (play's saber and full sheet on a return visit), and those of
  // them whose download failed: a retry asks for these again.
  const launchWaits = new Set();
  const failedWaits = new Set();
  function fetchBeforeLaunch(file) {
    failed = null;
    failedWaits.delete(file);
    show();
    download(file).then((bytes) => {
      place(file, bytes);
      launchWaits.delete(file);
      if (launchWaits.size === 0) Module._glowpike_launch();
    }, (e) => {
      failed = `Glowpike could not be downloaded: ${e.message}. Check the connection and retry.`;
      failedWaits.add(file);
      retryWith = () => [...failedWaits].forEach(fetchBeforeLaunch);
      show();
    });
  }
  Module.glowpikeLoader = {
    /** Whether a resource is in place; if not, it is fetched and the app launched once every file
     *  asked for so is in. */
    has(file) {
      if (!pending.has(file)) return 1;
      if (!launchWaits.has(file)) {
        launchWaits.add(file);
        total += build.bytes[file];
        NAMES.push(file);
        fetchBeforeLaunch(file);
      }
      return 0;
    },
  };

  function start() {
    text.textContent = 'Starting…';
    Module.locateFile = (name) => build.files[name] || name;
    Module.getPreloadedPackage = () => done['glowpike.data'].buffer;
    Module.instantiateWasm = (imports, ready) => {
      wasmModule
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => ready(instance, module)))
        .catch((e) => Module.onAbort(String(e)));
      return {};
    };
    const script = document.createElement('script');
    script.text = new TextDecoder().decode(done['glowpike.js']);
    document.body.appendChild(script);
  }

  let retryWith = () => fetchAll().catch(() => {});
  retry.addEventListener('click', () => retryWith());

  // The worker after the first frame: its download of this build (if any file is missing) never
  // competes with the page's own.
  const page = Module.glowpikePage;
  const pageCall = page.call;
  page.call = function (what, value) {
    pageCall.call(this, what, value);
    if (what !== 'first-frame' || lateQueue) return;
    // The worker after the late files, so that it finds them kept and downloads nothing twice.
    lateQueue = loadLate().catch(() => {}).then(() => {
      if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
      return navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
        .then((registration) => registration.update())
        .catch(() => {});
    });
  };

  if (typeof WebAssembly === 'object') fetchAll().catch(() => {});
})();
