// The pictures as WebP, decoded by the browser: their pixels reach the engine exactly, the first
// screen looks as on the desktop, and a picture the browser cannot decode is a placeholder.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('./harness.js');

/** A PNG of `rgba` (width x height RGBA). */
function png(width, height, rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; ++y) rgba.copy(raw, y * (1 + width * 4) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** Every alpha from 0 to 255 under colours that change from pixel to pixel: what a premultiplied
 *  round trip would round away at low alpha. */
function fixture() {
  const width = 256, height = 32;
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      rgba[i] = (x * 7 + y * 31) & 255;
      rgba[i + 1] = (255 - y * 8 + x * 3) & 255;
      rgba[i + 2] = (x * 13 + y * 29) & 255;
      rgba[i + 3] = (x + y * 97) & 255;
    }
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-webp-'));
  try {
    fs.writeFileSync(path.join(dir, 'f.png'), png(width, height, rgba));
    execFileSync('cwebp', ['-quiet', '-lossless', '-exact', path.join(dir, 'f.png'), '-o', path.join(dir, 'f.webp')],
                 { timeout: 60000, killSignal: 'SIGKILL' });
    return { width, height, rgba, webp: fs.readFileSync(path.join(dir, 'f.webp')) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** The native build's screenshot of a fresh first run after `seconds`, at the engine's view. */
function desktopShot(ctx, seconds, name) {
  const { width, height } = ctx.view;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-web-'));
  try {
    fs.writeFileSync(path.join(dir, 'quiz.txt'), `launch\nwait ${seconds}\nshot ${name}\n`);
    execFileSync(ctx.glowpike, ['--script', path.join(dir, 'quiz.txt'), '--data-dir', dir, '--screen', `${width}x${height}`,
                                '--shots', ctx.out],
                 { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'ignore', 'pipe'],
                   timeout: 120000, killSignal: 'SIGKILL' });
    return fs.readFileSync(path.join(ctx.out, name));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const magenta = (tab, shot) => tab.evaluate(async (b64) => {
  const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
  const c = document.createElement('canvas');
  c.width = img.width;
  c.height = img.height;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, img.width, img.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] < 60 && d[i + 2] > 200) ++n;
  return n;
}, shot.toString('base64'));

const tests = [];

tests.push({ name: 'a WebP decoded by the browser reaches the engine with the exact pixels, at every alpha', async run(ctx) {
  const tab = (ctx.state.tab = await h.openApp(await ctx.session({ keep: true }), ctx.url));
  const f = fixture();
  const got = await tab.evaluate(async ([b64, width, height]) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    await Module.glowpikePictures.decode('fixture', bytes);
    // The engine's heap as the decoder hands it over: the file's bytes, then room for the pixels.
    const heap = new Uint8Array(bytes.length + width * height * 4);
    heap.set(bytes);
    const result = Module.glowpikePictures.pixels(heap, 0, bytes.length, bytes.length, width, height);
    const wrongSize = Module.glowpikePictures.pixels(heap, 0, bytes.length, bytes.length, width, height - 1);
    const unknown = Module.glowpikePictures.pixels(heap, 1, bytes.length - 1, bytes.length, width, height);
    let s = '';
    for (const b of heap.subarray(bytes.length)) s += String.fromCharCode(b);
    const stats = Module.glowpikeStats;
    return { result, wrongSize, unknown, how: `${stats.pictureDecode} by ${stats.pictureReadback}`,
             clear: stats.pictureClearColours, pixels: btoa(s) };
  }, [f.webp.toString('base64'), f.width, f.height]);
  assert.deepEqual([got.result, got.wrongSize, got.unknown], [1, -1, 0]);
  const pixels = Buffer.from(got.pixels, 'base64');
  const off = { visible: [0, 0], clear: [0, 0] }; // [samples off, by at most]
  for (let i = 0; i < pixels.length; ++i) {
    const e = Math.abs(pixels[i] - f.rgba[i]);
    const where = off[f.rgba[(i & ~3) + 3] ? 'visible' : 'clear'];
    if (e) where[0] += 1;
    where[1] = Math.max(where[1], e);
  }
  console.log(`# ${ctx.name}: ${got.how}; where alpha > 0, ${off.visible[0]} samples off by at most ${off.visible[1]}; ` +
              `where alpha is 0, ${off.clear[0]} off by at most ${off.clear[1]}`);
  assert.match(got.how, /by webgl$/);
  assert.deepEqual(off.visible, [0, 0]);
  // WebKit's decoders keep no colour under a transparent pixel: the page says so, and it is the
  // only loss.
  assert.equal(got.clear, ctx.name !== 'webkit');
  if (got.clear) assert.deepEqual(off.clear, [0, 0]);
  else assert.ok(off.clear[0] > 0);
} });

tests.push({ name: 'the quiz drawn from WebP looks as the desktop draws it from PNG', async run(ctx) {
  const tab = ctx.state.tab;
  const build = await tab.evaluate(() => window.GLOWPIKE_BUILD);
  for (const picture of ['png/textures.png', 'png/background.png', 'fonts/font1_0.png']) {
    assert.ok(build.pictures.includes(picture) && build.files[picture].endsWith('.webp'), picture);
  }
  await h.waitVirtual(tab, 1.5);
  assert.deepEqual(tab.consoleText.filter((l) => /cannot (decode|read) image/.test(l)), []);
  const web = await tab.screenshot(path.join(ctx.out, `web-quiz-${ctx.name}.png`), '#canvas');
  const diff = await h.pictureDifference(tab, web, desktopShot(ctx, 1.5, `desktop-quiz-${ctx.name}.png`));
  console.log(`# quiz from WebP (${ctx.name}) vs desktop from PNG:`, JSON.stringify(diff));
  assert.deepEqual(diff.size, [ctx.view.width, ctx.view.height]);
  assert.ok(diff.mean < 4, `mean difference ${diff.mean} per channel`);
  assert.ok(diff.far < 0.04, `${diff.far} of the pixels differ by more than 48`);
  assert.equal(await magenta(tab, web), 0, 'no placeholder on the quiz');
} });

tests.push({ name: 'a picture the browser cannot decode is a placeholder, with a line naming it', async run(ctx) {
  // The background's bytes (of the art set for this frame) fail in the browser's decoder,
  // whichever way the page decodes them.
  const failing = await ctx.session({ init: [() => {
    const background = () => {
      const build = window.GLOWPIKE_BUILD;
      const set = window.Module && Module.glowpikeStats && Module.glowpikeStats.artSet;
      return set ? build.sets[set].art['png/background.png'] : 'png/background.png';
    };
    const broken = (blob) => blob instanceof Blob && window.GLOWPIKE_BUILD &&
                             blob.size === window.GLOWPIKE_BUILD.bytes[background()];
    const fail = () => Promise.reject(new DOMException('The source image cannot be decoded.', 'EncodingError'));
    const bitmap = window.createImageBitmap;
    window.createImageBitmap = function (what, ...rest) {
      return broken(what) ? fail() : bitmap.call(this, what, ...rest);
    };
    const urls = new Set();
    const objectUrl = URL.createObjectURL;
    URL.createObjectURL = (what) => {
      const url = objectUrl(what);
      if (broken(what)) urls.add(url);
      return url;
    };
    const decode = HTMLImageElement.prototype.decode;
    HTMLImageElement.prototype.decode = function () {
      return urls.has(this.src) ? fail() : decode.call(this);
    };
  }] });
  const tab = await h.openApp(failing, ctx.url);
  await h.waitVirtual(tab, 1.5);
  const [file, place] = await tab.evaluate(() => {
    const build = window.GLOWPIKE_BUILD;
    const f = build.sets[Module.glowpikeStats.artSet].art['png/background.png'];
    return [f, build.place[f]];
  });
  const lines = tab.consoleText.filter((l) => /background/.test(l));
  assert.ok(lines.some((l) => l.startsWith(`web : the browser could not decode ${file} `)), lines.join('\n'));
  assert.ok(lines.some((l) => l.includes(`cannot decode image file '/app/${place}': the browser could not decode it`)),
            lines.join('\n'));
  // The quiz runs on, the background's place holding the magenta checker.
  await h.tapDesign(tab, 135, 220);
  await h.waitTrace(tab, /^\d+\.\d{3} effect random[1-5]\.mp3$/);
  const shot = await tab.screenshot(path.join(ctx.out, `web-placeholder-${ctx.name}.png`), '#canvas');
  assert.ok((await magenta(tab, shot)) > 100, 'the placeholder is drawn');
} });

// A frame that never changes: no full screen at the first touch, and a mouse beside the touch
// screen, so no notice about the motion sensor takes the stage's height.
const FIXED_FRAME = () => {
  Object.defineProperty(Element.prototype, 'requestFullscreen', { value: undefined });
  const match = window.matchMedia.bind(window);
  window.matchMedia = (q) => (/any-pointer: fine/.test(q) ? { matches: true, media: q, addEventListener() {}, removeEventListener() {} }
                                                           : match(q));
};

// WebKitGTK's driver has no device pixel ratio, and its window stays within the private X
// server's 1200 pixels: it never has a frame the art is stored for.
tests.push({ name: 'the pictures uploaded from the browser\'s bitmaps hold the file\'s own pixels: the quiz\'s, the reloaded sheet, a late saber', engines: ['chromium', 'firefox'], async run(ctx) {
  // A frame of the art's own height (1920 pixels) on every screen (a square window: the screens'
  // shapes change only the width), so that the pictures are drawn at their size.
  const session = await ctx.session({ viewport: { width: 720, height: 720 }, scale: 8 / 3, init: [FIXED_FRAME] });
  ctx.server.hold = /^res-png-textures\./; // the sheet arrives after the first frame, and is reloaded
  let tab;
  try {
    tab = await h.openApp(session, ctx.url);
    await h.waitVirtual(tab, 1);
  } finally {
    ctx.server.release();
  }
  const sheetBytes = await tab.evaluate(() => window.GLOWPIKE_BUILD.bytes['png/textures.png']);
  await tab.waitFor((bytes) => FS.stat('/app/res/png/textures.png').size === bytes, sheetBytes, 30000);
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(tab, 135, 220);
    await h.waitVirtual(tab, 1);
  }
  await h.waitTrace(tab, /^\d+\.\d{3} event QuestionsDone$/);
  const before = tab.trace.length;
  await h.tapDesign(tab, 135, 70); // play, with the first saber (a late file)
  await h.waitTrace(tab, /^\d+\.\d{3} effect start\.mp3$/, before);
  await h.waitVirtual(tab, 1);
  // Each texture read back from the engine's own GL context, against the same file decoded anew and
  // read back by the page's other path (the one the engine uses for a picture it stores resized).
  const got = await tab.evaluate(async () => {
    const P = Module.glowpikePictures;
    const out = [];
    for (const t of P.textures) {
      const { gl, texture, width, height, file } = t;
      if (!gl.isTexture(texture)) continue; // replaced since (a new frame size)
      const framebuffer = gl.createFramebuffer();
      const previous = gl.getParameter(gl.FRAMEBUFFER_BINDING);
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      const texels = new Uint8Array(width * height * 4);
      const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
      if (complete) gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, texels);
      gl.bindFramebuffer(gl.FRAMEBUFFER, previous);
      gl.deleteFramebuffer(framebuffer);
      const bytes = new Uint8Array(await (await fetch(window.GLOWPIKE_BUILD.files[file])).arrayBuffer());
      await P.decode('check ' + file, bytes);
      const heap = new Uint8Array(bytes.length + width * height * 4);
      heap.set(bytes);
      const read = P.pixels(heap, 0, bytes.length, bytes.length, width, height);
      const want = heap.subarray(bytes.length);
      let off = 0, first = -1, clear = 0;
      for (let i = 0; i < want.length; ++i) {
        if (texels[i] === want[i]) continue;
        ++off;
        if (first < 0) first = i;
      }
      for (let i = 3; i < want.length; i += 4) if (want[i] === 0) ++clear;
      out.push({ file, width, height, opaque: t.opaque, complete, read, off, first, clear });
    }
    return { out, stats: { uploads: Module.glowpikeStats.pictureUploads, ms: Module.glowpikeStats.pictureUploadMs } };
  });
  console.log(`# ${ctx.name}: textures from bitmaps`, JSON.stringify(got));
  const files = got.out.map((t) => t.file);
  for (const f of ['png/background.png', 'fonts/font1_0.png', 'png/textures.png']) assert.ok(files.includes(f), f);
  assert.ok(files.some((f) => /^png\/sabers\//.test(f)), 'a late saber');
  for (const t of got.out) {
    assert.deepEqual([t.file, t.complete, t.read, t.off], [t.file, true, 1, 0], `${t.file}: first differing byte at ${t.first}`);
    // The background is lossy WebP, opaque by its header: drawn without blending. The rest keep
    // colour under transparent pixels (the art's bled edges), which the texture holds exactly.
    assert.equal(t.opaque, t.file === 'png/background.png', t.file);
    if (t.file !== 'png/background.png') assert.ok(t.clear > 0, `${t.file} has transparent pixels`);
  }
  assert.deepEqual(tab.consoleText.filter((l) => /cannot (decode|read) image/.test(l)), []);
} });

// The same frame of the art's own height as above (the pictures held, drawn at their size).
tests.push({ name: 'the late sheet goes up in bands over several tasks, drawn only once whole; its early copy until then', engines: ['chromium', 'firefox'], async run(ctx) {
  const session = await ctx.session({ viewport: { width: 720, height: 720 }, scale: 8 / 3, init: [FIXED_FRAME] });
  ctx.server.hold = /^res-png-textures\./;
  let tab;
  try {
    tab = await h.openApp(session, ctx.url);
    await h.waitVirtual(tab, 1);
    // Every upload into a texture and every draw from one, in order, with the task it came in (a
    // task's microtasks run once it is done).
    await tab.evaluate(() => {
      const gl = GLctx;
      const log = (window.glLog = []);
      let task = 0, open = false;
      const now = () => {
        if (!open) {
          open = true;
          ++task;
          queueMicrotask(() => { open = false; });
        }
        return task;
      };
      const bound = () => gl.getParameter(gl.TEXTURE_BINDING_2D);
      const sub = gl.texSubImage2D;
      gl.texSubImage2D = function (...a) {
        const source = a[a.length - 1];
        log.push({ op: 'up', task: now(), texture: bound(), y: a[3], rows: a.length === 7 && source ? source.height : a[5] });
        return sub.apply(this, a);
      };
      for (const name of ['drawArrays', 'drawElements']) {
        const draw = gl[name];
        gl[name] = function (...a) {
          log.push({ op: 'draw', task: now(), texture: bound() });
          return draw.apply(this, a);
        };
      }
    });
  } finally {
    ctx.server.release();
  }
  const sheet = (file) => file === 'png/textures.png';
  const early = (file) => /^first\/(.*\/)?png\/textures\.png$/.test(file);
  await tab.waitFor(() => Module.glowpikePictures.textures.some((t) => t.file === 'png/textures.png'), null, 60000);
  await h.waitVirtual(tab, 0.5);
  // Both sheets' textures against their files, decoded anew and read back by the page's other path.
  const got = await tab.evaluate(async () => {
    const P = Module.glowpikePictures;
    const find = (test) => P.textures.find((t) => new RegExp(test).test(t.file));
    const full = find('^png/textures\\.png$'), first = find('^first/(.*/)?png/textures\\.png$');
    const { gl, texture, width, height } = full;
    const framebuffer = gl.createFramebuffer();
    const previous = gl.getParameter(gl.FRAMEBUFFER_BINDING);
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    const texels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, texels);
    gl.bindFramebuffer(gl.FRAMEBUFFER, previous);
    gl.deleteFramebuffer(framebuffer);
    const bytes = new Uint8Array(await (await fetch(window.GLOWPIKE_BUILD.files[full.file])).arrayBuffer());
    await P.decode('check ' + full.file, bytes);
    const heap = new Uint8Array(bytes.length + width * height * 4);
    heap.set(bytes);
    const read = P.pixels(heap, 0, bytes.length, bytes.length, width, height);
    let off = 0;
    for (let i = 0; i < texels.length; ++i) if (texels[i] !== heap[bytes.length + i]) ++off;
    const index = (t) => (t === full.texture ? 'full' : first && t === first.texture ? 'early' : 'other');
    const log = window.glLog.map((e) => ({ ...e, texture: index(e.texture) }));
    return { height, read, off, earlyGone: !!first && !gl.isTexture(first.texture), log,
             bands: Module.glowpikeStats.pictureBands, bandMaxMs: Module.glowpikeStats.pictureBandMaxMs };
  });
  const log = got.log;
  const ups = log.map((e, i) => ({ ...e, i })).filter((e) => e.op === 'up' && e.texture === 'full');
  const tasks = [...new Set(ups.map((e) => e.task))];
  console.log(`# ${ctx.name}: the sheet's ${got.height} rows in ${ups.length} bands over ${tasks.length} tasks, ` +
              `the longest ${Number(got.bandMaxMs).toFixed(1)} ms`);
  assert.deepEqual([got.read, got.off], [1, 0], 'the full sheet\'s texture holds the file\'s pixels');
  // Bands one after another, covering the sheet once, each small, over several tasks.
  let next = 0;
  for (const u of ups) {
    assert.equal(u.y, next, `a band at row ${u.y}`);
    assert.ok(u.rows > 0 && u.rows <= 128, `a band of ${u.rows} rows`);
    next += u.rows;
  }
  assert.equal(next, got.height);
  assert.ok(tasks.length >= 4, `${tasks.length} tasks`);
  assert.ok(Math.max(...tasks.map((t) => ups.filter((u) => u.task === t).length)) <= ups.length / 3,
            'no task uploads most of it');
  // The early copy is drawn while the bands go up and none of the new texture; then only the new one.
  const first = ups[0].i, last = ups[ups.length - 1].i;
  const draws = (from, to, which) => log.slice(from, to).filter((e) => e.op === 'draw' && e.texture === which).length;
  assert.equal(draws(0, last, 'full'), 0, 'the new texture is drawn before its last band');
  assert.ok(draws(first, last, 'early') > 0, 'the early copy is drawn while the bands go up');
  assert.ok(draws(last, log.length, 'full') > 0, 'the full sheet is drawn once whole');
  assert.equal(draws(last, log.length, 'early'), 0, 'the early copy is drawn after the full sheet is in');
  assert.ok(got.earlyGone, 'the early copy\'s texture is deleted');
  assert.deepEqual(tab.consoleText.filter((l) => /cannot (decode|read) image/.test(l)), []);
} });

// The same frame of the art's own height as above (the pictures held, drawn at their size).
tests.push({ name: 'the first visit\'s pictures go up whole in launch tasks of their own, none in the first frame\'s task', engines: ['chromium', 'firefox'], async run(ctx) {
  // Every upload into the app's context and the start's marks, in order, with the task each came in
  // (a task's microtasks run once it is done), from before the page's scripts run.
  const LOG_UPLOADS = () => {
    const log = (window.glLog = []);
    let task = 0, open = false;
    const now = () => {
      if (!open) {
        open = true;
        ++task;
        queueMicrotask(() => { open = false; });
      }
      return task;
    };
    const textures = new Map();
    const textureOf = (gl) => {
      const t = gl.getParameter(gl.TEXTURE_BINDING_2D);
      if (!textures.has(t)) textures.set(t, textures.size);
      return textures.get(t);
    };
    for (const proto of [window.WebGL2RenderingContext, window.WebGLRenderingContext].filter(Boolean).map((c) => c.prototype)) {
      const sub = proto.texSubImage2D;
      proto.texSubImage2D = function (...a) {
        if (typeof GLctx !== 'undefined' && this === GLctx) {
          const source = a[a.length - 1];
          const [width, rows] = a.length === 7 && source ? [source.width, source.height] : [a[4], a[5]];
          log.push({ op: 'up', task: now(), texture: textureOf(this), y: a[3], width, rows });
        }
        return sub.apply(this, a);
      };
    }
    const mark = performance.mark.bind(performance);
    performance.mark = (name, ...rest) => {
      if (/^glowpike-/.test(name)) log.push({ op: 'mark', task: now(), name });
      return mark(name, ...rest);
    };
  };
  const session = await ctx.session({ viewport: { width: 720, height: 720 }, scale: 8 / 3, init: [FIXED_FRAME, LOG_UPLOADS] });
  const tab = await h.openApp(session, ctx.url);
  await h.waitVirtual(tab, 0.5);
  const got = await tab.evaluate(() => ({ log: window.glLog, launch: Module.glowpikeLaunchSteps,
                                          loadingAtLaunch: window.glowpikeLoadingAtLaunch }));
  const log = got.log;
  const markAt = (name) => log.findIndex((e) => e.op === 'mark' && e.name === name);
  const launch = markAt('glowpike-launch'), launched = markAt('glowpike-launched'), first = markAt('glowpike-first-frame');
  assert.ok(launch >= 0 && launched > launch && first > launched, JSON.stringify(log.filter((e) => e.op === 'mark')));
  const ups = log.slice(0, first + 1).map((e, i) => ({ ...e, i })).filter((e) => e.op === 'up');
  const tasks = [...new Set(ups.map((e) => e.task))];
  const pixels = (list) => list.reduce((n, u) => n + u.width * u.rows, 0);
  const biggest = Math.max(...tasks.map((t) => pixels(ups.filter((u) => u.task === t))));
  console.log(`# ${ctx.name}: ${ups.length} uploads (${pixels(ups)} pixels) over ${tasks.length} tasks, ` +
              `the most in one ${biggest} pixels; ${JSON.stringify(got.launch)}`);
  // The first screen's pictures (the background, the early sheet, the font page) all before the
  // page is told the app launched, each whole (a step takes on another picture while it has time
  // left, so how many share a step depends on the engine's speed).
  assert.ok(ups.length > 0, 'the first screen uploads its pictures');
  assert.deepEqual(ups.filter((u) => u.i < launch || u.i > launched).map((u) => u.i), [],
                   'every upload of the first screen comes in the launch\'s own steps');
  assert.deepEqual(ups.filter((u) => u.task === log[first].task), [], 'the first frame\'s task uploads nothing');
  assert.ok(got.launch.uploads >= tasks.length, JSON.stringify(got.launch));
  // Each texture once, whole (the pictures' own pixels are checked above); the background's 1920
  // rows among them.
  const rows = new Map();
  for (const u of ups) {
    assert.ok(!rows.has(u.texture) && u.y === 0, `an upload at row ${u.y} of texture ${u.texture}`);
    rows.set(u.texture, u.rows);
  }
  assert.ok([...rows.values()].includes(1920), JSON.stringify([...rows]));
} });

module.exports = { name: 'pictures as WebP, decoded by the browser', tests };
