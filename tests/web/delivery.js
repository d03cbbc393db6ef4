// How the site is delivered: the host's encodings and cache policy, and the service worker's
// builds kept whole through a link that drops, a 503 and a network that never answers.
// Registered by run.js: require('./delivery.js')({ site }).
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');
const h = require('./harness.js');
const { startHost, startProxy } = require('./delivery-server.js');

const repo = path.resolve(__dirname, '../..');
const readBuild = (site) => JSON.parse(fs.readFileSync(path.join(site, 'build.json'), 'utf8'));

/** A GET of `url`, its path sent as written (no client-side resolving of dot segments). */
function get(url, headers = {}) {
  const m = /^http:\/\/([^/:]+):(\d+)(\/.*)$/.exec(url);
  return new Promise((resolve, reject) => {
    const req = http.get({ host: m[1], port: Number(m[2]), path: m[3], headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.setTimeout(20000, () => req.destroy(new Error('no answer from ' + url)));
    req.on('error', reject);
  });
}

function decode(res) {
  const coding = res.headers['content-encoding'];
  if (coding === 'br') return zlib.brotliDecompressSync(res.body);
  if (coding === 'gzip') return zlib.gunzipSync(res.body);
  return res.body;
}

/** Another build of the same app (its page script changed by a comment), packaged as the build does. */
function anotherBuild(site, dir) {
  const build = readBuild(site);
  const app = path.join(dir, 'app');
  const late = path.join(dir, 'late');
  const pictures = path.join(dir, 'pictures');
  const early = path.join(dir, 'early');
  const lateFiles = new Set(Object.values(build.sets).flatMap((s) => s.late));
  for (const [logical, name] of Object.entries(build.files)) {
    if (logical === 'manifest.webmanifest') continue;
    const picture = build.pictures.includes(logical);
    // A resource by its place in the app's folder, in the folder package.py takes it from.
    const place = build.place[logical];
    const to = !place ? path.join(app, logical)
      : path.join(logical.startsWith('first/') ? early : lateFiles.has(logical) ? late : pictures,
                  picture ? place.replace(/\.png$/, '.webp') : place);
    fs.mkdirSync(path.dirname(to), { recursive: true });
    fs.copyFileSync(path.join(site, name), to);
  }
  // The page script and the loader changed by a comment; the wasm by a custom section ("b").
  fs.appendFileSync(path.join(app, 'glowpike-page.js'), '\n// another build\n');
  fs.appendFileSync(path.join(app, 'glowpike.js'), '\n// another build\n');
  fs.appendFileSync(path.join(app, 'glowpike.wasm'), Buffer.from([0, 2, 1, 0x62]));
  const out = path.join(dir, 'site');
  execFileSync('python3', [path.join(repo, 'hosts/web/package.py'), '--app', app, '--page', path.join(repo, 'hosts/web'),
                           '--pictures', pictures, '--early', early, '--late', late, '--site', out], { timeout: 600000, stdio: ['ignore', 'ignore', 'inherit'] });
  return out;
}

module.exports = function register({ site }) {
  test('the site: every file named by its content, each copy decoding to it, the page naming only its build', () => {
    const build = readBuild(site);
    for (const [logical, name] of Object.entries(build.files)) {
      const bytes = fs.readFileSync(path.join(site, name));
      const hash = crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 10);
      // A picture is the WebP the engine knows by its PNG name, sent as it is.
      const picture = build.pictures.includes(logical);
      const flat = build.late.includes(logical) || picture ? 'res-' + logical.replace(/\//g, '-') : logical;
      assert.equal(name, (picture ? flat.replace(/\.png$/, '.webp') : flat).replace(/(\.[^.]+)$/, `.${hash}$1`));
      if (picture) {
        assert.deepEqual([bytes.toString('latin1', 0, 4), bytes.toString('latin1', 8, 12)], ['RIFF', 'WEBP'], name);
        assert.ok(!fs.existsSync(path.join(site, name + '.br')) && !fs.existsSync(path.join(site, name + '.gz')), name);
      }
      assert.equal(bytes.length, build.bytes[logical]);
      for (const [ext, unpack] of [['.br', zlib.brotliDecompressSync], ['.gz', zlib.gunzipSync]]) {
        if (fs.existsSync(path.join(site, name + ext))) {
          assert.ok(unpack(fs.readFileSync(path.join(site, name + ext))).equals(bytes), name + ext);
        }
      }
    }
    // Every picture the engine loads comes as WebP, in each art set (the master's for 1920-pixel
    // frames, and one for 720 and 1280): the sprite sheet's early copy (mostly transparent) before
    // the first frame, its full picture after it. No picture is packed beside the assets; each
    // set's sizes.txt is.
    assert.deepEqual(Object.keys(build.sets).sort(), ['1280', '1920', '720']);
    for (const [height, set] of Object.entries(build.sets)) {
      const prefix = height === '1920' ? '' : `sets/${height}/`;
      for (const picture of ['png/textures.png', 'png/background.png', 'fonts/font1_0.png', 'png/sabers/yoda.png']) {
        assert.equal(set.art[picture], prefix + picture, height);
        assert.ok(build.pictures.includes(prefix + picture), prefix + picture);
        assert.equal(build.place[prefix + picture], (prefix ? prefix + 'res/' : 'res/') + picture);
      }
      assert.deepEqual(set.first, [`first/${prefix}png/textures.png`, `${prefix}fonts/font1_0.png`, `${prefix}png/background.png`]);
      assert.ok(set.late.includes(`${prefix}png/textures.png`) && set.late.includes('audio/start.mp3'), height);
      // The early copy holds the quiz's frames alone.
      assert.ok(build.bytes[`first/${prefix}png/textures.png`] < build.bytes[`${prefix}png/textures.png`] / 4, height);
    }
    assert.ok(build.late.includes('png/textures.png'));
    const script = fs.readFileSync(path.join(site, build.files['glowpike.js']), 'latin1');
    // (minified: the keys may have lost their quotes)
    const packed = (script.match(/\bfilename"?: ?"[^"]*"/g) || []).map((f) => f.replace(/.*"([^"]*)"$/, '$1'));
    assert.deepEqual(packed.filter((f) => /\.(png|webp)$/.test(f)), []);
    assert.deepEqual(packed.filter((f) => f.startsWith('/app/sets/')).sort(), ['/app/sets/1280/sizes.txt', '/app/sets/720/sizes.txt']);
    for (const big of ['glowpike.js', 'glowpike.wasm', 'glowpike.data']) {
      assert.ok(fs.existsSync(path.join(site, build.files[big] + '.br')), big + ' has no .br copy');
    }
    // The home-screen icons at their sizes; the maskable one and Apple's fill their corners.
    const manifest = JSON.parse(fs.readFileSync(path.join(site, build.files['manifest.webmanifest']), 'utf8'));
    for (const [logical, size, opaqueCorner] of [['icon-192.png', 192, false], ['icon-512.png', 512, false],
                                                 ['icon-maskable-512.png', 512, true], ['apple-touch-icon.png', 180, true]]) {
      const png = fs.readFileSync(path.join(site, build.files[logical]));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[25]], [size, size, 6], logical);
      const idat = [];
      for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at)) {
        if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + png.readUInt32BE(at)));
      }
      // The first pixel of the first row reads as stored under every filter type.
      assert.equal(zlib.inflateSync(Buffer.concat(idat))[4] === 255, opaqueCorner, logical + "'s corner");
    }
    assert.deepEqual(manifest.icons.map((i) => [i.src, i.sizes, i.purpose]), [
      [build.files['icon-192.png'], '192x192', 'any'], [build.files['icon-512.png'], '512x512', 'any'],
      [build.files['icon-maskable-512.png'], '512x512', 'maskable'], [build.files['icon.svg'], 'any', 'any']]);
    const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    assert.match(page, /<meta name="description" content="[^"]{40,}">/);
    assert.match(page, new RegExp(`<link rel="apple-touch-icon" href="${build.files['apple-touch-icon.png']}">`));
    const named = [...page.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
    assert.ok(named.length >= 3);
    for (const n of named) assert.ok(Object.values(build.files).includes(n), `index.html names ${n}`);
    // The worker carries its build (minified, the object's keys lose their quotes).
    assert.match(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'), new RegExp(`\\bBUILD=\\{.*"?id"?:"${build.id}"`));
    // The page's scripts and the worker are shipped minified, each naming a source map beside it,
    // under its content's hash, that holds the script as written.
    for (const [logical, name] of [['glowpike-page.js', build.files['glowpike-page.js']],
                                   ['glowpike-loader.js', build.files['glowpike-loader.js']], ['sw.js', 'sw.js']]) {
      const shipped = fs.readFileSync(path.join(site, name), 'utf8');
      const source = fs.readFileSync(path.join(repo, 'hosts/web', logical), 'utf8');
      const m = /\n\/\/# sourceMappingURL=(\S+)\n$/.exec(shipped);
      assert.ok(m, logical + ' names no source map');
      // No comments and no indented lines: minified (the worker's build is most of its bytes).
      assert.ok(!/\/\/ |\n\s+\S/.test(shipped.slice(0, m.index)), `${logical} is not minified`);
      const mapBytes = fs.readFileSync(path.join(site, m[1]));
      const hash = crypto.createHash('sha256').update(mapBytes).digest('hex').slice(0, 10);
      assert.equal(m[1], `${logical}.${hash}.map`);
      const sourceMap = JSON.parse(mapBytes);
      assert.deepEqual([sourceMap.version, sourceMap.sources], [3, [logical]]);
      if (logical === 'sw.js') assert.ok(sourceMap.sourcesContent[0].includes(`"id":"${build.id}"`));
      else assert.equal(sourceMap.sourcesContent[0], source);
      assert.ok(sourceMap.mappings.length > 100);
    }
  });

  test('the wasm names its source map, served beside it by its hash, whose every offset is in the code it ships', () => {
    const build = readBuild(site);
    const wasm = fs.readFileSync(path.join(site, build.files['glowpike.wasm']));
    const leb = (at) => {
      let n = 0, shift = 0, byte;
      do {
        byte = wasm[at++];
        n += (byte & 0x7f) * 2 ** shift;
        shift += 7;
      } while (byte & 0x80);
      return [n, at];
    };
    const sections = [];
    for (let at = 8; at < wasm.length;) {
      const [size, body] = leb(at + 1);
      let name = null;
      if (wasm[at] === 0) {
        const [length, start] = leb(body);
        name = wasm.toString('utf8', start, start + length);
      }
      sections.push({ id: wasm[at], name, body, end: body + size });
      at = body + size;
    }
    // No names section (only DevTools wants names, and the map has them); the map's name last.
    assert.deepEqual(sections.filter((x) => x.id === 0).map((x) => x.name), ['sourceMappingURL']);
    const url = sections[sections.length - 1];
    const [length, start] = leb(url.body + 1 + 'sourceMappingURL'.length);
    const mapName = wasm.toString('utf8', start, start + length);
    const mapBytes = fs.readFileSync(path.join(site, mapName));
    assert.equal(mapName, `glowpike.wasm.${crypto.createHash('sha256').update(mapBytes).digest('hex').slice(0, 10)}.map`);
    // The worker never keeps it, so no user downloads it without opening DevTools.
    assert.ok(!Object.values(build.files).includes(mapName));
    assert.ok(!fs.readFileSync(path.join(site, 'sw.js'), 'utf8').includes(mapName));
    const sourceMap = JSON.parse(mapBytes);
    assert.equal(sourceMap.version, 3);
    for (const file of ['hosts/web/main.cpp', 'src/app/GameApp.cpp', 'engine/platform/src/sdl/MixOutput.cpp']) {
      const i = sourceMap.sources.indexOf(file);
      assert.ok(i >= 0, file + ' is not in the map');
      assert.equal(sourceMap.sourcesContent[i], fs.readFileSync(path.join(repo, file), 'utf8'), file);
    }
    sourceMap.sources.forEach((f, i) => assert.ok(!f.includes('..') && (sourceMap.sourcesContent[i] === null) === f.startsWith('/'), f));
    // A wasm map is one line of segments whose first field is the byte offset in the module: every
    // one of them is in the code section of the wasm shipped (a map of another link would not be).
    const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    const code = sections.find((x) => x.id === 10);
    let offset = 0, count = 0, lo = Infinity, hi = 0;
    for (const segment of sourceMap.mappings.split(',')) {
      let value = 0, shift = 0, i = 0;
      for (;; ++i) {
        const digit = B64.indexOf(segment[i]);
        value += (digit & 31) << shift;
        shift += 5;
        if (!(digit & 32)) break;
      }
      offset += value & 1 ? -(value >> 1) : value >> 1;
      lo = Math.min(lo, offset);
      hi = Math.max(hi, offset);
      ++count;
    }
    assert.ok(count > 50000, `${count} segments`);
    assert.ok(lo > code.body && hi < code.end, `offsets ${lo}-${hi}, code ${code.body}-${code.end}`);
  });

  test('the host: the copy the browser accepts, with its encoding, and a cache policy by name', async () => {
    const build = readBuild(site);
    const host = await startHost(site);
    try {
      const wasm = build.files['glowpike.wasm'];
      const raw = fs.readFileSync(path.join(site, wasm));
      const cases = [
        // [path, Accept-Encoding, encoding sent, Cache-Control]
        [wasm, 'gzip, deflate, br', 'br', 'public, max-age=31536000, immutable'],
        [wasm, 'gzip', 'gzip', 'public, max-age=31536000, immutable'],
        [wasm, 'br;q=0, gzip;q=0.5', 'gzip', 'public, max-age=31536000, immutable'],
        [wasm, '', undefined, 'public, max-age=31536000, immutable'],
        ['', 'br', 'br', 'no-cache'],
        ['index.html', 'identity', undefined, 'no-cache'],
        ['sw.js', 'gzip, br', 'br', 'no-cache'],
      ];
      for (const [rel, accept, coding, cache] of cases) {
        const res = await get(host.url + rel, accept ? { 'Accept-Encoding': accept } : {});
        const what = `${rel || '/'} with '${accept}'`;
        assert.equal(res.status, 200, what);
        assert.equal(res.headers['content-encoding'], coding, what);
        assert.equal(res.headers['cache-control'], cache, what);
        assert.equal(res.headers.vary, 'Accept-Encoding', what);
        assert.equal(Number(res.headers['content-length']), res.body.length, what);
        const want = rel === wasm ? raw : fs.readFileSync(path.join(site, rel || 'index.html'));
        assert.ok(decode(res).equals(want), what);
      }
      assert.equal((await get(host.url + wasm)).headers['content-type'], 'application/wasm');
      const page = await get(host.url, { 'Accept-Encoding': 'br' });
      assert.equal((await get(host.url, { 'Accept-Encoding': 'br', 'If-None-Match': page.headers.etag })).status, 304);
      // Only the site's files: no copy by its own name, nothing outside the folder.
      for (const rel of [wasm + '.br', '../CMakeCache.txt', '%2e%2e/CMakeCache.txt', '..%2fCMakeCache.txt', 'nothing.js']) {
        assert.equal((await get(host.url + rel)).status, 404, rel);
      }
    } finally {
      host.close();
    }
  });

  test('the loading screen: its bar and aria-valuenow follow the bytes, a failed download says so, and retry resumes', async () => {
    const build = readBuild(site);
    const host = await startHost(site);
    // Slow enough for many steps of the bar; the wasm fails first, then comes whole after a retry.
    const proxy = await startProxy({ bytesPerSecond: 400e3 });
    proxy.state.upstream = host;
    const wasm = new RegExp('^/' + build.files['glowpike.wasm'].replace(/\./g, '\\.') + '$');
    proxy.set([{ match: wasm, kind: '503' }]);
    const browser = await h.launchBrowser();
    const context = await browser.newContext({ viewport: { width: 412, height: 915 }, hasTouch: true });
    try {
      const page = await context.newPage();
      // Every state the loading screen shows, as it is written: the fill's transform, the value
      // announced, the line, and the fill's right end in the bar once its slide has ended.
      await page.addInitScript(() => {
        window.__loading = [];
        document.addEventListener('DOMContentLoaded', () => {
          const box = document.getElementById('loading');
          const fill = document.getElementById('loading-fill');
          const take = () => window.__loading.push({
            transform: fill.style.transform, now: box.getAttribute('aria-valuenow'),
            line: document.getElementById('loading-text').textContent, failed: box.classList.contains('failed'),
            retry: !document.getElementById('loading-retry').hidden, at: performance.now(),
          });
          new MutationObserver(take).observe(box, { attributes: true, childList: true, subtree: true, characterData: true });
        });
      });
      await page.goto(proxy.url);
      const failed = await page.waitForFunction(() => {
        const last = window.__loading[window.__loading.length - 1];
        return last && last.failed && last.retry ? last : null;
      }, null, { timeout: 60000 }).then((r) => r.jsonValue());
      assert.match(failed.line, /^Glowpike could not be downloaded: the server answered 503\. Check the connection and retry\.$/);
      assert.ok(Number(failed.now) < 100, failed.now);
      // The bar's right end is where the bytes are, once the other files are in and the slide has
      // settled (its transition is 0.2 s).
      await page.waitForFunction(() => performance.now() - window.__loading[window.__loading.length - 1].at > 700,
                                 null, { timeout: 60000 });
      const geometry = await page.evaluate(() => {
        const bar = document.getElementById('loading-bar').getBoundingClientRect();
        const fill = document.getElementById('loading-fill').getBoundingClientRect();
        return { part: (fill.right - bar.left) / bar.width, now: Number(document.getElementById('loading').getAttribute('aria-valuenow')),
                 layer: getComputedStyle(document.getElementById('loading-fill')).willChange };
      });
      assert.ok(Math.abs(geometry.part * 100 - geometry.now) <= 1, JSON.stringify(geometry));
      assert.equal(geometry.layer, 'transform');

      proxy.set([]);
      await page.click('#loading-retry');
      await h.waitLaunched(page);
      const states = await page.evaluate(() => window.__loading);
      const total = await page.evaluate(() => Module.glowpikeStats.loadBytes);
      const firstFailed = states.findIndex((s) => s.failed);
      const lastFailed = states.length - 1 - [...states].reverse().findIndex((s) => s.failed);
      const parts = (from, to) => states.slice(from, to).filter((s) => s.line.startsWith('Downloading ')).map((s) => {
        const at = /^translateX\((-?[0-9.]+)%\)$/.exec(s.transform);
        assert.ok(at, s.transform);
        const part = Number(at[1]) + 100;
        // The slide, the value announced and the line say the same part of the same total.
        assert.ok(Math.abs(part - Number(s.now)) <= 0.5, JSON.stringify(s));
        const [, got, of] = /^Downloading ([0-9.]+) of ([0-9.]+) MB$/.exec(s.line).map(Number);
        assert.equal(of, Number((total / 1e6).toFixed(1)), s.line);
        // The line rounds to 0.05 MB and the slide to 0.05 % of the total, each either way.
        assert.ok(Math.abs(got * 1e6 - (part / 100) * total) <= 0.05e6 + 0.0005 * total + 1, JSON.stringify(s));
        return s;
      });
      // Before the fault and after the retry the bar only grows.
      for (const run of [parts(0, firstFailed), parts(lastFailed + 1)]) {
        const values = run.map((s) => Number(s.now));
        assert.deepEqual(values, [...values].sort((x, y) => x - y));
      }
      // Many steps, ending full, before the launch took the screen away.
      const afterRetry = parts(lastFailed + 1);
      assert.ok(new Set(afterRetry.map((s) => s.now)).size >= 5, JSON.stringify(afterRetry.map((s) => s.now)));
      const starting = states.slice(lastFailed + 1).find((s) => s.line === 'Starting…');
      assert.deepEqual([starting.now, starting.transform], ['100', 'translateX(0%)']);
      assert.equal(await page.evaluate(() => document.getElementById('loading')), null);
    } finally {
      await browser.close();
      proxy.close();
      host.close();
    }
  });

  test('an update over a link that drops, a 503 and a silent network: each start runs one whole build', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-update-'));
    const a = readBuild(site);
    const siteB = anotherBuild(site, dir);
    const b = readBuild(siteB);
    assert.notEqual(a.id, b.id);
    for (const f of ['glowpike.js', 'glowpike.wasm']) assert.notEqual(a.files[f], b.files[f]);
    const hostA = await startHost(site);
    const hostB = await startHost(siteB);
    const proxy = await startProxy();
    proxy.state.upstream = hostA;
    const browser = await h.launchBrowser();
    const context = await browser.newContext({ viewport: { width: 412, height: 915 }, hasTouch: true });
    try {
      /** The build the page runs, after checking it launched on files of that build alone. */
      const running = async (page) => {
        await h.waitLaunched(page);
        const seen = await page.evaluate(() => ({
          id: window.GLOWPIKE_BUILD.id,
          files: performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.slice(1))
            .filter((n) => /\.[0-9a-f]{10}\./.test(n)),
        }));
        page.lastWorker = await page.evaluate(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          const nav = performance.getEntriesByType('navigation')[0];
          return `caches ${(await caches.keys()).join()}, worker ${r && r.active ? r.active.state : 'none'}, ` +
                 `controlled ${!!navigator.serviceWorker.controller}, page from the worker ${nav.workerStart > 0}, ` +
                 `${nav.transferSize} bytes on the wire`;
        });
        const build = seen.id === a.id ? a : seen.id === b.id ? b : null;
        assert.ok(build, 'an unknown build ' + seen.id);
        for (const f of seen.files) assert.ok(Object.values(build.files).includes(f), `${f} is not of build ${seen.id}`);
        await h.waitVirtual(page, 0.3);
        return seen.id;
      };
      /** Polls `fn` in the page until it yields true (for two minutes). */
      const until = (page, what, fn, arg) => h.tabOf(page).waitFor(fn, arg, 120000, what);
      // A navigation while a worker activates waits for it: the tests wait for the end instead.
      const settled = (page) => until(page, 'a worker activated and none installing', async () => {
        const r = await navigator.serviceWorker.getRegistration();
        return !!(r && r.active && r.active.state === 'activated' && !r.installing && !r.waiting);
      });
      /** A reload that has certainly replaced the document. */
      const reload = async (page) => {
        const before = await page.evaluate(() => performance.timeOrigin);
        await page.reload({ timeout: 120000 });
        await page.waitForFunction((t) => performance.timeOrigin !== t, before, { timeout: 120000 });
      };

      /** The files of `build` kept in its cache, by logical name, and the record of its sets. */
      const kept = async (page, build) => {
        const { names, record } = await page.evaluate(async (id) => {
          const cache = await caches.open('glowpike-' + id);
          const hit = await cache.match('glowpike-sets');
          return { names: (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)), record: hit ? await hit.json() : null };
        }, build.id);
        const logical = Object.keys(build.files).filter((f) => names.includes(build.files[f])).sort();
        return { logical, record };
      };
      /** The common files of `build` (of no art set) and those of the sets named. */
      const filesOf = (build, sets) => {
        const of = (s) => [...s.first, ...s.late, ...Object.values(s.art)];
        const inSets = new Set(Object.values(build.sets).flatMap(of));
        return [...new Set([...Object.keys(build.files).filter((f) => !inSets.has(f)), ...sets.flatMap((h) => of(build.sets[h]))])].sort();
      };
      const times = (name) => proxy.state.seen.filter((p) => p === '/' + name).length;

      // A first visit at 915 pixels high (the set for 1280) keeps the common files and that set.
      const page = await h.openApp(context, proxy.url);
      assert.equal(await running(page), a.id);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 120000 });
      await until(page, 'the first build kept', async (id) => !!(await caches.match('./', { cacheName: 'glowpike-' + id })), a.id);
      assert.deepEqual(await kept(page, a), { logical: filesOf(a, ['1280']), record: ['1280'] });
      // Each kept file was downloaded once (the worker took the page's copies); the other sets' not at all.
      for (const logical of Object.keys(a.files).filter((n) => !/icon|manifest/.test(n))) {
        assert.equal(times(a.files[logical]), filesOf(a, ['1280']).includes(logical) ? 1 : 0, logical);
      }
      // A frame that needs another set (720) gets it on demand, and the worker keeps it: once each.
      await page.setViewportSize({ width: 412, height: 640 });
      await until(page, 'the set for 720 recorded', async (id) => {
        const hit = await caches.match('glowpike-sets', { cacheName: 'glowpike-' + id });
        return !!hit && (await hit.json()).includes('720');
      }, a.id);
      assert.deepEqual(await kept(page, a), { logical: filesOf(a, ['1280', '720']), record: ['1280', '720'] });
      for (const logical of filesOf(a, ['720'])) assert.equal(times(a.files[logical]), 1, logical);
      await page.setViewportSize({ width: 412, height: 915 });

      proxy.state.upstream = hostB;
      const only = (name) => new RegExp('^/' + name.replace(/\./g, '\\.') + '$');
      // The worker keeps what it verified of the new build, so each fault is on the next file of
      // it that differs from the old one (the worker fetches them in this order, the page last).
      const fault = (f, kind) => [[{ match: only(b.files[f]), kind }], '/' + b.files[f]];
      const steps = [
        // [what, faults, the path the new build's worker must have asked for]
        ['a link that drops in the page script', ...fault('glowpike-page.js', 'drop')],
        ['a 503 on the loader', ...fault('glowpike.js', '503')],
        ['a link that drops in the wasm', ...fault('glowpike.wasm', 'drop')],
        ['a 503 on the page', [{ match: /^\/(index\.html)?$/, kind: '503' }], '/'],
        ['a network that never answers', [{ match: /./, kind: 'hang' }], null],
      ];
      for (const [what, faults, probe] of steps) {
        await t.test(what, async () => {
          proxy.set(faults);
          proxy.state.seen = [];
          const before = await page.evaluate(async () => (await caches.keys()).join());
          await reload(page);
          assert.equal(await running(page), a.id);
          if (!probe) return;
          // The new build was tried in the background and, broken, left unused.
          const deadline = Date.now() + 120000;
          while (!proxy.state.seen.includes(probe)) {
            assert.ok(Date.now() < deadline, `the new build's worker never asked for ${probe}`);
            await page.waitForTimeout(200);
          }
          await settled(page);
          await reload(page);
          assert.equal(await running(page), a.id);
        });
      }
      // Offline, the kept build starts.
      proxy.set([]);
      proxy.state.offline = true;
      await reload(page);
      assert.equal(await running(page), a.id);
      proxy.state.offline = false;

      // With the link whole again the new build arrives in the background and runs from the next start.
      proxy.state.seen = [];
      await reload(page);
      assert.equal(await running(page), a.id);
      await until(page, 'only the new build kept', async (id) => (await caches.keys()).join() === 'glowpike-' + id, b.id);
      const seenSinceUpdate = proxy.state.seen.slice();
      await settled(page);
      // The new build runs from the very next start, online and then offline, with only its own
      // set in the cache: nothing of the old build comes back.
      // It fetched the sets the old cache held and no other.
      assert.deepEqual(await kept(page, b), { logical: filesOf(b, ['1280', '720']), record: ['1280', '720'] });
      for (const logical of Object.keys(b.files).filter((f) => !filesOf(b, ['1280', '720']).includes(f))) {
        assert.ok(!seenSinceUpdate.includes('/' + b.files[logical]), logical);
      }
      // Offline at a height whose set was never fetched (1920), it starts from a set it keeps.
      for (const [offline, height] of [[false, 915], [true, 915], [true, 1500]]) {
        await page.setViewportSize({ width: 412, height });
        proxy.state.offline = offline;
        proxy.state.seen = [];
        await reload(page);
        const ran = await running(page);
        const where = `${offline ? 'offline' : 'online'}: ${page.lastWorker}; asked the network for ${proxy.state.seen.join(' ') || 'nothing'}`;
        assert.equal(ran, b.id, 'the first start after the update ran the old build, ' + where);
        assert.equal(await page.evaluate(async () => (await caches.keys()).join()), 'glowpike-' + b.id, where);
      }
    } finally {
      await browser.close();
      proxy.close();
      hostA.close();
      hostB.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
};
