// The loader: downloads the app's three files of this build (the loader script, the wasm, the
// packed assets) side by side with a progress bar, checks each against the hash in its name,
// compiles the wasm while it arrives, and starts the app once all are in. A download that
// fails or stalls says so with a retry button; what arrived is kept. The resources the first
// frame does not draw (the sabers, the sounds) follow after it, the one saber play shows first
// before the launch; the sounds a screen plays first come first.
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
  const mark = (name) => { if (window.performance && performance.mark) performance.mark(name); };
  // Once per frame at most: every chunk of a download restyled the bar, work a slow phone's
  // main thread has better uses for while it loads.
  let showing = 0;
  function show() {
    if (showing) return;
    showing = requestAnimationFrame(() => {
      showing = 0;
      paint();
    });
  }
  function paint() {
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

  /** One file of the build, whole and checked, as bytes. `onResponse` sees the answer before
   *  its body is read. */
  async function download(name, onResponse) {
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
      if (onResponse) onResponse(response);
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
    let streamed = null;
    // The wasm compiles while it arrives (a copy of its stream), and its bytes are checked as
    // they would be otherwise; a browser that cannot compile a stream compiles the bytes.
    const streaming = (response) => {
      if (!WebAssembly.compileStreaming) return;
      streamed = WebAssembly.compileStreaming(response.clone());
      streamed.catch(() => {});
    };
    return Promise.all(wanted.map((name) => download(name, name === 'glowpike.wasm' ? streaming : null).then((bytes) => {
      done[name] = bytes;
      if (name === 'glowpike.wasm') wasmModule = (streamed || Promise.reject()).catch(() => WebAssembly.compile(bytes));
    }))).then(start, (e) => {
      failed = `Glowpike could not be downloaded: ${e.message}. Check the connection and retry.`;
      paint();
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
  async function loadLate() {
    const order = Module.UTF8ToString(Module._glowpike_late_order()).split(',').filter((f) => pending.has(f));
    for (const f of pending) if (!order.includes(f)) order.push(f);
    for (const file of order) {
      if (!pending.has(file)) continue;
      for (let attempt = 0; ; ++attempt) {
        try {
          place(file, await download(file));
          if (file.startsWith('audio/')) Module._glowpike_file_arrived();
          break;
        } catch (e) {
          // A late file is not worth a message while the app runs: it is tried again a little later.
          if (attempt >= 2) throw e;
          await new Promise((r) => setTimeout(r, 2000 * (attempt + 1)));
        }
      }
    }
  }
  Module.glowpikeLoader = {
    /** Whether a resource is in place; if not, it is fetched and the app launched after. */
    has(file) {
      if (!pending.has(file)) return 1;
      const fetchFirst = () => {
        failed = null;
        show();
        download(file).then((bytes) => {
          place(file, bytes);
          Module._glowpike_launch();
        }, (e) => {
          failed = `Glowpike could not be downloaded: ${e.message}. Check the connection and retry.`;
          retryWith = fetchFirst;
          paint();
        });
      };
      total += build.bytes[file];
      NAMES.push(file);
      fetchFirst();
      return 0;
    },
  };

  function start() {
    mark('glowpike-downloaded');
    if (showing) cancelAnimationFrame(showing);
    showing = 0;
    text.textContent = 'Starting…';
    Module.locateFile = (name) => build.files[name] || name;
    Module.getPreloadedPackage = () => done['glowpike.data'].buffer;
    Module.instantiateWasm = (imports, ready) => {
      wasmModule
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => {
          mark('glowpike-instantiated');
          ready(instance, module);
        }))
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

  // A first visit's downloads start once the loading screen has been painted: the phone shows
  // it at once instead of after its first busy moments with the arriving bytes (and Lighthouse,
  // which ties a paint to every request begun before it, sees the page paint before the big
  // downloads). A start the service worker answers from its cache does not wait: it is bound by
  // the CPU, not the link. Nor does a hidden page (it paints nothing), nor one whose paint never
  // comes (at most a second).
  let begun = false;
  const begin = () => {
    if (begun) return;
    begun = true;
    fetchAll().catch(() => {});
  };
  function afterFirstPaint() {
    setTimeout(begin, 1000);
    const types = (window.PerformanceObserver && PerformanceObserver.supportedEntryTypes) || [];
    if (!types.includes('paint')) {
      requestAnimationFrame(() => setTimeout(begin, 0));
      return;
    }
    if (performance.getEntriesByType('paint').length) {
      begin();
      return;
    }
    new PerformanceObserver((list, observer) => {
      observer.disconnect();
      begin();
    }).observe({ type: 'paint' });
  }
  if (typeof WebAssembly === 'object') {
    if (document.hidden || (navigator.serviceWorker && navigator.serviceWorker.controller)) begin();
    else afterFirstPaint();
  }
})();
