// The loader: downloads the app's three files of this build (the loader script, the wasm, the
// packed assets) side by side with a progress bar, checks each against the hash in its name,
// compiles the wasm while it arrives, and starts the app once all are in. A download that
// fails or stalls says so with a retry button; what arrived is kept. The resources the first
// frame does not draw (the sabers, the sounds, the full sprite sheet: the packed one holds only the
// quiz's frames) follow after it, the saber and the sheet play shows first before the launch; the
// sounds a screen plays first come first.
// Then the service worker is registered: it keeps what was downloaded here, so nothing comes twice.
// The pictures are WebP files the browser decodes as they arrive, off the main thread; the engine
// still asks for them by their PNG names (glowpikePictures). One it draws at its own size goes from
// the browser's bitmap straight into its WebGL texture, and the bitmap is let go; one it needs in
// memory (stored resized) is read back into its heap.
// The site has the art in several sets, one per frame height (build.sets): the page downloads only
// the set for the frame it will draw, and another one when the frame changes to need it.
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
  const STALL_LATE_MS = 1000;
  const PICTURES = new Set(build.pictures || []);
  const APP = '/app/';

  // --- the art set for this screen ---------------------------------------------------------------
  const SETS = build.sets || {};
  const MASTER = '1920';
  // The frame heights the host snaps a canvas to (hosts/web/main.cpp's kArtHeights).
  const SNAP = [720, 1280, 1920];
  /** The frame height the host will draw at, from the canvas the page has laid out: its CSS
   *  height in device pixels, a height within half a percent of one the art is stored for taken as
   *  that height (hosts/web/main.cpp's frameFor). */
  function frameHeight() {
    // The height the page set (it lays the canvas out in whole CSS pixels): asking the browser
    // would lay the page out again here, while the page starts.
    const set = /^[0-9.]+px$/.test(Module.canvas.style.height) ? parseFloat(Module.canvas.style.height) : NaN;
    const css = set > 0 ? set : Module.canvas.getBoundingClientRect().height;
    const height = Math.max(1, Math.round(css * (window.devicePixelRatio || 1)));
    for (const art of SNAP) if (height !== art && Math.abs(height - art) * 200 <= art) return art;
    return height;
  }
  /** The set a frame `height` pixels high draws from, as the engine picks: the smallest at least
   *  as high, else the largest. */
  function setFor(height) {
    const heights = Object.keys(SETS).map(Number).sort((a, b) => a - b);
    const h = heights.find((x) => x >= height) || heights[heights.length - 1];
    return h === undefined ? MASTER : String(h);
  }
  // The set and the files before the first frame, chosen once the page has laid the canvas out.
  let SET = MASTER;
  const art = (set) => (SETS[set] && SETS[set].art) || {};
  /** The file of this screen's set for a resource the engine names (the master's where the set has none). */
  const fileFor = (name) => art(SET)[name] || art(MASTER)[name] || name;
  /** The name the engine knows a file by (its path under res/, a picture's in the master). */
  const engineName = {};
  for (const set of Object.keys(SETS)) for (const [name, file] of Object.entries(art(set))) engineName[file] = name;
  /** Where a file of the build goes in the app's folder. */
  const pathOf = (file) => APP + ((build.place && build.place[file]) || 'res/' + file);
  let NAMES = [];
  let total = 0;
  const received = {};
  const done = {};
  let failed = null;
  const stats = Module.glowpikeStats;
  stats.build = build.id;
  /** The files of `set` before the first frame, and its others after. */
  function useSet(set) {
    NAMES = ['glowpike.js', 'glowpike.wasm', 'glowpike.data'].concat(SETS[set] ? SETS[set].first : []);
    total = NAMES.reduce((sum, n) => sum + build.bytes[n], 0);
    pending.clear();
    for (const f of SETS[set] ? SETS[set].late : build.late || []) pending.add(f);
    SET = set;
    stats.loadBytes = total;
    stats.artSet = set;
    stats.artSetsFetched = [set];
  }
  /** The files of the build the page has downloaded, in order (for tests: what each screen needs). */
  stats.downloaded = [];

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
  // What the bar shows now: the DOM is written only where it changes, so a frame in which the
  // shown figures stay the same costs no style, layout or paint.
  const shown = { fill: null, now: null, text: null, failed: null };
  function paint() {
    const got = NAMES.reduce((sum, n) => sum + (received[n] || 0), 0);
    const part = Math.min(1, total > 0 ? got / total : 0);
    // The fill is the whole bar slid in from the left on its own layer: it moves in the compositor,
    // and its glowing tip is never squeezed nor painted again.
    const fillNow = `translateX(${(100 * part - 100).toFixed(1)}%)`;
    if (shown.fill !== fillNow) fill.style.transform = shown.fill = fillNow;
    const now = String(Math.round(100 * part));
    if (shown.now !== now) box.setAttribute('aria-valuenow', (shown.now = now));
    const line = failed || `Downloading ${mb(got)} of ${mb(total)} MB`;
    if (shown.text !== line) text.textContent = shown.text = line;
    if (shown.failed !== !!failed) {
      shown.failed = !!failed;
      retry.hidden = !failed;
      box.classList.toggle('failed', !!failed);
    }
  }

  async function hashPrefix(bytes) {
    if (!(window.crypto && crypto.subtle)) return null; // outside a secure context: unchecked
    // The page's worker hashes them off this thread; this thread does where it cannot.
    const prefix = Module.glowpikeHash ? await Module.glowpikeHash(bytes) : null;
    if (prefix !== null) return prefix;
    const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return [...sum].map((b) => b.toString(16).padStart(2, '0')).join('').slice(0, 10);
  }

  /** One file of the build, whole and checked, as bytes. `onResponse` sees the answer before
   *  its body is read. */
  async function download(name, onResponse) {
    const url = build.files[name];
    const abort = new AbortController();
    let timer = null;
    let due = 0;
    let heard = -Infinity; // when bytes last came: each chunk notes it, no timer set again per chunk
    const arm = (ms) => {
      due = performance.now() + ms;
      timer = setTimeout(check, ms);
    };
    // A watchdog that fires late says this thread was busy, not that the network was: the bytes
    // may be waiting behind it, so they get a moment to be read before the download is given up.
    const check = () => {
      const now = performance.now();
      if (heard + STALL_MS > due) {
        // Bytes came since it was set: the wait counts from the last of them.
        due = heard + STALL_MS;
        if (due > now) {
          timer = setTimeout(check, due - now);
          return;
        }
      }
      const late = now - due;
      (stats.stallChecks = stats.stallChecks || []).push({ name, late: Math.round(late) });
      if (late > STALL_LATE_MS) arm(STALL_LATE_MS);
      else abort.abort();
    };
    const alive = () => {
      heard = performance.now();
    };
    arm(STALL_MS);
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
      stats.downloaded.push(name);
      return bytes;
    } catch (e) {
      received[name] = 0;
      throw abort.signal.aborted ? new Error('the network stopped answering') : e;
    } finally {
      clearTimeout(timer);
    }
  }

  // On a first visit, what was downloaded goes into this build's cache for the service worker.
  // The cache is opened once, and each file is put in a task of its own: its answer lets every
  // file waiting for it go on at once, and each put hands the browser a file's bytes (1-9 ms).
  let cacheOpen = null;
  function keep(url, bytes, type) {
    if (!window.caches || !navigator.serviceWorker || navigator.serviceWorker.controller) return;
    if (!cacheOpen) {
      cacheOpen = caches.open('glowpike-' + build.id);
      cacheOpen.catch(() => { cacheOpen = null; }); // the next file tries again
    }
    cacheOpen
      .then(async (cache) => {
        await glowpikeNextTask();
        return cache.put(url, new Response(bytes, { headers: { 'Content-Type': type || '' } }));
      })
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
    // Each download begins in a task of its own: a fetch with its watchdog and stream costs this
    // thread a few ms, and all of them at once were one long task.
    let turn = Promise.resolve();
    const inTurn = (i) => (i === 0 ? turn : (turn = turn.then(glowpikeNextTask)));
    return Promise.all(wanted.map((name, i) => inTurn(i)
      .then(() => download(name, name === 'glowpike.wasm' ? streaming : null))
      .then((bytes) => {
      done[name] = bytes;
      if (PICTURES.has(name)) decoding.push(decodePicture(name, bytes));
      if (name === 'glowpike.wasm') wasmModule = (streamed || Promise.reject()).catch(() => WebAssembly.compile(bytes));
    }))).then(start, (e) => {
      failed = `Glowpike could not be downloaded: ${e.message}. Check the connection and retry.`;
      paint();
      throw e;
    });
  }

  // --- the pictures, decoded by the browser ------------------------------------------------------
  // {file, bytes, source, failed, holds, uploaded, again, bands}: source is null when the browser
  // could not decode it (failed) or once it was let go after an upload (then `again` decodes it
  // anew); bands are its crops on their way into a texture (see `band`).
  const decoded = [];
  const decoding = [];
  /** Decodes one picture's bytes with the browser's decoder, unpremultiplied and with no colour
   *  conversion, so that the pixels are the file's own. A failure is logged; the engine then
   *  draws its placeholder for it. */
  async function decodePicture(file, bytes) {
    const entry = { file, bytes, source: null, failed: false, holds: 0, uploaded: false, again: null, bands: null };
    try {
      const how = await decodeMethod();
      // Each picture's start (its blob, the decode asked for) in a task of its own: the first
      // frame's seven, all let go by the probe at once, were one task.
      await glowpikeNextTask();
      entry.source = await decodeWith(how, bytes);
    } catch (e) {
      entry.failed = true;
      console.log(`web : the browser could not decode ${file} (${(e && e.message) || e})`);
    }
    decoded.push(entry);
  }
  /** A picture let go after its upload, needed again (a new frame size stores it resized): decoded
   *  anew from its bytes, then the engine is told, as of a late file, to read it again. */
  function decodeAgain(entry) {
    entry.again = entry.again || decodeMethod()
      .then((how) => decodeWith(how, entry.bytes))
      .then((source) => {
        entry.source = source;
        entry.uploaded = false;
      }, () => { entry.failed = true; })
      .then(() => {
        entry.again = null;
        Module.ccall('glowpike_picture_arrived', null, ['string'], [entry.file]);
      });
  }
  /** Lets the browser free a picture the engine's GPU texture holds now. */
  function letGo(entry) {
    dropBands(entry);
    if (entry.source && entry.source.close) entry.source.close();
    entry.source = null;
  }
  // A picture that replaces one the engine draws goes up in bands over several frames, each from a
  // bitmap the browser crops from the decoded one ahead of the frame that uploads it: a band read
  // out of the whole bitmap (WebGL 2's UNPACK_SKIP_ROWS) costs Firefox and WebKit as much as the
  // whole picture. The bands ahead of the one asked for are made meanwhile.
  const BANDS_AHEAD = 4;
  const CROP = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
  function dropBands(entry) {
    for (const band of (entry.bands || new Map()).values()) if (band.bitmap) band.bitmap.close();
    entry.bands = null;
  }
  /** Starts cropping rows [first, first + rows) of the entry's bitmap, unless it is on its way. */
  function cropBand(entry, first, rows) {
    const bands = entry.bands;
    const had = bands.get(first);
    if (had && had.rows === rows) return had;
    if (had && had.bitmap) had.bitmap.close();
    const band = { rows, bitmap: null, failed: false };
    bands.set(first, band);
    createImageBitmap(entry.source, 0, first, entry.source.width, rows, CROP).then((bitmap) => {
      if (entry.bands === bands && bands.get(first) === band) band.bitmap = bitmap;
      else bitmap.close();
    }, () => { band.failed = true; });
    return band;
  }
  async function decodeWith(how, bytes) {
    const blob = new Blob([bytes], { type: 'image/webp' });
    if (how === 'bitmap') return createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const img = new Image();
    img.src = URL.createObjectURL(blob);
    try {
      await img.decode();
    } finally {
      URL.revokeObjectURL(img.src);
    }
    return img;
  }
  let method = null;
  /** Whether the probe's pixels read back as stored; notes whether the colour under a transparent
   *  pixel survives (the art bleeds its edges there). */
  const exact = (out, how) => {
    if (out.subarray(4, 8).join() !== '200,100,50,1') return false;
    stats.pictureDecode = how;
    stats.pictureClearColours = out.subarray(0, 3).join() === '200,100,50';
    return true;
  };
  /** How this browser decodes a picture whose pixels come back as stored: an ImageBitmap where it
   *  keeps them unpremultiplied (Chromium, Firefox), else an image element, which WebGL reads
   *  unpremultiplied (WebKit, where a bitmap is premultiplied whatever it is asked). The GPU
   *  warm-up worker has tried a bitmap already where it could: then no context is made here. */
  function decodeMethod() {
    method = method || (async () => {
      const warm = Module.glowpikeGpuWarm ? await Module.glowpikeGpuWarm : null;
      if (warm && warm.pixels && exact(warm.pixels, 'bitmap')) {
        stats.pictureReadback = 'worker';
        return 'bitmap';
      }
      const bytes = Uint8Array.from(atob(GLOWPIKE_PROBE), (c) => c.charCodeAt(0));
      for (const how of window.createImageBitmap ? ['bitmap', 'image'] : ['image']) {
        try {
          const out = new Uint8Array(32);
          readback(await decodeWith(how, bytes), out);
          if (exact(out, how)) return how;
        } catch (e) {
          // the next way
        }
      }
      stats.pictureDecode = 'image';
      return 'image';
    })();
    return method;
  }

  let readbackGl;
  /** A WebGL context of its own for reading decoded pixels back exactly: a 2D canvas keeps them
   *  premultiplied and loses colour precision at low alpha. */
  function readbackContext() {
    if (readbackGl === undefined) {
      const gl = document.createElement('canvas').getContext('webgl', {
        alpha: true, premultipliedAlpha: false, antialias: false, depth: false, stencil: false });
      readbackGl = gl ? { gl, max: gl.getParameter(gl.MAX_TEXTURE_SIZE) } : null;
    }
    return readbackGl && !readbackGl.gl.isContextLost() ? readbackGl : null;
  }
  /** The decoded `source`'s RGBA (row 0 at the top) into `out`. */
  function readback(source, out) {
    const context = readbackContext();
    if (context && source.width <= context.max && source.height <= context.max &&
        glowpikeReadBack(context.gl, source, out)) {
      stats.pictureReadback = 'webgl';
      return true;
    }
    const canvas = document.createElement('canvas');
    canvas.width = source.width;
    canvas.height = source.height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(source, 0, 0);
    out.set(ctx.getImageData(0, 0, source.width, source.height).data);
    stats.pictureReadback = '2d';
    return true;
  }
  const sameBytes = (a, b) => {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  };
  /** The picture decoded from these bytes (one still held first), or undefined. */
  const find = (bytes) => {
    let found;
    for (const e of decoded) {
      if (!sameBytes(e.bytes, bytes)) continue;
      if (e.source) return e;
      found = found || e;
    }
    return found;
  };
  /** Whether a picture's bitmap is there for the engine: 1, else what the engine is told (see
   *  hosts/web/WebPictures.cpp): -1 the browser could not decode it, -2 it is being decoded again. */
  const ready = (entry, width, height) => {
    if (entry.failed) return -1;
    if (!entry.source) {
      decodeAgain(entry);
      return -2;
    }
    return entry.source.width === width && entry.source.height === height ? 1 : -1;
  };
  const held = new Map(); // the engine's handles -> their pictures
  let nextHandle = 1;
  // The engine's side (hosts/web/WebPictures.cpp), for the file whose bytes are heap[at, at + size]:
  // 0 when it was never decoded here.
  Module.glowpikePictures = {
    /** `upload()` run under WebGL's unpack state for pixels as the file has them (not flipped, not
     *  premultiplied, no colour conversion); the context's own state is put back after. */
    asStored(gl, upload) {
      const flip = gl.getParameter(gl.UNPACK_FLIP_Y_WEBGL);
      const premultiply = gl.getParameter(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL);
      const conversion = gl.getParameter(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      try {
        return upload();
      } finally {
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);
        gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, conversion);
      }
    },
    /** Decodes a picture as the loader does (for tests: then `pixels` reads it back). */
    decode: (file, bytes) => decodePicture(file, bytes),
    /** Its pixels into heap[out...]: 1 when they are there. */
    pixels(heap, at, size, out, width, height) {
      const entry = find(heap.subarray(at, at + size));
      if (!entry) return 0;
      const state = ready(entry, width, height);
      if (state !== 1) return state;
      const started = performance.now();
      const ok = readback(entry.source, heap.subarray(out, out + width * height * 4));
      stats.pictureReadbackMs = (stats.pictureReadbackMs || 0) + performance.now() - started;
      return ok ? 1 : -1;
    },
    /** A handle above 0 by which the engine keeps the picture for an upload (`source`), until it
     *  lets go of it (`release`). */
    hold(heap, at, size, width, height) {
      const entry = find(heap.subarray(at, at + size));
      if (!entry) return 0;
      const state = ready(entry, width, height);
      if (state !== 1) return state;
      held.set(nextHandle, entry);
      entry.holds += 1;
      return nextHandle++;
    },
    source: (handle) => (held.get(handle) || {}).source || null,
    /** The bitmap of rows [first, first + rows) of a held picture, for a band of its upload: null
     *  while the browser crops it, undefined where it cannot (an image element, which no crop
     *  keeps unpremultiplied; a crop that failed). */
    band(handle, first, rows) {
      const entry = held.get(handle);
      const source = entry && entry.source;
      if (!source || !source.close || first < 0 || rows <= 0 || first + rows > source.height) return undefined;
      entry.bands = entry.bands || new Map();
      const band = cropBand(entry, first, rows);
      for (let k = 1, at = first + rows; k <= BANDS_AHEAD && at < source.height; ++k, at += rows)
        cropBand(entry, at, Math.min(rows, source.height - at));
      return band.failed ? undefined : band.bitmap;
    },
    /** Rows [first, first + rows) of the picture are in a GPU texture (`texture` of `gl`, drawn
     *  without blending when `opaque`); with its last rows, its bitmap goes once the engine lets go. */
    uploaded(handle, gl, texture, opaque, ms, first, rows) {
      const entry = held.get(handle);
      if (!entry) return;
      const { width, height } = entry.source;
      if (rows < height) {
        const band = entry.bands && entry.bands.get(first);
        if (band && band.bitmap) band.bitmap.close();
        if (entry.bands) entry.bands.delete(first);
        stats.pictureBands = (stats.pictureBands || 0) + 1;
        stats.pictureBandMaxMs = Math.max(stats.pictureBandMaxMs || 0, ms);
      }
      stats.pictureUploadMs = (stats.pictureUploadMs || 0) + ms;
      if (first + rows < height) return;
      entry.uploaded = true;
      stats.pictureUploads = (stats.pictureUploads || 0) + 1;
      this.textures.push({ file: entry.file, gl, texture, opaque, width, height });
    },
    release(handle) {
      const entry = held.get(handle);
      held.delete(handle);
      if (!entry || --entry.holds > 0) return;
      if (entry.uploaded) letGo(entry);
      else dropBands(entry); // let go before its last band
    },
    /** The textures filled from bitmaps, for tests to read back. */
    textures: [],
  };
  /** Puts the pictures of the first frame in place once they are decoded, before main runs. */
  function placePictures() {
    Module.addRunDependency('glowpike-pictures');
    Promise.all(decoding).then(() => {
      for (const name of NAMES) {
        if (!PICTURES.has(name)) continue;
        const at = pathOf(name);
        FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
        FS.writeFile(at, done[name]);
      }
      Module.removeRunDependency('glowpike-pictures');
    });
  }
  /** A late file in place, a picture once the browser has decoded it. */
  async function arrive(file, bytes) {
    if (PICTURES.has(file)) await decodePicture(file, bytes);
    place(file, bytes);
  }

  // --- the resources after the first frame -----------------------------------------------------
  const pending = new Set(); // filled by useSet
  let lateQueue = null;
  /** Puts a late resource in place. Until then a scene that wants it draws the engine's
   *  placeholder (the order below makes that rare: play's first sabers come first). */
  function place(file, bytes) {
    if (!pending.delete(file)) return;
    const at = pathOf(file);
    FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
    FS.writeFile(at, bytes);
  }
  /** Tells the engine that a late file is in place. */
  function announce(file) {
    const name = engineName[file] || file;
    if (name.startsWith('audio/')) Module._glowpike_file_arrived();
    // A picture drawn from its early copy (the sprite sheet), or from another set than the one
    // for the frame, shows its own pixels from now on.
    else if (name.endsWith('.png')) Module.ccall('glowpike_picture_arrived', null, ['string'], [name]);
  }
  async function loadLate(files) {
    const order = files || Module.UTF8ToString(Module._glowpike_late_order()).split(',').map(fileFor)
      .filter((f) => pending.has(f));
    for (const f of pending) if (!order.includes(f)) order.push(f);
    for (const file of order) {
      if (!pending.has(file)) continue;
      for (let attempt = 0; ; ++attempt) {
        try {
          await fetchAndArrive(file);
          await glowpikeNextTask(); // the engine's part in a task apart from the file's arrival
          announce(file);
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
  // The files the next start's launch will wait for, as the app's store said last: a return visit
  // fetches and decodes them beside the wasm, not after the app has started and asked (on a phone,
  // half a second later). Only a head start: the app still asks for what it needs.
  const LAUNCH_FILES = 'glowpike-launch-files';
  const early = new Map();
  function fetchEarly() {
    let files = [];
    try {
      files = JSON.parse(localStorage.getItem(LAUNCH_FILES) || '[]');
    } catch (e) {
      files = []; // no storage here (a private window), or not ours
    }
    for (const file of Array.isArray(files) ? files : []) {
      if (typeof file !== 'string' || !pending.has(file) || early.has(file)) continue;
      const got = download(file).then(async (bytes) => {
        if (PICTURES.has(file)) await decodePicture(file, bytes);
        return bytes;
      });
      got.catch(() => {});
      early.set(file, got);
    }
  }
  function rememberLaunchFiles(files) {
    try {
      if (files.length) localStorage.setItem(LAUNCH_FILES, JSON.stringify(files));
      else localStorage.removeItem(LAUNCH_FILES);
    } catch (e) {
      // Not kept: the next start asks as this one did.
    }
  }
  /** A late file downloaded and in place, from its head start if it had one. */
  async function fetchAndArrive(file) {
    const ahead = early.get(file);
    early.delete(file);
    if (ahead) {
      try {
        place(file, await ahead);
        return;
      } catch (e) {
        // Its head start failed: downloaded again below.
      }
    }
    await arrive(file, await download(file));
  }
  function fetchBeforeLaunch(file) {
    failed = null;
    failedWaits.delete(file);
    show();
    fetchAndArrive(file).then(() => {
      launchWaits.delete(file);
      if (launchWaits.size === 0) Module._glowpike_launch();
    }, (e) => {
      failed = `Glowpike could not be downloaded: ${e.message}. Check the connection and retry.`;
      failedWaits.add(file);
      retryWith = () => [...failedWaits].forEach(fetchBeforeLaunch);
      paint();
    });
  }
  Module.glowpikeLoader = {
    /** Whether a resource is in place; if not, it is fetched and the app launched once every file
     *  asked for so is in. */
    has(name) {
      const file = fileFor(name);
      if (!pending.has(file)) return 1;
      if (!launchWaits.has(file)) {
        launchWaits.add(file);
        total += build.bytes[file];
        NAMES.push(file);
        fetchBeforeLaunch(file);
      }
      return 0;
    },
    /** The pictures the next start's launch will wait for (engine names, comma-separated). */
    launchFiles(names) {
      rememberLaunchFiles(names ? names.split(',').map(fileFor) : []);
    },
  };

  // A frame that now needs another set (a rotation, a resized window, another pixel ratio) gets that
  // set's pictures after what is on its way; until they arrive the engine draws from the set it has.
  let setQueue = Promise.resolve();
  function artForFrame() {
    if (!lateQueue) return;
    const set = setFor(frameHeight());
    if (stats.artSetsFetched.includes(set) || !SETS[set]) return;
    stats.artSetsFetched.push(set);
    const files = Object.values(art(set)).filter((f) => !done[f]);
    for (const f of files) pending.add(f);
    setQueue = setQueue.then(() => lateQueue).then(() => loadLate(files)).catch(() => {});
  }
  window.addEventListener('resize', () => artForFrame());

  /** The sets the service worker keeps for this build (its record), or null when it says none. */
  async function keptSets() {
    if (!window.caches || !navigator.serviceWorker || !navigator.serviceWorker.controller) return null;
    try {
      const hit = await caches.match('glowpike-sets', { cacheName: 'glowpike-' + build.id });
      return hit ? (await hit.json()).map(String) : null;
    } catch (e) {
      return null;
    }
  }
  /** An installed app whose frame needs a set it never fetched starts from one it keeps (the
   *  engine resizes it), with no download before its first frame and offline too; the frame's own
   *  set follows after the first frame. */
  function startFromKept(kept) {
    const have = (kept || []).filter((h) => SETS[h]).map(Number).sort((a, b) => a - b);
    if (!have.length || have.includes(Number(SET))) return;
    const height = Number(SET);
    useSet(String(have.find((x) => x >= height) || have[have.length - 1]));
  }

  function start() {
    mark('glowpike-downloaded');
    // The bar shows it all came in before it says the app starts.
    if (showing) cancelAnimationFrame(showing);
    showing = 0;
    paint();
    text.textContent = shown.text = 'Starting…';
    Module.locateFile = (name) => build.files[name] || name;
    Module.getPreloadedPackage = () => done['glowpike.data'].buffer;
    Module.preRun.push(placePictures);
    Module.instantiateWasm = (imports, ready) => {
      wasmModule
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => {
          mark('glowpike-instantiated');
          ready(instance, module);
        }))
        .catch((e) => Module.onAbort(String(e)));
      return {};
    };
    // The app's script from its bytes as a file of its own: the browser compiles it off this thread
    // and runs it in a task of its own, not in the microtask that got the last file. Where such a
    // script cannot load, it runs from its text.
    const url = URL.createObjectURL(new Blob([done['glowpike.js']], { type: 'text/javascript' }));
    const script = document.createElement('script');
    script.onload = () => URL.revokeObjectURL(url);
    script.onerror = () => {
      URL.revokeObjectURL(url);
      const inline = document.createElement('script');
      inline.text = new TextDecoder().decode(done['glowpike.js']);
      document.body.appendChild(inline);
    };
    script.src = url;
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
    stats.firstFrameFiles = stats.downloaded.slice();
    // The web manifest matters only to an install: named in the markup, it was fetched at a high
    // priority as the page started, beside the downloads the first frame waits for.
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = build.files['manifest.webmanifest'];
    document.head.appendChild(manifest);
    // The worker after the late files, so that it finds them kept and downloads nothing twice.
    lateQueue = loadLate().catch(() => {}).then(() => {
      // A frame that changed while the first files came in may need another set.
      artForFrame();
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
    Promise.all([keptSets(), Module.glowpikeLaidOut]).then(([kept]) => {
      useSet(setFor(frameHeight()));
      startFromKept(kept);
      const all = fetchAll();
      glowpikeNextTask().then(fetchEarly); // after the wasm's download has begun
      return all;
    }).catch(() => {});
    // The probe (and the readback's WebGL context) while the files download, not after.
    if (PICTURES.size) decodeMethod();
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
