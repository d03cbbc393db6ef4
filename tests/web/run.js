// The web app in a real browser (Debian's Chromium, headless, WebGL on SwiftShader), served
// from 127.0.0.1. One user's first run, then a return visit, on one browser profile:
//   node run.js --site DIR --glowpike BIN --out DIR
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] ? path.resolve(process.argv[i + 1]) : fallback;
}
const repo = path.resolve(__dirname, '../..');
const site = arg('--site', path.join(repo, 'build/web/site'));
const glowpike = arg('--glowpike', path.join(repo, 'build/web-host/bin/glowpike'));
const out = arg('--out', path.join(repo, 'build/web-test'));
fs.mkdirSync(out, { recursive: true });

const G = 9.80665;
const VIEW = { width: 405, height: 720 }; // a 270 x 480 design canvas, as on a 1080 x 1920 phone

let server, browser, context, page;

test.before(async () => {
  server = await h.serve(site);
  browser = await h.launchBrowser();
  context = await browser.newContext({ viewport: VIEW, deviceScaleFactor: 1, hasTouch: true, isMobile: false });
  await context.addInitScript(h.AUDIO_TAP);
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

/** A stored file as IndexedDB holds it (IDBFS keeps one record per path), or null. */
function storedFile(p, name) {
  return p.evaluate((file) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/data');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get(file);
      get.onsuccess = () => {
        db.close();
        resolve(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : null);
      };
      get.onerror = () => reject(get.error);
    };
  }), '/data/' + name);
}
const storedProfile = (p) => storedFile(p, 'profile.xml');
const fsProfile = (p) => p.evaluate(() => FS.readFile('/data/profile.xml', { encoding: 'utf8' }));

async function waitDurable(p) {
  const want = await fsProfile(p);
  const deadline = Date.now() + 10000;
  while ((await storedProfile(p)) !== want) {
    assert.ok(Date.now() < deadline, 'the flushed profile never reached IndexedDB:\n' + want);
    await p.waitForTimeout(100);
  }
  return want;
}

const state = (p) => p.evaluate(() => Module.glowpikeState());

test('a first run: the quiz by taps, the result, and play with the saber igniting and sound flowing', async () => {
  page = await h.openApp(context, server.url);
  const canvas = await page.evaluate(() => {
    const all = [...document.querySelectorAll('canvas')];
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { largest: all.every((o) => o.width * o.height <= c.width * c.height),
             css: [r.left, r.top, r.width, r.height], px: [c.width, c.height] };
  });
  assert.deepEqual(canvas, { largest: true, css: [0, 0, 405, 720], px: [405, 720] });
  assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'suspended',
               'sound may only start with the first gesture');
  // From launch on, the trace is in the console in the desktop's format.
  await h.waitTrace(page, /^0\.000 store set yourSide int -1$/);
  await h.waitTrace(page, /^0\.000 host AnalyticsInit Glowpike <redacted> <redacted>$/);

  await h.waitVirtual(page, 1);
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(page, 135, 220); // the second answer everywhere sums to the light side
    await h.waitVirtual(page, 1);
  }
  await h.waitTrace(page, /^\d+\.\d{3} event QuestionsDone$/);
  const before = page.trace.length;
  await h.tapDesign(page, 135, 70); // Take your lightsaber!
  const lit = await h.waitTrace(page, /^\d+\.\d{3} effect start\.mp3$/, before);
  await h.waitTrace(page, /^\d+\.\d{3} host SetFlashLightOn true$/, before);
  await h.waitTrace(page, /^\d+\.\d{3} music background\.mp3 loop$/, before);
  assert.match(await state(page), /^side=0 indexSword=0 .*swordOpened=true .*saber=anakin skywalker$/);
  assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'running');
  // The phone buzzes once; headless Chromium has no camera torch, so the lamp stands in.
  await page.waitForFunction(() => window.__glowpikeVibrations.length === 1 && Module.glowpikeStats.lamp);
  await page.waitForFunction(() => window.__glowpikeAudioPeak > 0.02, null, { timeout: 30000 });

  await h.waitVirtual(page, 1);
  await page.screenshot({ path: path.join(out, 'web-lit.png') }); // the README's picture

  // Until the motion sensor speaks, the keys swing the phone, as in the desktop window.
  const keyed = page.trace.length;
  await page.keyboard.press('Enter');
  await h.waitTrace(page, /^\d+\.\d{3} effect impact[1-5]\.mp3$/, keyed);
  await h.waitVirtual(page, 1);
  // One press is one sound, as on the desktop: the clash with the swing of its own sample, a
  // swing alone for space.
  const swings = (from) => page.trace.slice(from).map((l) => / effect (impact|random)[1-5]\.mp3$/.exec(l))
    .filter((m) => m).map((m) => m[1]);
  assert.deepEqual(swings(keyed), ['impact', 'random']);
  const spaced = page.trace.length;
  await page.keyboard.press('Space');
  await h.waitTrace(page, /^\d+\.\d{3} effect random[1-5]\.mp3$/, spaced);
  await h.waitVirtual(page, 1);
  assert.deepEqual(swings(spaced), ['random']);

  // A swing and a clash from the motion sensor (m/s^2, gravity included).
  const moved = page.trace.length;
  for (const x of [0, 0.6, 0.6, 2.1]) await h.motion(page, x * G, 0, G);
  await h.waitTrace(page, /^\d+\.\d{3} effect random[1-5]\.mp3$/, moved);
  await h.waitTrace(page, /^\d+\.\d{3} effect impact[1-5]\.mp3$/, moved);
  assert.ok(lit < moved);
  // Motion events without values (Chromium's first one), with NaN or huge values are taken as
  // the desktop takes them: the app goes on.
  await page.evaluate(() => window.dispatchEvent(new DeviceMotionEvent('devicemotion', {})));
  await h.motion(page, NaN, null, G);
  await h.motion(page, 1e300, 0, Infinity);
  await h.motion(page, 0, 0, G);
  await h.waitVirtual(page, 0.5);
  assert.match(await state(page), /swordOpened=true/);
  await waitDurable(page);

  // Analytics stay on the phone, in the desktop host's format, without any key.
  const events = (await storedFile(page, 'analytics.jsonl')).trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(events.map((e) => [e.type, e.game, e.event, e.gameKey, e.secretKey]), [
    ['init', 'Glowpike', undefined, '<redacted>', '<redacted>'],
    ['design', 'Glowpike', 'Gamestart:(anakin skywalker)', undefined, undefined],
  ]);
  assert.ok(events.every((e) => /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(e.time)));
});

test('the page hidden retracts the lit saber, as the desktop background does', async () => {
  const from = page.trace.length;
  const setHidden = (hidden) => page.evaluate((v) => {
    Object.defineProperty(document, 'hidden', { value: v, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: v ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const off = await h.waitTrace(page, /^\d+\.\d{3} log callBackTurnOff-1$/, from);
  await h.waitTrace(page, /^\d+\.\d{3} host SetFlashLightOn false$/, off);
  await h.waitTrace(page, /^\d+\.\d{3} music-stop$/, off);
  await page.waitForFunction(() => !Module.glowpikeStats.lamp);
  assert.match(await state(page), /swordOpened=false/);
  const t = await page.evaluate(() => Module._glowpike_time());
  await page.waitForTimeout(300); // no frames run while hidden: the clock stands still
  assert.equal(await page.evaluate(() => Module._glowpike_time()), t);
  await setHidden(false);
  await h.waitTrace(page, /^\d+\.\d{3} log CallBack-Active$/, off);
  await h.waitVirtual(page, 0.5);
});

test('a reload starts in play with the saber off and the stored side and options', async () => {
  // Sound off in the settings panel, then back to play.
  await h.tapDesign(page, 215.86957, 65.86957);
  await h.waitVirtual(page, 0.6);
  await h.tapDesign(page, 225, 373);
  await h.waitVirtual(page, 0.2);
  await h.tapDesign(page, 250, 460);
  await h.waitVirtual(page, 1);
  assert.match(await state(page), /soundOn=false/);
  const stored = await waitDurable(page);
  assert.match(stored, /<boolean name="soundOn" value="false" \/>/);

  page.trace = [];
  await page.reload();
  await h.waitLaunched(page);
  await h.waitTrace(page, /^0\.000 host AnalyticsInit Glowpike <redacted> <redacted>$/);
  await h.waitVirtual(page, 1.5);
  assert.equal(await state(page), 'side=0 indexSword=0 soundOn=false vibrationOn=true lightOn=true ' +
    'swordOpened=false inTransition=false duelOn=false saber=anakin skywalker');
  assert.ok(!page.trace.some((l) => / event QuestionsDone$/.test(l)), 'a return visit shows no quiz');

  // The desktop reads the same stored bytes into the same state, and writes them back unchanged.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-web-'));
  fs.writeFileSync(path.join(dir, 'profile.xml'), await fsProfile(page));
  const script = path.join(dir, 'play.txt');
  fs.writeFileSync(script, 'launch\nwait 1.5\ndump\nshot desktop-play.png\n');
  const trace = execFileSync(glowpike, ['--script', script, '--trace', '--data-dir', dir, '--screen', '405x720',
                                        '--shots', out], { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' },
                                                          stdio: ['ignore', 'pipe', 'pipe'],
                                                          timeout: 120000, killSignal: 'SIGKILL' })
    .toString();
  const desktopState = trace.split('\n').find((l) => / state /.test(l));
  assert.equal(desktopState.replace(/^\S+ state /, ''), await state(page));
  assert.equal(fs.readFileSync(path.join(dir, 'profile.xml'), 'utf8'), await fsProfile(page));
  fs.rmSync(dir, { recursive: true, force: true });

  // The same state looks the same on both hosts.
  const web = await page.locator('#canvas').screenshot({ path: path.join(out, 'web-play.png') });
  const desktop = fs.readFileSync(path.join(out, 'desktop-play.png'));
  const diff = await page.evaluate(async ([a, b]) => {
    const pixels = async (b64) => {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const x = await pixels(a), y = await pixels(b);
    if (x.w !== y.w || x.h !== y.h) return { size: [x.w, x.h, y.w, y.h] };
    let sum = 0, far = 0;
    for (let i = 0; i < x.d.length; i += 4) {
      let m = 0;
      for (let k = 0; k < 3; ++k) {
        const e = Math.abs(x.d[i + k] - y.d[i + k]);
        sum += e;
        m = Math.max(m, e);
      }
      if (m > 48) ++far;
    }
    const n = x.w * x.h;
    return { size: [x.w, x.h], mean: sum / (3 * n), far: far / n };
  }, [web.toString('base64'), desktop.toString('base64')]);
  console.log('# screenshot difference web vs desktop:', JSON.stringify(diff));
  assert.deepEqual(diff.size, [405, 720]);
  assert.ok(diff.mean < 4, `mean difference ${diff.mean} per channel`);
  // The two renderers sample the small stars a little differently (about 2% of the pixels here).
  assert.ok(diff.far < 0.04, `${diff.far} of the pixels differ by more than 48`);
});

test('the installed app starts offline, from what the service worker kept', async () => {
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The worker takes over once it holds this build whole.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
  server.offline = true;
  try {
    page.trace = [];
    await page.reload();
    await h.waitLaunched(page);
    await h.waitVirtual(page, 0.5);
    assert.match(await state(page), /^side=0 indexSword=0 soundOn=false .*swordOpened=false .*saber=anakin skywalker$/);
  } finally {
    server.offline = false;
  }
});

test('a landscape window shows the 9:16 play area between bars, at the pixel ratio', async () => {
  const wide = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 2 });
  try {
    const p = await h.openApp(wide, server.url);
    const layout = () => p.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      const hint = document.getElementById('hint').getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { css: [r.left, r.top, r.width, r.height], px: [c.width, c.height], onTop: top === c,
               hintInBar: hint.width > 0 && hint.right <= r.left };
    });
    assert.deepEqual(await layout(), { css: [437, 0, 405, 720], px: [810, 1440], onTop: true, hintInBar: true });
    // One finger is the touch: a second finger's tap on an answer, while the first rests on an
    // empty spot, is ignored as the engine's single-touch menus expect.
    await h.waitVirtual(p, 1);
    const before = p.trace.length;
    await p.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      const unit = r.height / 480;
      const send = (type, id, x, y) => c.dispatchEvent(new PointerEvent(type, {
        pointerId: id, pointerType: 'touch', isPrimary: id === 1, bubbles: true, cancelable: true,
        clientX: r.left + x * unit, clientY: r.bottom - y * unit }));
      send('pointerdown', 1, 135, 20);
      send('pointerdown', 2, 135, 220);
      send('pointerup', 2, 135, 220);
      send('pointerup', 1, 135, 20);
    });
    await h.waitVirtual(p, 0.5);
    assert.deepEqual(p.trace.slice(before).filter((l) => / effect /.test(l)), []);
    // A tap lands where the design canvas has it: the quiz's second answer.
    const from = p.trace.length;
    await h.tapDesign(p, 135, 220, 'mouse');
    await h.waitTrace(p, /^\d+\.\d{3} effect random[1-5]\.mp3$/, from);
    // Resized (turned, or gone full screen), the area keeps the shape the scenes were laid out
    // for, still drawn at the pixel ratio.
    await p.setViewportSize({ width: 360, height: 740 });
    await p.waitForFunction(() => Module.canvas.width === 720 && Module.canvas.height === 1280);
    await h.waitVirtual(p, 0.2);
  } finally {
    await wide.close();
  }
});

test('without IndexedDB and WebGL the app runs, says so once, and keeps its values in memory', async () => {
  const bare = await browser.newContext({ viewport: VIEW, hasTouch: true });
  await bare.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
    };
  });
  try {
    const p = await h.openApp(bare, server.url);
    await h.waitVirtual(p, 1);
    await h.tapDesign(p, 135, 220);
    await h.waitVirtual(p, 0.5);
    const notices = p.consoleText.filter((l) => l.startsWith('Glowpike: '));
    assert.deepEqual(notices, [
      'Glowpike: WebGL is not available: the app draws in software, more slowly.',
      'Glowpike: IndexedDB is not available (private mode?): settings are kept in memory only.',
    ]);
    const onPage = await p.evaluate(() => {
      const n = document.getElementById('notice');
      const c = document.getElementById('canvas').getBoundingClientRect();
      return { text: n.innerText, below: n.getBoundingClientRect().bottom <= c.top };
    });
    assert.equal(onPage.text.split('\n').length, 2);
    assert.ok(onPage.below, 'the notice must not cover the play area');
    // The first run's flush went to the data folder in memory.
    assert.match(await p.evaluate(() => FS.readFile('/data/profile.xml', { encoding: 'utf8' })),
                 /<int name="yourSide" value="-1" \/>/);
  } finally {
    await bare.close();
  }
});

test('a corrupt stored profile is set aside, kept in IndexedDB, and the app starts afresh', async () => {
  const fresh = await browser.newContext({ viewport: VIEW, hasTouch: true });
  try {
    const p = await h.openApp(fresh, server.url);
    const torn = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n    <int name=\"yourSide\" val";
    await p.evaluate((text) => new Promise((resolve, reject) => {
      FS.writeFile('/data/profile.xml', text);
      FS.syncfs(false, (err) => (err ? reject(err) : resolve()));
    }), torn);
    p.trace = [];
    await p.reload();
    await h.waitLaunched(p);
    await h.waitTrace(p, /^0\.000 log store: \/data\/profile\.xml .*; set aside as \/data\/profile\.xml\.bad-1, the store starts empty$/);
    assert.match(await state(p), /^side=-1 /);
    const deadline = Date.now() + 10000;
    while ((await storedFile(p, 'profile.xml.bad-1')) !== torn) {
      assert.ok(Date.now() < deadline, 'the set-aside file never reached IndexedDB');
      await p.waitForTimeout(100);
    }
    await waitDurable(p);
  } finally {
    await fresh.close();
  }
});

test('on a phone with a torch: the rear camera lights it, the screen stays on while lit, both let go after', async () => {
  const phone = await browser.newContext({ viewport: VIEW, hasTouch: true });
  await phone.addInitScript(() => {
    const seen = (window.__device = { asked: [], torch: [], stopped: 0, locks: 0 });
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      seen.asked.push(JSON.stringify(constraints));
      const track = {
        getCapabilities: () => ({ torch: true }),
        applyConstraints: async (c) => { seen.torch.push(c.advanced[0].torch); },
        stop: () => { ++seen.stopped; },
      };
      return { getVideoTracks: () => [track], getTracks: () => [track] };
    };
    Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
      request: async () => {
        ++seen.locks;
        return { release: async () => { --seen.locks; }, addEventListener() {} };
      },
    } });
  });
  try {
    // A return visit on the light side: the stored profile is written while no page of the app
    // is open (an open one stores its own values when it goes).
    const first = await h.openApp(phone, server.url);
    await first.close();
    const other = await phone.newPage();
    await other.goto(server.url + 'sw.js'); // a page of the origin that runs no app
    await other.evaluate((xml) => new Promise((resolve, reject) => {
      const open = indexedDB.open('/data');
      open.onsuccess = () => {
        const tx = open.result.transaction('FILE_DATA', 'readwrite');
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode(xml) },
                                        '/data/profile.xml');
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      };
      open.onerror = () => reject(open.error);
    }), ["<?xml version='1.0' encoding='utf-8' standalone='yes' ?>", '<map>', '    <string name="name">name</string>',
         '    <int name="indexSword" value="0" />', '    <boolean name="soundOn" value="true" />',
         '    <boolean name="vibrationOn" value="true" />', '    <boolean name="lightOn" value="true" />',
         '    <int name="yourSide" value="0" />', '</map>', ''].join('\n'));
    await other.close();
    const p = await h.openApp(phone, server.url);
    await h.waitVirtual(p, 0.5);
    await h.tapDesign(p, 54.130435, 190.21739); // power
    await p.waitForFunction(() => window.__device.torch.length === 1 && window.__device.locks === 1);
    assert.deepEqual(await p.evaluate(() => ({ ...window.__device, lamp: Module.glowpikeStats.lamp })), {
      asked: ['{"video":{"facingMode":{"ideal":"environment"}}}'], torch: [true], stopped: 0, locks: 1, lamp: false,
    });
    await h.waitVirtual(p, 0.5);
    await h.tapDesign(p, 54.130435, 190.21739); // power off
    await p.waitForFunction(() => window.__device.stopped === 1 && window.__device.locks === 0);
    assert.equal(await p.evaluate(() => Module.glowpikeStats.lamp), false);
  } finally {
    await phone.close();
  }
});

// How the site is delivered and updated (its own browser, host and faulting proxy).
require('./delivery.js')({ site });
// Phone shapes, with screenshots at two phones' sizes.
require('./shapes.js')({ site, out });
